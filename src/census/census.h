// A census of what a rule makes: soups run until their world repeats, the
// settled world separated into objects, each confirmed alone, classified and
// named. Everything here is exact and depends on nothing but the table, the
// soup's name and the limits, so that any machine gives the same answers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "census/pattern_cells.h"
#include "core/engine.h"
#include "patterns/placement.h"

namespace tablife {

// How soups are made. "16x16:D": a 16 x 16 square in the middle of an empty
// world, each cell live with probability D; at D = 0.5 exactly apgsearch's
// C1 soup (each cell one bit of the SHA-256 of the soup's name), otherwise
// drawn from a SplitMix generator seeded with the digest's first 8 bytes
// (big-endian). "world:D": every world cell, drawn the same way.
struct SoupKind {
  bool wholeWorld = false;
  double density = 0.5;
  std::string text;  // as given, "16x16:0.5"
};
bool ParseSoupKind(const std::string& text, SoupKind* kind, std::string* error);
Plane MakeSoup(const SoupKind& kind, const std::string& name);

// What one object is, once confirmed.
enum class ObjectClass { StillLife, Oscillator, Spaceship };
struct CensusObject {
  std::string name;
  ObjectClass kind = ObjectClass::StillLife;
  int64_t period = 1;
  int dx = 0, dy = 0;  // per period, for a spaceship
};

struct SoupOutcome {
  bool pathological = false;
  std::string reason;  // for a pathological soup
  int64_t generations = 0;  // until the world repeated
  std::vector<CensusObject> objects;  // in no particular order
};

// Why a table cannot have a census, or "" when it can: births from nothing
// (entry 0 with a live cell) would fill the empty world.
std::string CensusRefusal(const uint8_t* table);

// The census's knowledge of a rule: its local rule, reach and symmetries.
class CensusRule {
 public:
  explicit CensusRule(const uint8_t* table);
  const LocalRule& Local() const { return local_; }
  const std::vector<int>& Symmetries() const { return symmetries_; }
  std::string SymmetryText() const;
  // Names an object from one period of its phases.
  std::string Name(const std::vector<Cells>& phases, bool spaceship) const;

 private:
  LocalRule local_;
  std::vector<int> symmetries_;
};

// Runs soups one after another on an engine of its own (one a thread), whose
// kernel may use `kernelThreads` threads (KernelOptions: 0 for the machine's
// default); a census of many jobs gives each one.
class SoupRunner {
 public:
  SoupRunner(const uint8_t* table, const CensusRule& rule, SoupKind kind, int64_t maxGenerations,
             int kernelThreads = 0);
  SoupOutcome Run(const std::string& name);
  SoupOutcome RunPlane(const Plane& plane);

 private:
  struct Flight {
    int64_t period = 0;  // 0: no spaceship
    int dx = 0, dy = 0;
  };
  // How `cells` flies alone (ShipPeriod), remembered by shape: the same
  // small clusters come up in soup after soup.
  Flight ShipFlight(const Cells& cells);

  Engine engine_;
  Engine ahead_;  // the cycle search's second engine, made once
  const CensusRule& rule_;
  SoupKind kind_;
  int64_t maxGenerations_;
  // Shapes moved to (0, 0), with their column mod 8 when the columns differ.
  std::unordered_map<std::string, Flight> flights_;
};

// The objects of a settled world, given one period of its phases (`whole`,
// generations 0 to the period, the last the same world as the first): its
// live cells separated into groups whose runs alone add up to the whole in
// every phase, each classified and named. False with `reason` when one does
// not repeat alone as it does in the whole.
bool SeparateObjects(const CensusRule& rule, const std::vector<Cells>& whole, std::vector<CensusObject>* objects,
                     std::string* reason);

// The live cells of the world rows of a plane, as (column, world row - 1).
Cells LiveCells(const uint8_t* plane);

}  // namespace tablife

/*
 * Chooses and builds the kernel that will run a rule table. One ordered registry drives it all: a
 * name (\"auto\", a family or a variant) selects entries, and the first whose table class and
 * processor need are both met wins. KernelAccepts stops at that answer, while MakeKernel goes on
 * to build the kernel and moves to the next entry when memory or threads are refused. The name
 * lists come from the same registry, so a new entry shows up in them by itself. The two small
 * kernel classes adapt the reference step and the bitsliced functions to the common interface.
 */
#include "core/kernel.h"

#include <new>
#include <system_error>

#include "core/bitsliced_kernel.h"
#include "core/chain_kernel.h"
#include "core/circuit_compiler.h"
#include "core/circuit_kernel.h"
#include "core/reference_step.h"
#include "core/rule_class.h"
#include "core/table_kernel.h"
#include "core/tiled_kernel.h"
#include "core/world.h"

namespace tablife {

namespace {

// Runs the reference step directly on the caller's grid and plane, without buffers of its own. It
// keeps the table pointer rather than a copy, so the table must outlive the kernel.
class ReferenceKernel final : public Kernel {
 public:
  ReferenceKernel(const uint8_t* table, uint16_t* carry) : table_(table), carry_(carry ? carry : &ownCarry_) {}
  const char* Name() const override { return "reference"; }
  void Step(uint8_t* grid, uint8_t* plane) override { ReferenceStep(table_, grid, plane, *carry_); }

 private:
  const uint8_t* table_;
  uint16_t ownCarry_ = 0;
  // Points to the caller's carry, or to ownCarry_ when none was given. In the second case it
  // points into this very object, so a copied or moved kernel would still refer to the old one.
  uint16_t* carry_;
};

// One instruction set's three entry points, matching the three compute calls of TiledKernel. They
// must come from the same build, since the processor check is made once for the whole entry.
struct BitslicedBuild {
  void (*all)(const LifeLikeRule&, const uint8_t*, uint8_t*);
  void (*tiles)(const LifeLikeRule&, const uint8_t*, uint8_t*, const TileSet&, TileChanges&);
  void (*allTracked)(const LifeLikeRule&, const uint8_t*, uint8_t*, TileChanges&);
};

class BitslicedKernel final : public TiledKernel {
 public:
  BitslicedKernel(const char* name, BitslicedBuild build, LifeLikeRule rule)
      : name_(name), build_(build), rule_(rule) {}
  const char* Name() const override { return name_; }

 private:
  void ComputeAll(const uint8_t* in, uint8_t* out) override { build_.all(rule_, in, out); }
  void ComputeTiles(const uint8_t* in, uint8_t* out, const TileSet& which, TileChanges& changes) override {
    build_.tiles(rule_, in, out, which, changes);
  }
  void ComputeAllTracked(const uint8_t* in, uint8_t* out, TileChanges& changes) override {
    build_.allTracked(rule_, in, out, changes);
  }

  const char* name_;
  BitslicedBuild build_;
  LifeLikeRule rule_;
};

std::unique_ptr<Kernel> MakeBitsliced(const char* name, BitslicedBuild build, const uint8_t* table) {
  // The result is dereferenced unchecked: this relies on Runs having passed the table as
  // TableClass::LifeLike, which is the same lookup. Calling an entry's maker without that check
  // would break on other tables.
  return std::make_unique<BitslicedKernel>(name, build, *FindLifeLikeRule(table));
}

// Order is preference, as the first entry that runs is taken. The reference stands last because it
// accepts any table and needs no processor feature, so whatever follows it would never be reached
// by \"auto\" unless it failed to build. The bool is true for the entries whose maker passes on
// `threads`.
constexpr KernelEntry Registry[] = {
    {"bitsliced-avx512", "bitsliced", CpuNeed::Avx512, TableClass::LifeLike, false,
     [](const uint8_t* t, const KernelOptions&) {
       return MakeBitsliced(
           "bitsliced-avx512",
           {bitsliced::ComputeAllAvx512, bitsliced::ComputeTilesAvx512, bitsliced::ComputeAllTrackedAvx512}, t);
     }},
    {"bitsliced-avx2", "bitsliced", CpuNeed::Avx2, TableClass::LifeLike, false,
     [](const uint8_t* t, const KernelOptions&) {
       return MakeBitsliced("bitsliced-avx2", {bitsliced::ComputeAllAvx2, bitsliced::ComputeTilesAvx2, bitsliced::ComputeAllTrackedAvx2}, t);
     }},
    {"bitsliced-portable", "bitsliced", CpuNeed::None, TableClass::LifeLike, false,
     [](const uint8_t* t, const KernelOptions&) {
       return MakeBitsliced(
           "bitsliced-portable",
           {bitsliced::ComputeAllPortable, bitsliced::ComputeTilesPortable, bitsliced::ComputeAllTrackedPortable}, t);
     }},
    {"circuit-avx512", "circuit", CpuNeed::Avx512, TableClass::Compiled, false,
     [](const uint8_t* t, const KernelOptions&) { return MakeCircuitKernel("circuit-avx512", t, circuit::Avx512Evaluator); }},
    // With AVX2 alone a circuit beats the lookups only while it is small.
    {"circuit-avx2", "circuit", CpuNeed::Avx2, TableClass::CompiledSmall, false,
     [](const uint8_t* t, const KernelOptions&) { return MakeCircuitKernel("circuit-avx2", t, circuit::Avx2Evaluator); }},
    {"table-avx2", "table", CpuNeed::Avx2, TableClass::EntryZeroClear, true,
     [](const uint8_t* t, const KernelOptions& o) { return MakeTableKernel(t, o.threads, TableBody::Avx2); }},
    {"table-baseline", "table", CpuNeed::None, TableClass::EntryZeroClear, true,
     [](const uint8_t* t, const KernelOptions& o) { return MakeTableKernel(t, o.threads, TableBody::Baseline); }},
    // The interpreted circuit runs slower than the lookups (the circuit bench):
    // only by name.
    {"circuit-portable", "circuit", CpuNeed::None, TableClass::Compiled, false,
     [](const uint8_t* t, const KernelOptions&) {
       return MakeCircuitKernel("circuit-portable", t, circuit::PortableEvaluator);
     }},
    {"chain", "chain", CpuNeed::None, TableClass::Any, true,
     [](const uint8_t* t, const KernelOptions& o) { return MakeChainKernel(t, o.threads); }},
    {"reference", "reference", CpuNeed::None, TableClass::Any, false,
     [](const uint8_t* t, const KernelOptions& o) -> std::unique_ptr<Kernel> {
       return std::make_unique<ReferenceKernel>(t, o.carry);
     }},
};

const char* CpuNeedName(CpuNeed need) {
  switch (need) {
    case CpuNeed::None: break;
    case CpuNeed::Avx2: return "AVX2";
    case CpuNeed::Avx512: return "AVX-512 (F, BW and VL)";
  }
  // Reached for None, which Runs never asks about because CpuHas(None) is true.
  return "nothing";
}

// Whether `entry` may run `table` here; when not, why, in the words of the
// name the user gave (a family or the variant itself).
bool Runs(const KernelEntry& entry, std::string_view asked, const uint8_t* table, std::string* why) {
  const std::string who = "kernel '" + std::string(asked) + "'";
  std::string lack;
  // The table is judged before the processor, so a table that fits neither is reported as the
  // table's problem. For circuit entries this means a compilation even where the processor would
  // refuse them.
  if (!TableIs(entry.accepts, table, &lack)) {
    if (why) *why = who + " cannot run this rule table: " + lack;
    return false;
  }
  if (!CpuHas(entry.needs)) {
    if (why) *why = who + " needs " + CpuNeedName(entry.needs) + ", which this processor lacks";
    return false;
  }
  return true;
}

// The entry `name` stands for with `table`, or the reason there is none: that
// of the family's best variant, which is what the user asked for.
const KernelEntry* Resolve(std::string_view name, const uint8_t* table, std::string* why) {
  if (!IsKernelName(name)) {
    if (why) *why = "unknown kernel '" + std::string(name) + "' (the kernels are " + KernelNameList() + ")";
    return nullptr;
  }
  // Only the first matching entry may write `why`; later ones get null and leave it alone. The
  // text can therefore be set although a later entry is returned: without AVX-512, \"bitsliced\"
  // may yield the AVX2 variant and still leave the AVX-512 message. Success is told by the result,
  // not by the text.
  bool explained = false;
  for (const KernelEntry& entry : Registry) {
    if (name != "auto" && name != entry.family && name != entry.name) continue;
    if (Runs(entry, name, table, explained ? nullptr : why)) return &entry;
    explained = true;
  }
  return nullptr;  // never for "auto": the reference runs every table
}

}  // namespace

bool TableIs(TableClass kind, const uint8_t* table, std::string* why) {
  switch (kind) {
    case TableClass::Any:
      return true;
    case TableClass::EntryZeroClear:
      if (table[0] == 0) return true;
      if (why) *why = "its entry 0 is not 0";
      return false;
    case TableClass::Compiled:
    case TableClass::CompiledSmall: {
      const int limit = kind == TableClass::Compiled ? circuit::NodeLimit : circuit::SmallNodeLimit;
      // Both classes compile in the same way and differ only in the node count accepted
      // afterwards. A null program fails either one.
      const auto program = circuit::Compile(table);
      if (program && program->nodes <= limit) return true;
      // Compilable tells a table that is merely too large from one of the wrong form. Entry 0 is
      // tested before the high bits, so a table with both problems is reported for entry 0.
      if (why)
        *why = circuit::Compilable(table) ? "its circuit has more than " + std::to_string(limit) + " nodes"
               : table[0] != 0          ? "its entry 0 is not 0"
                                        : "an entry sets bits above bit 2";
      return false;
    }
    case TableClass::LifeLike:
      if (FindLifeLikeRule(table)) return true;
      if (why) *why = "it is not one Life-like rule (without B0) in all three columns";
      return false;
  }
  return false;
}

std::span<const KernelEntry> KernelRegistry() { return Registry; }

std::unique_ptr<Kernel> MakeKernel(std::string_view name, const uint8_t* table, std::string* error,
                                   const KernelOptions& options) {
  if (!IsKernelName(name)) {
    // Called for its text alone: with an unknown name it writes the message and returns null.
    Resolve(name, table, error);  // its message
    return nullptr;
  }
  // A kernel that cannot have its buffers or its threads gives way to the
  // next one of the name that runs the table (down to the reference, which
  // needs neither): a tight address space slows a run, never ends it.
  bool explained = false;
  // Walks the registry itself instead of using Resolve, because an entry that runs the table may
  // still fail to build, and the search must then go on behind it.
  for (const KernelEntry& entry : Registry) {
    if (name != "auto" && name != entry.family && name != entry.name) continue;
    try {
      // Whether it runs the table may take memory too (the circuit's BDDs).
      if (Runs(entry, name, table, explained ? nullptr : error)) return entry.make(table, options);
    } catch (const std::bad_alloc&) {
      // Unlike a refusal from Runs, a failed build replaces an earlier message, so the last such
      // failure is the one reported if nothing can be made.
      if (error) *error = std::string("the ") + entry.name + " kernel cannot have the memory it needs";
    } catch (const std::system_error& e) {
      // std::thread throws this when the system will not start another thread.
      if (error) *error = std::string("the ") + entry.name + " kernel cannot start its threads: " + e.what();
    }
    // Set after a refusal and after an exception alike, so that a later variant's refusal cannot
    // hide the reason already given.
    explained = true;
  }
  return nullptr;
}

bool IsKernelName(std::string_view name) {
  // \"auto\" is no registry entry, so it needs a test of its own.
  if (name == "auto") return true;
  for (const KernelEntry& entry : Registry)
    if (name == entry.family || name == entry.name) return true;
  return false;
}

std::vector<std::string> KernelNames() {
  std::vector<std::string> names = {"auto"};
  // Drops repeats, since \"chain\" and \"reference\" are each both a family and a variant. The 5
  // families and 10 variants thus give 13 names, 14 with \"auto\".
  auto add = [&](const char* name) {
    for (const std::string& n : names)
      if (n == name) return;
    names.emplace_back(name);
  };
  for (const KernelEntry& entry : Registry) add(entry.family);
  for (const KernelEntry& entry : Registry) add(entry.name);
  return names;
}

std::string KernelNameList() {
  std::string list;
  for (const std::string& name : KernelNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

std::vector<std::string> SupportedKernelVariants() {
  std::vector<std::string> names;
  // Asks about the processor alone; a listed variant may still refuse a given table.
  for (const KernelEntry& entry : Registry)
    if (CpuHas(entry.needs)) names.emplace_back(entry.name);
  return names;
}

bool KernelAccepts(std::string_view name, const uint8_t* table, std::string* why) {
  // Nothing is built here, so true does not promise that the memory or threads for the kernel can
  // be had.
  return Resolve(name, table, why) != nullptr;
}

}  // namespace tablife

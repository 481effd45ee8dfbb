// The viewer's generations: the world of `run`, computed as fast as the
// machine allows on a thread of its own while the window's thread steers it
// and takes copies of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine.h"
#include "sim/cycle.h"
#include "sim/world_source.h"

namespace tablife {

// Generation 0 of a view: what the loaders left, kept so that a restart
// begins exactly where the first start did.
struct StartWorld {
  std::vector<uint8_t> table;  // RuleTableSize entries
  std::vector<uint8_t> grid;   // rows 0 to 479, PlaneBytes
  std::vector<uint8_t> plane;  // rows 0 to 479, PlaneBytes
  std::string kernel;          // as asked for: "auto", a family or a variant
  std::string ruleFromPattern;  // the rule an imported pattern named, when it was the one used
};

// Loads the world as `run` does (sim/world_source.h) and keeps generation 0
// for R; false, with `failure` or `error`, when LoadWorld is. `seedNote` is
// as LoadWorld leaves it, for the caller to tell.
bool LoadStartWorld(const WorldSource& source, StartWorld* start, std::string* seedNote, LoadFailure* failure,
                    std::string* error);

// The world as it stood between two generations, for the window.
struct Frame {
  std::vector<uint8_t> plane;  // rows 0 to 479, PlaneBytes
  int64_t generation = -1;
  bool paused = false;  // whether the loop stood paused at this generation
  // Jobs (GoTo, FindCycle) finished by then, as the loop counts them.
  int64_t jobsDone = 0;
  // Worlds set (SetWorld, Restart) by then: a frame from before the last
  // one shows a world that is no longer there.
  int64_t worldsSet = 0;
};

// Generations on an engine of its own, computed by Run() on a thread of its
// own; the window's thread steers it and takes frames. As fast as it goes,
// the generation loop reads one relaxed atomic per generation and copies the
// plane only when a frame is asked for.
class GenerationLoop {
 public:
  explicit GenerationLoop(const StartWorld& start, bool paused = false);
  ~GenerationLoop();
  GenerationLoop(const GenerationLoop&) = delete;
  GenerationLoop& operator=(const GenerationLoop&) = delete;

  // Computes generations until Quit(). Hands over a first frame at once.
  void Run();

  // From any other thread.
  void SetPaused(bool paused);  // pausing hands over the world it stopped at
  void Step(int64_t generations = 1);  // that many generations, while paused
  void Restart();                      // back to generation 0 of the start world
  // Goes on from `plane` (PlaneBytes, rows 0 to 479) as generation
  // `generation`, paused: an edit, or a world undo brings back.
  void SetWorld(const std::vector<uint8_t>& plane, int64_t generation);
  // Jobs: each runs as fast as the machine goes, then pauses and counts
  // itself done (Frame::jobsDone); pausing stops one before its end.
  // Computes its way to generation `target` (from generation 0 when it lies
  // behind).
  void GoTo(int64_t target);
  // Runs on from the world of now until it first comes back, as FindCycle
  // finds it from this world as generation 0, within `limit` generations.
  void FindCycleFromHere(int64_t limit);
  // The last cycle search's result and the generation it started from;
  // false while none has ended since the last call.
  bool TakeCycle(CycleResult* cycle, int64_t* from);
  // At most `generations` a frame (one RequestFrame to the next); 0 for as
  // many as the machine computes.
  void SetFrameLimit(int64_t generations);
  void Quit();
  // Once a frame while running: asks for a copy at the next gap between
  // generations and, with a frame limit, allows that many more.
  void RequestFrame();
  // The newest copy handed over since the last call, into `frame` (whose
  // buffer is taken in exchange); false when there is none.
  bool TakeFrame(Frame* frame);

  // Once Run() has returned: the engine, and the time spent computing
  // generations since generation 0 (not paused, not waiting).
  Engine& World() { return *engine_; }
  int64_t Generation() const { return base_ + engine_->Generation(); }
  double ComputingSeconds() const { return computingSeconds_; }

 private:
  void HandOver();
  void Load(const std::vector<uint8_t>& plane, int64_t generation);
  void EndJob();

  const StartWorld& start_;
  std::unique_ptr<Engine> engine_;  // touched by Run() alone while it runs
  int64_t base_ = 0;                // the generation the engine's 0 stands for

  std::mutex mutex_;
  std::condition_variable wake_;
  // Set, under the mutex, with every request below; the loop looks at it
  // between generations and clears it when it takes the requests.
  std::atomic<bool> attention_{false};
  bool quit_ = false;
  bool paused_ = false;
  bool restart_ = false;
  bool frameWanted_ = true;
  int64_t steps_ = 0;
  bool newWorld_ = false;
  std::vector<uint8_t> newPlane_;
  int64_t newGeneration_ = 0;
  int64_t target_ = -1;       // GoTo's, while it runs
  int64_t cycleLimit_ = -1;   // FindCycleFromHere's, until it starts
  volatile std::sig_atomic_t stopCycle_ = 0;
  bool cycleFresh_ = false;
  CycleResult cycle_;
  int64_t cycleFrom_ = 0;
  int64_t jobsDone_ = 0;
  int64_t worldsSet_ = 0;
  int64_t limit_ = 0;
  int64_t budget_ = 0;
  Frame handed_;
  bool fresh_ = false;
  double computingSeconds_ = 0;
};

}  // namespace tablife

// The viewer's generations: the world of `run`, computed as fast as the
// machine allows on a thread of its own while the window's thread steers it
// and takes copies of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine.h"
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
};

// Generations on an engine of its own, computed by Run() on a thread of its
// own; the window's thread steers it and takes frames. As fast as it goes,
// the generation loop reads one relaxed atomic per generation and copies the
// plane only when a frame is asked for.
class GenerationLoop {
 public:
  explicit GenerationLoop(const StartWorld& start);
  ~GenerationLoop();
  GenerationLoop(const GenerationLoop&) = delete;
  GenerationLoop& operator=(const GenerationLoop&) = delete;

  // Computes generations until Quit(). Hands over a first frame at once.
  void Run();

  // From any other thread.
  void SetPaused(bool paused);  // pausing hands over the world it stopped at
  void StepOne();               // one generation, while paused
  void Restart();               // back to generation 0 of the start world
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
  double ComputingSeconds() const { return computingSeconds_; }

 private:
  void HandOver();

  const StartWorld& start_;
  std::unique_ptr<Engine> engine_;  // touched by Run() alone while it runs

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
  int64_t limit_ = 0;
  int64_t budget_ = 0;
  Frame handed_;
  bool fresh_ = false;
  double computingSeconds_ = 0;
};

}  // namespace tablife

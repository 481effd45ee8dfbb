// The program's engine without a window: the same loaders, the same kernel
// choice and the same step as tablife, on an engine of the caller's.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/engine.h"
#include "sim/progress.h"
#include "sim/world_source.h"

namespace tablife {

struct RunResult {
  int64_t generations = 0;
  double seconds = 0;      // the generations alone, not the loading
  int64_t population = 0;  // live cells of rows 1 to 478
  std::string kernel;      // the variant that ran
  bool interrupted = false;  // stopped by the stop flag before the last generation
};

// The engine's plane and population as of its last generation. A kernel may
// keep the world in buffers of its own while it runs, so everything that
// looks at the world between generations goes through these.
inline const uint8_t* PlaneNow(Engine& engine) {
  engine.Publish();
  return engine.Plane();
}
inline int64_t PopulationNow(Engine& engine) {
  engine.Publish();
  return engine.Population();
}

// While one lives, SIGINT (Ctrl+C) raises Flag() instead of ending the
// process, so that a run can stop after the current generation and keep what
// it reached. Where SIGINT was ignored when it is made, it stays ignored.
class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  const volatile std::sig_atomic_t* Flag() const;
  bool Caught() const { return *Flag() != 0; }

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Steps engines generation after generation, stopping after the current one
// once `stop` is raised, and keeps the progress bar up to date. Computed()
// counts the generations of every engine it stepped.
class Stepper {
 public:
  explicit Stepper(const volatile std::sig_atomic_t* stop = nullptr, Progress* progress = nullptr)
      : stop_(stop), progress_(progress) {}
  // Up to `n` generations of `engine`, fewer once stopped; how many.
  int64_t Run(Engine& engine, int64_t n);
  bool Stopped() const { return stopped_; }
  int64_t Computed() const { return computed_; }

 private:
  const volatile std::sig_atomic_t* stop_;
  Progress* progress_;
  bool stopped_ = false;
  int64_t computed_ = 0;
  int64_t sinceTick_ = 0;
};

// What a run does besides computing: `sample` sees the engine at generation
// 0, after every `every` generations and after the last one (once each).
struct RunHooks {
  const volatile std::sig_atomic_t* stop = nullptr;
  Progress* progress = nullptr;
  int64_t every = 0;
  std::function<void(Engine&)> sample;
};


// Runs `generations` generations of a loaded engine (fewer when stopped),
// with `hooks`; the world they leave is the engine's grid and plane.
void RunGenerations(Engine& engine, int64_t generations, const RunHooks& hooks, RunResult* result);

// LoadWorld (world_source.h) from these two files, then RunGenerations with
// no hooks; false, with `failure` or `error` as LoadWorld gives them, when
// the world does not load.
bool RunHeadless(Engine& engine, const char* rulePath, const char* patternPath, int64_t generations,
                 std::string_view kernel, RunResult* result, LoadFailure* failure, std::string* error);

}  // namespace tablife

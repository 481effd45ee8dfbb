/*
 * Steps an engine through a headless run, in chunks cut to the progress bar's ticks. RunHeadless
 * loads the world and hands it to RunGenerations, which drives one Stepper from sample to sample
 * and fills the result. The SIGINT handler only raises a flag, which ends a run when its pointer
 * was passed as the stop hook.
 */
#include "sim/headless_run.h"

#include <algorithm>
#include <chrono>

namespace tablife {

namespace {

// One flag for the whole process: making another catcher clears it for all of them.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

InterruptCatcher::InterruptCatcher() {
  interrupted = 0;
  struct sigaction action {};
  // sa_flags stays 0, without SA_RESTART, so a blocking call that SIGINT breaks into may fail with
  // EINTR.
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGINT, nullptr, &previous_) == 0 && previous_.sa_handler != SIG_IGN) {
    installed_ = ::sigaction(SIGINT, &action, nullptr) == 0;
  }
}

InterruptCatcher::~InterruptCatcher() {
  if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
}

const volatile std::sig_atomic_t* InterruptCatcher::Flag() const { return &interrupted; }

int64_t Stepper::Run(Engine& engine, int64_t n) {
  int64_t done = 0;
  while (done < n && !stopped_) {
    int64_t chunk = n - done;
    // Generations left over from earlier calls count: with an interval of 100 and 30 since the
    // last tick, the chunk is at most 70.
    if (progress_) chunk = std::min(chunk, std::max<int64_t>(1, progress_->Interval() - sinceTick_));
    const int64_t i = engine.Steps(chunk, stop_);
    // Once set it stays set, so later calls return 0 for whichever engine they get.
    if (stop_ && *stop_) stopped_ = true;  // Steps ran fewer than `chunk` only then
    done += i;
    computed_ += i;
    sinceTick_ += i;
    if (progress_ && sinceTick_ >= progress_->Interval()) {
      progress_->Tick(computed_);
      sinceTick_ = 0;
    }
  }
  return done;
}


void RunGenerations(Engine& engine, int64_t generations, const RunHooks& hooks, RunResult* result) {
  Stepper stepper(hooks.stop, hooks.progress);
  const int64_t every = hooks.sample ? (hooks.every > 0 ? hooks.every : generations) : 0;
  const auto start = std::chrono::steady_clock::now();
  int64_t done = 0;
  if (hooks.sample) hooks.sample(engine);
  while (done < generations && !stepper.Stopped()) {
    // With every at 100 and 250 generations in all, the steps are 100, 100 and 50.
    const int64_t step = every > 0 ? std::min(every - done % every, generations - done) : generations - done;
    done += stepper.Run(engine, step);
    if (hooks.sample) hooks.sample(engine);
  }
  const auto stop = std::chrono::steady_clock::now();
  engine.Publish();

  result->generations = engine.Generation();
  result->seconds = std::chrono::duration<double>(stop - start).count();
  result->population = PopulationNow(engine);
  result->kernel = engine.ActiveKernel().Name();
  // Stopped() would not do here: a flag raised during the last chunk can still leave a full run.
  result->interrupted = done < generations;
}

bool RunHeadless(Engine& engine, const char* rulePath, const char* patternPath, int64_t generations,
                 std::string_view kernel, RunResult* result, LoadFailure* failure, std::string* error) {
  WorldSource source;
  source.rule = rulePath;
  source.pattern = patternPath;
  source.kernel = kernel;
  std::string ruleFromPattern, seedNote;
  if (!LoadWorld(engine, source, &ruleFromPattern, &seedNote, failure, error)) return false;
  RunGenerations(engine, generations, RunHooks{}, result);
  return true;
}

}  // namespace tablife

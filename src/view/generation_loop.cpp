/*
 * Computes generations on one thread while other threads steer it through requests kept under one
 * mutex. A request changes the shared fields, raises `attention_` and wakes the loop; Run takes
 * the requests between generations and steps the engine with the mutex released. Copies of the
 * world go back through `handed_`, which TakeFrame swaps for the caller's buffer. The engine
 * belongs to Run while Run is going, so World() and the totals may be read only after it has
 * returned.
 */
#include "view/generation_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/world.h"

namespace tablife {

namespace {

using Clock = std::chrono::steady_clock;

// The table goes in before the kernel is chosen, since a kernel has to be able to run that table,
// and the grid and plane follow as LoadWorld left them.
std::unique_ptr<Engine> MakeEngine(const StartWorld& start) {
  auto engine = std::make_unique<Engine>();
  std::memcpy(engine->Table(), start.table.data(), RuleTableSize);
  // The same table and name were accepted when the start world was loaded.
  if (!engine->ChooseKernel(start.kernel)) std::abort();
  std::memcpy(engine->Grid(), start.grid.data(), PlaneBytes);
  std::memcpy(engine->Plane(), start.plane.data(), PlaneBytes);
  return engine;
}

}  // namespace

bool LoadStartWorld(const WorldSource& source, StartWorld* start, std::string* seedNote, LoadFailure* failure,
                    std::string* error) {
  Engine engine;
  if (!LoadWorld(engine, source, &start->ruleFromPattern, seedNote, failure, error)) return false;
  start->table.assign(engine.Table(), engine.Table() + RuleTableSize);
  start->grid.assign(engine.Grid(), engine.Grid() + PlaneBytes);
  start->plane.assign(engine.Plane(), engine.Plane() + PlaneBytes);
  start->kernel = source.kernel;
  return true;
}

// The start world is held by reference, not copied, and read again by each restart, so it must
// outlive the loop.
GenerationLoop::GenerationLoop(const StartWorld& start, bool paused)
    : start_(start), engine_(MakeEngine(start)), paused_(paused) {}

GenerationLoop::~GenerationLoop() = default;

// Called with the mutex held, since TakeFrame empties `handed_` from another thread. A frame not
// yet taken is overwritten, so the window gets the newest one.
void GenerationLoop::HandOver() {
  // The plane a publish would leave, copied without one: the kernel keeps
  // its generations in its own buffers and goes on from there.
  handed_.plane.resize(PlaneBytes);
  engine_->CopyPlane(handed_.plane.data());
  handed_.generation = Generation();
  handed_.paused = paused_;
  handed_.jobsDone = jobsDone_;
  handed_.worldsSet = worldsSet_;
  fresh_ = true;
}

// A new engine counts from 0, so `base_` carries the rest: a world loaded as generation 500 and
// stepped 20 times reports 520.
void GenerationLoop::Load(const std::vector<uint8_t>& plane, int64_t generation) {
  engine_ = std::make_unique<Engine>();
  std::memcpy(engine_->Table(), start_.table.data(), RuleTableSize);
  if (!engine_->ChooseKernel(start_.kernel)) std::abort();
  std::memcpy(engine_->Plane(), plane.data(), PlaneBytes);
  std::memcpy(engine_->Grid(), plane.data(), PlaneBytes);
  RefreshHalo(engine_->Grid());
  base_ = generation;
}

// Needs the mutex held. The frame is asked for here because the window learns that a job is done
// from the count in that frame.
void GenerationLoop::EndJob() {
  target_ = -1;
  paused_ = true;
  ++jobsDone_;
  frameWanted_ = true;
}

void GenerationLoop::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Cleared under the mutex before the requests are read. A request made later sets it again
    // under the same mutex, so none is missed; the data itself is guarded by the mutex, which is
    // why relaxed order is enough.
    attention_.store(false, std::memory_order_relaxed);
    if (quit_) break;
    if (restart_) {
      restart_ = false;
      engine_ = MakeEngine(start_);
      base_ = 0;
      ++worldsSet_;
      computingSeconds_ = 0;
      budget_ = 0;
      frameWanted_ = true;
    }
    if (newWorld_) {
      newWorld_ = false;
      Load(newPlane_, newGeneration_);
      ++worldsSet_;
      frameWanted_ = true;
    }
    if (cycleLimit_ >= 0) {
      // The search reads the world between generations itself; it runs
      // here, unlocked, and stops when asked through its flag.
      const int64_t limit = cycleLimit_;
      cycleLimit_ = -1;
      std::vector<uint8_t> plane(PlaneBytes);
      engine_->CopyPlane(plane.data());
      const int64_t from = Generation();
      // Loading the world into a new engine makes it generation 0 for FindCycle, while `from`
      // remembers its real number.
      Load(plane, from);
      lock.unlock();
      Stepper stepper(&stopCycle_);
      const auto begin = Clock::now();
      const CycleResult cycle = FindCycle(*engine_, limit, stepper);
      const auto end = Clock::now();
      lock.lock();
      computingSeconds_ += std::chrono::duration<double>(end - begin).count();
      // The engine counts every generation the search computed: found, its
      // world is that of generation `from + transient`; else the search
      // leaves the world where it began.
      if (cycle.found) engine_->CopyPlane(plane.data());
      // With the search begun at 100 and a transient of 40, the world found is loaded as
      // generation 140.
      Load(plane, cycle.found ? from + cycle.transient : from);
      cycle_ = cycle;
      cycleFrom_ = from;
      cycleFresh_ = true;
      stopCycle_ = 0;
      EndJob();
      continue;
    }
    if (target_ >= 0 && !paused_) {
      if (frameWanted_) {  // progress on the way
        frameWanted_ = false;
        HandOver();
      }
      // An engine cannot step backwards, so a target behind the present is reached from the start:
      // at 500, a target of 200 means 200 steps from generation 0.
      if (target_ < Generation()) {
        engine_ = MakeEngine(start_);
        base_ = 0;
      }
      const int64_t want = target_ - Generation();
      lock.unlock();
      Engine& engine = *engine_;
      const auto begin = Clock::now();
      for (int64_t done = 0; done < want && !attention_.load(std::memory_order_relaxed); ++done) engine.Step();
      const auto end = Clock::now();
      lock.lock();
      computingSeconds_ += std::chrono::duration<double>(end - begin).count();
      // The target is looked at again because a pause or a new world may have cleared it while the
      // mutex was free. Without a finish here, the next round works out what is left from
      // Generation().
      if (target_ >= 0 && Generation() == target_) EndJob();
      continue;
    }
    if (steps_ > 0) {
      // A step of many generations goes unlocked, and a request cuts it short.
      const int64_t want = steps_;
      steps_ = 0;
      lock.unlock();
      Engine& engine = *engine_;
      const auto begin = Clock::now();
      int64_t done = 0;
      for (; done < want && !attention_.load(std::memory_order_relaxed); ++done) engine.Step();
      const auto end = Clock::now();
      lock.lock();
      computingSeconds_ += std::chrono::duration<double>(end - begin).count();
      // What a restart or a new world did not cancel is still to come.
      if (!restart_ && !newWorld_ && paused_) steps_ += want - done;
      frameWanted_ = true;
      if (steps_ > 0) continue;
    }
    if (frameWanted_) {
      frameWanted_ = false;
      HandOver();
    }
    const bool limited = limit_ > 0;
    // A frame that was wanted has been handed over above, so the window is not left waiting while
    // the loop sleeps.
    if (paused_ || (limited && budget_ == 0)) {
      wake_.wait(lock, [this] { return attention_.load(std::memory_order_relaxed); });
      continue;
    }
    // The whole budget is taken before unlocking, so that what RequestFrame adds meanwhile is not
    // counted twice.
    const int64_t want = budget_;
    budget_ = 0;
    lock.unlock();
    Engine& engine = *engine_;
    const auto begin = Clock::now();
    int64_t done = 0;
    if (limited) {
      for (; done < want && !attention_.load(std::memory_order_relaxed); ++done) engine.Step();
    } else {
      while (!attention_.load(std::memory_order_relaxed)) engine.Step();
    }
    const auto end = Clock::now();
    lock.lock();
    computingSeconds_ += std::chrono::duration<double>(end - begin).count();
    // What a request cut short is still owed, but never more than a frame's.
    if (limited && limit_ > 0) budget_ = std::min(limit_, budget_ + want - done);
  }
  // The kernel steps in its own buffers, so the world is published once at the end for whoever
  // reads World().
  engine_->Publish();
}

void GenerationLoop::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
  if (paused) {
    frameWanted_ = true;
    // A job that was running ends here.
    if (target_ >= 0) EndJob();
    // The search runs without looking at `attention_` and is stopped by this flag instead; Run
    // then counts the job done.
    stopCycle_ = 1;
  }
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::Step(int64_t generations) {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  steps_ += generations;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::Restart() {
  std::lock_guard lock(mutex_);
  restart_ = true;
  steps_ = 0;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::SetWorld(const std::vector<uint8_t>& plane, int64_t generation) {
  std::lock_guard lock(mutex_);
  newWorld_ = true;
  newPlane_ = plane;
  newGeneration_ = generation;
  steps_ = 0;
  // Dropping a target here does not count the job as done, as SetPaused does, so a caller that
  // waits on jobsDone pauses first.
  target_ = -1;
  paused_ = true;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::GoTo(int64_t target) {
  std::lock_guard lock(mutex_);
  target_ = std::max<int64_t>(0, target);
  steps_ = 0;
  paused_ = false;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::FindCycleFromHere(int64_t limit) {
  std::lock_guard lock(mutex_);
  cycleLimit_ = limit;
  // A pause raises this flag even with no search under way, so it is lowered here or the new
  // search would stop at once.
  stopCycle_ = 0;
  steps_ = 0;
  paused_ = false;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

bool GenerationLoop::TakeCycle(CycleResult* cycle, int64_t* from) {
  std::lock_guard lock(mutex_);
  if (!cycleFresh_) return false;
  cycleFresh_ = false;
  *cycle = cycle_;
  *from = cycleFrom_;
  return true;
}

void GenerationLoop::SetFrameLimit(int64_t generations) {
  std::lock_guard lock(mutex_);
  limit_ = std::max<int64_t>(0, generations);
  // The first allowance is given with the limit, so the loop can go on before the next
  // RequestFrame.
  budget_ = limit_;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::Quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::RequestFrame() {
  std::lock_guard lock(mutex_);
  if (paused_) return;  // a paused world hands itself over when it changes
  frameWanted_ = true;
  if (limit_ > 0) budget_ = std::min(limit_, budget_ + limit_);
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

bool GenerationLoop::TakeFrame(Frame* frame) {
  std::lock_guard lock(mutex_);
  if (!fresh_) return false;
  // The caller's old buffer becomes the one the next HandOver fills, which spares an allocation
  // for each frame.
  std::swap(frame->plane, handed_.plane);
  frame->generation = handed_.generation;
  frame->paused = handed_.paused;
  frame->jobsDone = handed_.jobsDone;
  frame->worldsSet = handed_.worldsSet;
  fresh_ = false;
  return true;
}

}  // namespace tablife

#include "view/generation_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/world.h"

namespace tablife {

namespace {

using Clock = std::chrono::steady_clock;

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

GenerationLoop::GenerationLoop(const StartWorld& start) : start_(start), engine_(MakeEngine(start)) {}

GenerationLoop::~GenerationLoop() = default;

void GenerationLoop::HandOver() {
  // The plane a publish would leave, copied without one: the kernel keeps
  // its generations in its own buffers and goes on from there.
  handed_.plane.resize(PlaneBytes);
  engine_->CopyPlane(handed_.plane.data());
  handed_.generation = engine_->Generation();
  handed_.paused = paused_;
  fresh_ = true;
}

void GenerationLoop::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    attention_.store(false, std::memory_order_relaxed);
    if (quit_) break;
    if (restart_) {
      restart_ = false;
      engine_ = MakeEngine(start_);
      computingSeconds_ = 0;
      budget_ = 0;
      frameWanted_ = true;
    }
    if (steps_ > 0) {
      const auto begin = Clock::now();
      for (; steps_ > 0; --steps_) engine_->Step();
      computingSeconds_ += std::chrono::duration<double>(Clock::now() - begin).count();
      frameWanted_ = true;
    }
    if (frameWanted_) {
      frameWanted_ = false;
      HandOver();
    }
    const bool limited = limit_ > 0;
    if (paused_ || (limited && budget_ == 0)) {
      wake_.wait(lock, [this] { return attention_.load(std::memory_order_relaxed); });
      continue;
    }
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
  engine_->Publish();
}

void GenerationLoop::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  paused_ = paused;
  if (paused) frameWanted_ = true;
  attention_.store(true, std::memory_order_relaxed);
  wake_.notify_one();
}

void GenerationLoop::StepOne() {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  ++steps_;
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

void GenerationLoop::SetFrameLimit(int64_t generations) {
  std::lock_guard lock(mutex_);
  limit_ = std::max<int64_t>(0, generations);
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
  std::swap(frame->plane, handed_.plane);
  frame->generation = handed_.generation;
  frame->paused = handed_.paused;
  fresh_ = false;
  return true;
}

}  // namespace tablife

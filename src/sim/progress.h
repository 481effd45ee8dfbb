// A progress bar for long headless runs, on standard error when that is a
// terminal: the generation, the rate and the time left, redrawn a few times a
// second. The generation loop looks at the clock only every Interval()
// generations, a count it adapts so that a look comes every couple of
// milliseconds whatever a generation costs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tablife {

class Progress {
 public:
  // Draws on `fd` if it is a terminal; `total` generations are to come (0:
  // not known in advance, as in a search). `label` names the count.
  Progress(int fd, int64_t total, std::string label = "generation");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool Active() const { return active_; }
  // Generations to compute before the next Tick.
  int64_t Interval() const { return interval_; }
  // `done` generations are computed so far.
  void Tick(int64_t done);
  // Takes the bar off the line, before anything else is written there.
  void Clear();

  // The bar's text for these figures (for the tests of its wording).
  static std::string Line(const std::string& label, int64_t done, int64_t total, double rate, int width);

 private:
  using Clock = std::chrono::steady_clock;
  int fd_;
  int64_t total_;
  std::string label_;
  bool active_ = false;
  bool shown_ = false;
  int64_t interval_ = 1;
  Clock::time_point lastTick_{}, lastDraw_{};
  int64_t doneAtDraw_ = 0;
  double rate_ = 0;  // smoothed, generations per second
};

}  // namespace tablife

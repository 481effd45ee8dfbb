#include "sim/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "io/write_all.h"
#include "io/shown_value.h"

namespace tablife {

namespace {

// A look at the clock costs some tens of nanoseconds: one every 2 ms is far
// below a measurable share of the run.
constexpr double TickSeconds = 0.002;
constexpr double DrawSeconds = 0.25;
constexpr int64_t MaxInterval = int64_t(1) << 30;

std::string Duration(double seconds) {
  const auto s = static_cast<int64_t>(std::ceil(seconds));
  char text[64];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%llds", static_cast<long long>(s));
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%lldm%02llds", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lldh%02lldm", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60));
  }
  return text;
}

// 950/s, 12.5k/s, 253M/s: three figures are all a glance takes in.
std::string Rate(double rate) {
  char text[32];
  if (rate < 1e4) {
    std::snprintf(text, sizeof text, "%.0f/s", rate);
  } else {
    const char* unit = rate < 1e6 ? "k" : rate < 1e9 ? "M" : "G";
    const double scaled = rate / (rate < 1e6 ? 1e3 : rate < 1e9 ? 1e6 : 1e9);
    std::snprintf(text, sizeof text, "%.*f%s/s", scaled < 100 ? 1 : 0, scaled, unit);
  }
  return text;
}

}  // namespace

Progress::Progress(int fd, int64_t total, std::string label)
    : fd_(fd), total_(total), label_(std::move(label)), active_(::isatty(fd) == 1) {
  if (!active_) interval_ = MaxInterval;
  lastTick_ = lastDraw_ = Clock::now();
}

Progress::~Progress() { Clear(); }

std::string Progress::Line(const std::string& label, int64_t done, int64_t total, double rate, int width) {
  std::string line = label + " " + WithSeparators(done);
  if (total > 0) line += " of " + WithSeparators(total);
  line += "  " + Rate(rate);
  if (total > 0 && rate > 0) line += "  " + Duration(double(total - done) / rate) + " left";
  // The bar takes what the longest figures would leave of the line, so that
  // it keeps its length while they change.
  const int longest = int(label.size() + 2 * WithSeparators(total).size()) + int(std::string(" of   999M/s  59s left").size());
  const int room = std::min(30, width - 1 - longest - 8);
  if (total > 0 && room >= 10) {
    const double share = std::clamp(double(done) / double(total), 0.0, 1.0);
    const int filled = static_cast<int>(share * room);
    char percent[16];
    std::snprintf(percent, sizeof percent, "] %3d%% ", static_cast<int>(share * 100));
    std::string bar = "[";
    bar.append(size_t(filled), '#');
    bar.append(size_t(room - filled), '.');
    bar += percent;
    line = bar + line;
  }
  if (int(line.size()) > width - 1) line.resize(size_t(std::max(0, width - 1)));
  return line;
}

void Progress::Tick(int64_t done) {
  if (!active_) return;
  const Clock::time_point now = Clock::now();
  const double sinceTick = std::chrono::duration<double>(now - lastTick_).count();
  lastTick_ = now;
  // Towards one look every TickSeconds, by at most a factor of 4 at a time.
  const double wanted = sinceTick > 0 ? double(interval_) * TickSeconds / sinceTick : double(interval_) * 4;
  interval_ = std::clamp(static_cast<int64_t>(std::clamp(wanted, double(interval_) / 4, double(interval_) * 4)),
                         int64_t(1), MaxInterval);

  const double sinceDraw = std::chrono::duration<double>(now - lastDraw_).count();
  if (sinceDraw < DrawSeconds) return;
  const double rate = double(done - doneAtDraw_) / sinceDraw;
  rate_ = rate_ > 0 ? 0.7 * rate_ + 0.3 * rate : rate;
  lastDraw_ = now;
  doneAtDraw_ = done;
  int width = 80;
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width = size.ws_col;
  std::string text = "\r";
  text += Line(label_, done, total_, rate_, width);
  text += "\x1b[K";
  (void)WriteAll(fd_, text);  // a terminal that went away takes no bar
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  (void)WriteAll(fd_, "\r\x1b[K");
  shown_ = false;
}

}  // namespace tablife

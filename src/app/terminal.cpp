#include "app/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "io/write_all.h"
#include "run/events.h"

namespace tablife::terminal {

namespace {

int ttyFd = -1;
struct termios savedMode;
volatile sig_atomic_t modeChanged = 0;  // savedMode must be put back
bool singleKeys = false;                 // bytes arrive without Enter

bool InForeground() { return ttyFd >= 0 && ::tcgetpgrp(ttyFd) == ::getpgrp(); }

void OnBreak(int) {
  pendingEvents.fetch_or(BreakPending | KeyPending, std::memory_order_relaxed);
}

// The signal's default action, unblocked, so that raising it again acts as if
// it had never been caught.
void DefaultAndUnblock(int sig) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

// Restore the terminal, then die of the signal as if we had not caught it.
void OnFatal(int sig) {
  Restore();
  DefaultAndUnblock(sig);
  ::raise(sig);
}

void OnStop(int) {
  const bool wasChanged = modeChanged;
  Restore();
  DefaultAndUnblock(SIGTSTP);
  ::kill(::getpid(), SIGTSTP);
  // Resumed: catch the next stop again and go back into key mode, keeping
  // whatever the user changed meanwhile as the mode to restore.
  struct sigaction again = {};
  again.sa_handler = OnStop;
  sigemptyset(&again.sa_mask);
  ::sigaction(SIGTSTP, &again, nullptr);
  if (wasChanged && InForeground()) {
    ::tcgetattr(ttyFd, &savedMode);
    struct termios keys = savedMode;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (::tcsetattr(ttyFd, TCSANOW, &keys) == 0) modeChanged = 1;
  }
}

void Handle(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

// Waits up to `ms` for a byte; reads it.
bool ReadByte(uint8_t& b, int ms) {
  struct pollfd p = {ttyFd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  if (r <= 0 || !(p.revents & POLLIN)) return false;
  ssize_t n;
  do n = ::read(ttyFd, &b, 1);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

// The rest of an escape sequence comes right behind its ESC; a lone ESC is
// the Escape key.
constexpr int SequenceMs = 50;

}  // namespace

void Open() {
  Handle(SIGINT, OnBreak, SA_RESTART);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(sig, OnFatal);
  Handle(SIGTSTP, OnStop);
  std::atexit(Restore);

  ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyFd >= 0 && ::tcgetattr(ttyFd, &savedMode) != 0) {
    ::close(ttyFd);
    ttyFd = -1;
  }
}

void EnterKeyMode() {
  // A job in the background may neither change the mode nor read keys.
  if (!InForeground()) return;
  struct termios keys = savedMode;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (::tcsetattr(ttyFd, TCSANOW, &keys) != 0) return;
  modeChanged = 1;
  // tcsetattr succeeds when any change took effect: check the one we need.
  struct termios now;
  singleKeys = ::tcgetattr(ttyFd, &now) == 0 && !(now.c_lflag & ICANON);
}

void Restore() {
  if (modeChanged && ttyFd >= 0) {
    ::tcsetattr(ttyFd, TCSANOW, &savedMode);
    modeChanged = 0;
  }
}

void WatchForKey() {
  if (!singleKeys) return;
  // It lives until the process ends; blocked in poll it costs nothing.
  std::thread([] {
    struct pollfd p = {ttyFd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, -1);
    while (r < 0 && errno == EINTR);
    // The key stays queued for ReadKey; one is all the run needs.
    if (r > 0 && (p.revents & POLLIN)) pendingEvents.fetch_or(KeyPending, std::memory_order_relaxed);
  }).detach();
}

bool ReadKey(KeyPress& key) {
  if (!singleKeys) return false;
  uint8_t b;
  if (!ReadByte(b, 0)) return false;
  key = KeyPress{b, 0, false};
  if (b != 0x1B) return true;
  uint8_t next;
  if (!ReadByte(next, SequenceMs)) return true;  // the Escape key itself
  key.code = 0;
  if (next == 'O') {  // SS3: one final byte
    if (ReadByte(next, SequenceMs)) key.scan = next;
    return true;
  }
  if (next != '[') {  // Alt+key: ESC and the key
    key.scan = next;
    return true;
  }
  // CSI: parameters up to a final byte; the Linux console's function keys
  // add one more '['.
  bool first = true;
  while (ReadByte(next, SequenceMs)) {
    if (first && next == '[') {
      if (ReadByte(next, SequenceMs)) key.scan = next;
      break;
    }
    first = false;
    if (next >= 0x40 && next <= 0x7E) {
      key.scan = next;
      break;
    }
  }
  return true;
}

void DropWaitingKeys() {
  if (modeChanged) ::tcflush(ttyFd, TCIFLUSH);
}

void WriteConsole(std::string_view text) { WriteAll(ttyFd >= 0 ? ttyFd : STDOUT_FILENO, text); }

}  // namespace tablife::terminal

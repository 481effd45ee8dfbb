#include "app/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include "app/detached_thread.h"
#include "io/write_all.h"
#include "run/events.h"

namespace tablife::terminal {

namespace {

int ttyFd = -1;
// SIGCONT writes a byte here so that the key watcher looks again at whether
// the job is in the foreground.
int wakeRead = -1;
int wakeWrite = -1;

// The mode state, changed by the main thread, the key watcher and the signal
// handlers, each inside a Section.
struct termios savedMode;       // the mode from before key mode
bool savedValid = false;         // savedMode holds it
std::atomic<bool> ownMode{false};     // key mode is ours to undo
std::atomic<bool> singleKeys{false};  // in the foreground, bytes arrive without Enter
std::atomic<bool> released{false};    // the process is ending: the terminal stays as restored

// The signals that have a handler of ours, and SIGTTOU; blocked inside a
// Section.
sigset_t sectionSignals;
std::atomic_flag busy = ATOMIC_FLAG_INIT;

// One change of the mode at a time: a handler cannot interrupt a change on
// its own thread (its signal is blocked) and waits for one on another thread.
// With SIGTTOU blocked, a change that races with a move to the background
// fails or takes effect instead of stopping the process.
class Section {
 public:
  Section() {
    ::sigprocmask(SIG_BLOCK, &sectionSignals, &old_);
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Section() {
    busy.clear(std::memory_order_release);
    ::sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

 private:
  sigset_t old_;
};

bool InForeground() { return ttyFd >= 0 && ::tcgetpgrp(ttyFd) == ::getpgrp(); }

struct termios KeyModeOf(struct termios mode) {
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

bool IsKeyMode(const struct termios& mode) {
  return !(mode.c_lflag & (ICANON | ECHO)) && mode.c_cc[VMIN] == 1 && mode.c_cc[VTIME] == 0;
}

// Puts the terminal into key mode if the job is in the foreground; inside a
// Section. The mode to put back is the one found, unless the mode is ours
// already: still in effect, or left behind in key mode while the job was
// away (after SIGSTOP a shell may leave it so). Then it stays the one from
// before.
void TakeTerminal() {
  if (released) return;
  if (!InForeground()) {
    // The shell owns the terminal now; what it holds is not ours to undo.
    ownMode = false;
    singleKeys = false;
    return;
  }
  struct termios now;
  if (::tcgetattr(ttyFd, &now) != 0) return;
  if (!ownMode && !(savedValid && IsKeyMode(now))) {
    savedMode = now;
    savedValid = true;
  }
  if (!IsKeyMode(now)) {
    const struct termios keys = KeyModeOf(now);
    if (::tcsetattr(ttyFd, TCSANOW, &keys) != 0) return;
  }
  ownMode = true;
  // tcsetattr succeeds when any change took effect: check the one we need.
  struct termios after;
  singleKeys = ::tcgetattr(ttyFd, &after) == 0 && !(after.c_lflag & ICANON);
}

// Puts back the mode from before key mode, in the foreground; inside a
// Section.
void GiveBack() {
  if (!ownMode) return;
  ownMode = false;
  singleKeys = false;
  // In the background the terminal is the shell's; changing it is not ours.
  if (!InForeground()) return;
  ::tcsetattr(ttyFd, TCSANOW, &savedMode);
  savedValid = false;
}

void Wake() {
  if (wakeWrite < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);  // a full pipe wakes anyway
}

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

void Handle(int sig, void (*handler)(int));

void OnStop(int) {
  const int savedErrno = errno;
  {
    Section section;
    GiveBack();
  }
  DefaultAndUnblock(SIGTSTP);
  ::kill(::getpid(), SIGTSTP);
  // Resumed: catch the next stop again. The key watcher, woken by SIGCONT,
  // takes the terminal back if the job is in the foreground.
  Handle(SIGTSTP, OnStop);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction action = {};
  action.sa_handler = handler;
  // Restarted calls leave the loaders and SDL undisturbed; the crash
  // handlers need a stack that a stack overflow has not used up.
  action.sa_flags = flags | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

bool IgnoredAtStart(int sig) {
  struct sigaction old;
  return ::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

// The handler, unless the signal was ignored when the process started: nohup
// and `trap '' SIG` mean it.
void Handle(int sig, void (*handler)(int)) {
  if (!IgnoredAtStart(sig)) Install(sig, handler);
}

bool breakCaught = false;

// Every signal whose default action ends the process, but SIGKILL and the
// break; the real-time signals follow.
constexpr int FatalSignals[] = {SIGHUP,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR, SIGSYS};

// The crash handlers' stack: static, so that it exists however small the
// stack limit is.
alignas(16) unsigned char alternateStack[64 * 1024];

void UseAlternateStack() {
  stack_t stack = {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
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

// While the job is not in the foreground in key mode, the key watcher looks
// this often whether it is now: `fg` of a job running in the background
// gives it the terminal without a SIGCONT.
constexpr int IdleLookMs = 100;

}  // namespace

void Open() {
  UseAlternateStack();
  sigemptyset(&sectionSignals);
  sigaddset(&sectionSignals, SIGTTOU);
  sigaddset(&sectionSignals, SIGINT);
  sigaddset(&sectionSignals, SIGTSTP);
  sigaddset(&sectionSignals, SIGCONT);
  for (int sig : FatalSignals) sigaddset(&sectionSignals, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&sectionSignals, sig);

  ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios probe;
  if (ttyFd >= 0 && ::tcgetattr(ttyFd, &probe) != 0) {
    ::close(ttyFd);
    ttyFd = -1;
  }
  int wake[2];
  if (ttyFd >= 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }

  // While the files load, the break interrupts the call it meets: a load
  // blocked on a FIFO or a terminal goes back to its retry loop, and the
  // break watcher ends the program. (Without that, a runtime that runs
  // handlers only when a call returns, as ThreadSanitizer does, would never
  // see the break there.)
  breakCaught = !IgnoredAtStart(SIGINT);
  if (breakCaught) Install(SIGINT, OnBreak, 0);
  for (int sig : FatalSignals) Handle(sig, OnFatal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnFatal);
  Handle(SIGTSTP, OnStop);
  // Always caught: ignoring SIGCONT does not keep a stopped job stopped, and
  // after `fg` the terminal must be in key mode again.
  Install(SIGCONT, OnContinue);
  std::atexit(Restore);
}

void BreakAfterGeneration() {
  if (breakCaught) Install(SIGINT, OnBreak);
}

void EnterKeyMode() {
  if (ttyFd < 0) return;
  Section section;
  TakeTerminal();
}

void Restore() {
  Section section;
  released = true;
  GiveBack();
}

void BreakEndsTheProcess() {
  if (breakCaught) Install(SIGINT, OnFatal);
}

bool WatchForKey(std::string* why) {
  if (ttyFd < 0 || wakeRead < 0) return true;
  // It lives until the process ends; blocked in poll it costs nothing. Polling
  // a terminal from the background does not stop the job, but what waits
  // there then is the shell's, so it watches only in the foreground. It also
  // takes the terminal whenever the job is found in the foreground without
  // key mode, and gives up key mode when SIGCONT finds it in the background.
  return StartDetached("key watcher", [] {
    bool raised = false;
    for (;;) {
      {
        Section section;
        TakeTerminal();
      }
      const bool watching = !raised && singleKeys && InForeground();
      struct pollfd p[2] = {{wakeRead, POLLIN, 0}, {watching ? ttyFd : -1, POLLIN, 0}};
      const int r = ::poll(p, 2, watching ? -1 : IdleLookMs);
      if (r < 0 && errno != EINTR) return;
      if (r <= 0) continue;
      if (p[0].revents & POLLIN) {
        char drain[64];
        while (::read(wakeRead, drain, sizeof drain) > 0) {
        }
        continue;
      }
      if (p[1].revents & POLLIN) {
        if (!(singleKeys && InForeground())) continue;
        // The key stays queued for ReadKey; one is all the run needs.
        pendingEvents.fetch_or(KeyPending, std::memory_order_relaxed);
        raised = true;
        continue;
      }
      if (p[1].revents) return;  // hung up: SIGHUP ends the run
    }
  }, why);
}

bool ReadKey(KeyPress& key) {
  if (!singleKeys || !InForeground()) return false;
  // With SIGTTIN blocked, a read that races with a move to the background
  // fails instead of stopping the process.
  sigset_t ttin;
  sigset_t old;
  sigemptyset(&ttin);
  sigaddset(&ttin, SIGTTIN);
  ::pthread_sigmask(SIG_BLOCK, &ttin, &old);
  struct Unblock {
    sigset_t* old;
    ~Unblock() { ::pthread_sigmask(SIG_SETMASK, old, nullptr); }
  } unblock{&old};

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
  Section section;
  if (ownMode && InForeground()) ::tcflush(ttyFd, TCIFLUSH);
}

bool Present() { return ttyFd >= 0; }

bool Write(std::string_view text) { return WriteAll(ttyFd, text); }

}  // namespace tablife::terminal

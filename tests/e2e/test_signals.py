"""The built tablife and the signals a user or the system sends it: the break
while the files load (a load that blocks for ever, one that never ends), every
signal whose default action ends the process, signals ignored when it starts,
a small stack limit and a stack overflow. Each run has a pseudo-terminal of its
own and must end (or keep running) as the case says, leaving the terminal as
it found it."""

import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import headless_env, plane_with, PtyProcess, write_run_files, XvfbTestCase

TIMEOUT = 20
GLIDER = [(100, 101), (101, 102), (102, 100), (102, 101), (102, 102)]


def report(number, place):
    return b"Runtime error %03d at %s.\r\n" % (number, place.encode())


def ignoring(*signals):
    def setup():
        for sig in signals:
            signal.signal(sig, signal.SIG_IGN)
    return setup


def limit(which, soft):
    def setup():
        resource.setrlimit(which, (soft, resource.getrlimit(which)[1]))
    return setup


# A preloaded library whose open of life.txt recurses until the stack is gone,
# as unbounded recursion in the loader would.
OVERFLOW_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>

static int Deeper(volatile char* above) {
  volatile char frame[1024];
  frame[0] = above[0];
  return Deeper(frame) + frame[1];
}

static int Watched(const char* path) {
  const char* slash = strrchr(path, '/');
  return strcmp(slash ? slash + 1 : path, "life.txt") == 0;
}

#define OPEN(name)                                                     \
  int name(const char* path, int flags, ...) {                         \
    va_list args;                                                      \
    va_start(args, flags);                                             \
    mode_t mode = (mode_t)va_arg(args, int);                           \
    va_end(args);                                                      \
    if (Watched(path)) {                                               \
      volatile char top[1] = {0};                                      \
      return Deeper(top);                                              \
    }                                                                  \
    int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, #name);      \
    return real(path, flags, mode);                                    \
  }
OPEN(open)
OPEN(open64)
"""


class SignalTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablife-signals-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        write_run_files(self.dir, plane_with(GLIDER))

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, env=None, setup=None, stdout=None, before=None):
        def prepare():
            # A signal that dumps core must not fill the test's folder.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if setup:
                setup()

        p = PtyProcess([harness.ARGS.tablife], self.dir, env or headless_env(), setup=prepare, stdout=stdout,
                       before=before)
        self.addCleanup(p.close)
        self.addCleanup(p.proc.stderr.close)
        return p

    def assertTerminalRestored(self, p):
        self.assertEqual(p.mode(), p.mode_before, "the terminal was left changed")

    def assertKeyEnds(self, p):
        """A key ends the run with the count, status 0 and the terminal back."""
        time.sleep(0.3)
        p.send(b"q")
        status = p.wait(TIMEOUT)
        self.assertRegex(p.output, rb"^[1-9]\d*\r+\n$", p.stderr)
        self.assertEqual(status, 0, p.stderr)
        self.assertTerminalRestored(p)

    def replace_with(self, name, what, terminal):
        """`name` becomes a FIFO nobody writes, a link to /dev/zero or one to
        the program's terminal."""
        os.remove(self.path(name))
        if what == "fifo":
            os.mkfifo(self.path(name))
        else:
            os.symlink("/dev/zero" if what == "zero" else terminal, self.path(name))

    def test_the_break_ends_a_load_that_blocks_or_never_ends(self):
        # A FIFO nobody writes blocks in the open; /dev/zero never ends (its
        # bytes are separators); the terminal waits for typed bytes.
        for name, what in [("life.txt", "fifo"), ("life.txt", "zero"), ("life.txt", "terminal"),
                           ("1.bmp", "fifo"), ("1.bmp", "terminal")]:
            with self.subTest(name, what=what):
                self.setUp()
                p = self.start(before=lambda terminal: self.replace_with(name, what, terminal))
                self.assertTrue(p.wait_for_key_mode(), p.read_available(0.1))
                time.sleep(0.5)  # well inside the load
                self.assertIsNone(p.proc.poll(), p.read_available(0.1))
                p.send(b"\x03")
                status = p.wait(TIMEOUT)
                self.assertEqual(p.output.replace(b"\r", b""), b"^C\n", p.stderr)
                self.assertEqual(status, 255, p.stderr)
                self.assertTerminalRestored(p)

    def test_every_signal_that_ends_the_process_restores_the_terminal_first(self):
        # SIGTERM, SIGHUP and SIGSEGV are in test_run; here the rest, each
        # taking its default action after the terminal is back.
        for sig in (signal.SIGPIPE, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGUSR1, signal.SIGUSR2,
                    signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGPWR, signal.SIGSYS,
                    signal.SIGTRAP, signal.SIGQUIT, signal.SIGABRT, signal.SIGIO, signal.SIGSTKFLT,
                    signal.SIGRTMIN, signal.SIGRTMAX):
            with self.subTest(sig=signal.Signals(sig).name if sig in signal.Signals._value2member_map_ else sig):
                p = self.start()
                self.assertTrue(p.wait_for_key_mode(), p.read_available(0.1))
                p.proc.send_signal(sig)
                self.assertEqual(p.wait(TIMEOUT), -sig, p.stderr)
                self.assertTerminalRestored(p)

    def test_signals_from_real_causes(self):
        # A report written into a pipe nobody reads; a CPU time limit of one
        # second, which a run at full speed reaches.
        for cause, sig in [("pipe", signal.SIGPIPE), ("cpu", signal.SIGXCPU)]:
            with self.subTest(cause):
                self.setUp()
                if cause == "pipe":
                    os.remove(self.path("life.txt"))
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    p = self.start(stdout=write_end)
                    os.close(write_end)
                else:
                    p = self.start(setup=limit(resource.RLIMIT_CPU, 1))
                self.assertEqual(p.wait(TIMEOUT), -sig, p.stderr)
                self.assertTerminalRestored(p)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        # As under nohup or after `trap '' SIG`: the run goes on, and a key
        # still ends it.
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig=signal.Signals(sig).name):
                p = self.start(setup=ignoring(sig))
                self.assertTrue(p.wait_for_key_mode(), p.read_available(0.1))
                if sig == signal.SIGINT:
                    p.send(b"\x03")
                else:
                    p.proc.send_signal(sig)
                time.sleep(0.3)
                self.assertIsNone(p.proc.poll(), p.read_available(0.1))
                self.assertKeyEnds(p)

    def test_a_stack_limit_of_64_kib(self):
        p = self.start(setup=limit(resource.RLIMIT_STACK, 64 * 1024))
        self.assertTrue(p.wait_for_key_mode(), p.read_available(0.1))
        self.assertKeyEnds(p)

    def test_a_stack_overflow_still_restores_the_terminal(self):
        source = self.path("overflow.c")
        with open(source, "w") as f:
            f.write(OVERFLOW_SHIM)
        shim = self.path("overflow.so")
        subprocess.run(["cc", "-O0", "-shared", "-fPIC", "-o", shim, source, "-ldl"], check=True)
        env = headless_env(LD_PRELOAD=shim)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
        p = self.start(env=env)
        self.assertEqual(p.wait(TIMEOUT), -signal.SIGSEGV, p.stderr)
        self.assertTerminalRestored(p)


class WindowBreakTest(XvfbTestCase):
    def test_ctrl_pause_in_the_window_ends_a_load_that_blocks(self):
        # The pattern file is a FIFO nobody writes: the window is open, the
        # load waits for ever.
        d = tempfile.mkdtemp(prefix="tablife-signals-")
        self.addCleanup(shutil.rmtree, d, True)
        write_run_files(d)
        os.remove(os.path.join(d, "1.bmp"))
        os.mkfifo(os.path.join(d, "1.bmp"))
        proc = subprocess.Popen([harness.ARGS.tablife], cwd=d, env=self.x.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        try:
            window = self.x.find_window()
            self.assertIsNotNone(window, "no window appeared")
            time.sleep(0.3)
            self.assertIsNone(proc.poll())
            out, err = self.x.press_until_ended(proc, window, "ctrl+Pause", timeout=TIMEOUT)
            self.assertEqual((proc.returncode, out), (255, b"^C\r\n"), err)
        finally:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    harness.main()

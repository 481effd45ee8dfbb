"""tablife under an address-space limit too small for the threads it starts
before the window (the load watcher, the key watcher, the display thread):
whichever cannot start, the run ends as it does when the window cannot
open, with one line and status 1 after the files have loaded, the terminal
as it found it; never by SIGABRT. Each run has a pseudo-terminal of its own
and no display."""

import os
import resource
import signal
import unittest

import harness
from harness import PtyProcess, headless_env, plane_with, temp_dir, write_run_files
from test_display_faults import sanitized

BLINKER = [(200, 300), (200, 301), (200, 302)]
# From too little to load the program's libraries (the loader refuses, status
# 127) to enough for every thread; 2 MB apart, finer than a thread's stack.
LIMITS_MB = range(16, 50, 2)
NOT_LOADED = 127
TIMEOUT = 15


class SmallAddressSpaceTest(unittest.TestCase):
    def start(self, d, megabytes):
        def under_limit():
            limit = megabytes * 1000 * 1024  # as `ulimit -v` counts
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        p = PtyProcess([os.path.abspath(harness.ARGS.tablife)], d, headless_env(), setup=under_limit)
        self.addCleanup(p.proc.stderr.close)
        self.addCleanup(p.close)
        return p

    def end(self, p):
        status = p.wait(TIMEOUT)
        stderr = p.proc.stderr.read()
        self.assertEqual(p.mode(), p.mode_before, "the terminal was left changed")
        return status, p.output.replace(b"\r\r\n", b"\r\n"), stderr

    def test_a_thread_that_cannot_start_is_the_window_failure_not_a_crash(self):
        if sanitized(harness.ARGS.tablife):
            self.skipTest("a sanitized build cannot run under an address-space limit")
        reasons = {}
        for megabytes in LIMITS_MB:
            with self.subTest(ulimit_v=megabytes * 1000), temp_dir() as d:
                write_run_files(d, plane_with(BLINKER))
                status, output, stderr = self.end(self.start(d, megabytes))
                if status == NOT_LOADED:
                    continue
                self.assertEqual(status, 1, (output, stderr))
                self.assertRegex(output, rb"^Graphics not initialized: [^\r\n]+\r\n$", stderr)
                self.assertNotIn(b"terminate called", stderr)
                reasons[megabytes] = output
        watchers = [m for m, line in reasons.items() if b"watcher thread" in line]
        self.assertTrue(watchers, "no limit left too little for the watcher threads: %r" % reasons)

        # The files load before that end, as before a window that cannot
        # open: a missing rule table is still the program's own report.
        for megabytes in watchers:
            with self.subTest("no life.txt", ulimit_v=megabytes * 1000), temp_dir() as d:
                write_run_files(d, plane_with(BLINKER))
                os.remove(os.path.join(d, "life.txt"))
                status, output, stderr = self.end(self.start(d, megabytes))
                self.assertEqual((status, output), (2, b"Runtime error 002 at 0002:0001.\r\n"), stderr)

        # Without the load watcher the break still ends a load that blocks
        # (life.txt a FIFO nobody writes), the terminal put back.
        for megabytes in [m for m in watchers if b"load watcher" in reasons[m]]:
            with self.subTest("break during a blocked load", ulimit_v=megabytes * 1000), temp_dir() as d:
                write_run_files(d, plane_with(BLINKER))
                os.remove(os.path.join(d, "life.txt"))
                os.mkfifo(os.path.join(d, "life.txt"))
                p = self.start(d, megabytes)
                self.assertTrue(p.wait_for_key_mode(), p.read_available(0.1))
                p.send(b"\x03")
                status, output, stderr = self.end(p)
                self.assertEqual(status, -signal.SIGINT, (output, stderr))


if __name__ == "__main__":
    harness.main()

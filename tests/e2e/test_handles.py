"""The built tablife with standard handles that are closed or refuse what is
written: a run without a terminal whose count cannot be written ends in the
failure stop (its report on standard error, its number as the status), and
handles closed at start do not become the window's connection. The runs have
no terminal, so a key comes from a real window under Xvfb."""

import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import harness
from harness import plane_with, write_run_files, XvfbTestCase

TIMEOUT = 20
BLOCK = [(100, 100), (100, 101), (101, 100), (101, 101)]


def report(number, place):
    return b"Runtime error %03d at %s.\r\n" % (number, place.encode())


class StandardHandlesTest(XvfbTestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablife-handles-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        write_run_files(self.dir, plane_with(BLOCK))

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, stdout, close=(), ignore=()):
        def prepare():
            for sig in ignore:
                signal.signal(sig, signal.SIG_IGN)
            for fd in close:
                os.close(fd)

        return subprocess.Popen([harness.ARGS.tablife], cwd=self.dir, env=self.x.env(), stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=subprocess.PIPE, start_new_session=True, preexec_fn=prepare)

    def finish(self, proc):
        """Ends a run the case left going: one window at a time."""
        proc.kill()
        proc.wait()
        proc.stderr.close()

    def test_a_count_that_cannot_be_written_is_a_failure_stop(self):
        # Closed, open for reading only: an invalid handle (6). A pipe nobody
        # reads with SIGPIPE ignored, a full device: a write failure (162).
        # A pipe nobody reads with SIGPIPE at its default ends by the signal,
        # as any program does, with no report.
        for how, number in [("closed", 6), ("read-only", 6), ("pipe", 162), ("full", 162),
                            ("pipe, SIGPIPE at its default", -signal.SIGPIPE)]:
            with self.subTest(how):
                self.setUp()
                stdout, close, ignore = subprocess.PIPE, (), ()
                if how == "closed":
                    close = (1,)
                elif how == "read-only":
                    stdout = os.open(self.path("read-only"), os.O_RDONLY | os.O_CREAT, 0o644)
                elif how.startswith("pipe"):
                    read_end, stdout = os.pipe()
                    os.close(read_end)
                    ignore = (signal.SIGPIPE,) if how == "pipe" else ()
                else:
                    try:
                        os.mknod(self.path("full"), 0o600 | stat.S_IFCHR, os.makedev(1, 7))
                        stdout = os.open(self.path("full"), os.O_WRONLY)
                    except OSError as e:
                        self.skipTest("no full device here: %s" % e)
                proc = self.start(stdout, close, ignore)
                if stdout != subprocess.PIPE:
                    os.close(stdout)
                try:
                    window = self.x.find_window()
                    self.assertIsNotNone(window, "no window appeared")
                    _, err = self.x.press_until_ended(proc, window, "q", timeout=TIMEOUT)
                    self.assertEqual((proc.returncode, err), (number, report(number, "0001:0002") if number > 0 else b""))
                finally:
                    self.finish(proc)

    def test_handles_closed_at_start_are_not_the_windows_connection(self):
        # Standard input, output and error closed; the pattern file a FIFO,
        # so that the load waits with the window open. The window's connection
        # must not be where the failure report goes.
        os.remove(self.path("1.bmp"))
        os.mkfifo(self.path("1.bmp"))
        proc = self.start(subprocess.PIPE, close=(0, 1, 2))
        self.addCleanup(self.finish, proc)
        window = self.x.find_window()
        self.assertIsNotNone(window, "no window appeared")
        for fd in (0, 1, 2):
            self.assertEqual(os.readlink("/proc/%d/fd/%d" % (proc.pid, fd)), "/dev/null", "descriptor %d" % fd)
        # A pattern file that ends early: the stop, with its number.
        with open(self.path("1.bmp"), "wb") as f:
            f.write(bytes(100))
        proc.communicate(timeout=TIMEOUT)
        self.assertEqual(proc.returncode, 100)


if __name__ == "__main__":
    harness.main()

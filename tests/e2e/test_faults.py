"""The built tablife when the operating system fails it: reads that fail part
way through each file, closes that fail, opens refused for every reason the
error table names, files without read permission, directories in place of the
files, files that vanish between two runs. Each run has a pseudo-terminal of
its own and must end at once with the mapped number in its report and as its
status, leaving the terminal as it found it; faults that are no failure
(an interrupted call, short reads) must not stop the run at all.

The faults come from tests/support/fault_shim.cpp, preloaded into the program."""

import errno
import os
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

import harness
from harness import PtyProcess, headless_env, plane_with, temp_dir, write_run_files

TIMEOUT = 30
SHIM = None

RULE_OPEN, RULE_RECORD, RULE_CLOSE = "0002:0001", "0002:0002", "0002:0003"
PATTERN_OPEN, PATTERN_SKIP, PATTERN_READ, PATTERN_CLOSE = "0003:0001", "0003:0002", "0003:0003", "0003:0004"

# A glider, so that a run that loads has something to compute.
GLIDER = [(100, 101), (101, 102), (102, 100), (102, 101), (102, 102)]

NOBODY = 65534


def fault_shim():
    """The preloaded library: the one CMake built, or one built here from its
    source when the test runs by hand."""
    global SHIM
    if SHIM is None:
        SHIM = os.environ.get("TABLIFE_FAULT_SHIM", "")
        if not SHIM or not os.path.exists(SHIM):
            source = os.path.join(harness.ARGS.source, "tests", "support", "fault_shim.cpp")
            out = os.path.join(tempfile.mkdtemp(prefix="tablife-shim-"), "fault_shim.so")
            subprocess.run(["c++", "-std=c++20", "-O2", "-shared", "-fPIC", "-o", out, source, "-ldl"], check=True)
            SHIM = out
    return SHIM


def fault_env(name=None, fault=None, chunk=None, once=False, log=None):
    env = headless_env()
    if name is not None:
        env["LD_PRELOAD"] = fault_shim()
        env["TABLIFE_FAULT_FILE"] = name
        # A sanitizer runtime insists on being loaded first; the shim only
        # passes calls on.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
    if fault is not None:
        env["TABLIFE_FAULT"] = fault
    if chunk is not None:
        env["TABLIFE_FAULT_CHUNK"] = str(chunk)
    if once:
        env["TABLIFE_FAULT_ONCE"] = "1"
    if log is not None:
        env["TABLIFE_FAULT_LOG"] = log
    return env


def report(number, place):
    return b"Runtime error %03d at %s.\r\n" % (number, place.encode())


class UserPty(PtyProcess):
    """A PtyProcess that can run as another user (root reads everything, so
    permissions bind only on an unprivileged one)."""

    def __init__(self, argv, cwd, env, user=None):
        if user is None:
            super().__init__(argv, cwd, env)
            return
        import fcntl
        import pty
        self.master, self.slave = pty.openpty()
        self.mode_before = termios.tcgetattr(self.slave)
        slave = self.slave

        def make_controlling():
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                                     start_new_session=True, preexec_fn=make_controlling, close_fds=True,
                                     user=user, group=user, extra_groups=[])
        self.output = b""


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablife-faults-")
        os.chmod(self.dir, 0o755)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def fresh_dir(self, plane=None):
        self.setUp()
        write_run_files(self.dir, plane_with(GLIDER) if plane is None else plane)

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, env, user=None):
        p = UserPty([harness.ARGS.tablife], self.dir, env, user)
        self.addCleanup(p.close)
        self.addCleanup(p.proc.stderr.close)
        return p

    def assertTerminalRestored(self, p):
        self.assertEqual(p.mode(), p.mode_before, "the terminal was left changed")

    def assertStops(self, env, number, place, user=None):
        """The run ends by itself with the report, the status and the terminal
        as it was."""
        p = self.start(env, user)
        status = p.wait(TIMEOUT)
        self.assertEqual(p.output.replace(b"\r\r\n", b"\r\n"), report(number, place), p.stderr)
        self.assertEqual(status, number, p.stderr)
        self.assertTerminalRestored(p)

    def assertRuns(self, env, user=None):
        """The run loads, computes until a key and prints its count."""
        p = self.start(env, user)
        self.assertTrue(p.wait_for_key_mode(), p.read_available(0.1))
        # The count appears only after the load: wait for the window thread to
        # have the plane, i.e. for generations to run, then press a key.
        time.sleep(0.3)
        p.send(b"q")
        status = p.wait(TIMEOUT)
        self.assertNotIn(b"Runtime error", p.output, p.stderr)
        self.assertRegex(p.output, rb"^[1-9]\d*\r+\n$", p.stderr)
        self.assertEqual(status, 0, p.stderr)
        self.assertTerminalRestored(p)

    def test_reads_that_fail_part_way_through_each_file(self):
        # Short reads make the loaders come back for more, so the failing read
        # lies inside the data: in a record, in the 61 bytes before the
        # pattern, inside the pattern.
        for name, fault, chunk, number, place in [
            ("life.txt", "read:1:%d" % errno.EIO, None, 162, RULE_RECORD),
            ("life.txt", "read-at:50000:%d" % errno.EIO, 4096, 162, RULE_RECORD),
            ("life.txt", "read-at:50000:%d" % errno.ENXIO, 4096, 152, RULE_RECORD),
            ("1.bmp", "read-at:32:%d" % errno.EIO, 16, 162, PATTERN_SKIP),
            ("1.bmp", "read-at:20000:%d" % errno.EIO, 1000, 162, PATTERN_READ),
            ("1.bmp", "read:1:%d" % errno.ENOMEDIUM, None, 152, PATTERN_SKIP),
        ]:
            with self.subTest(name, fault=fault, chunk=chunk):
                self.fresh_dir()
                self.assertStops(fault_env(name, fault, chunk), number, place)

    def test_read_errors_map_onto_their_numbers(self):
        # One failed read of the rule table file per errno: the number the
        # error table gives it, or 162 for an error it does not name.
        for err, number in [
            (errno.EIO, 162), (errno.ENXIO, 152), (errno.ENODEV, 152), (errno.ENOMEDIUM, 152),
            (errno.EBADF, 6), (errno.ENOMEM, 8), (errno.EACCES, 5), (errno.EPERM, 5), (errno.EISDIR, 5),
            (errno.ESTALE, 162), (errno.ETIMEDOUT, 162),
        ]:
            with self.subTest(errno.errorcode[err]):
                self.fresh_dir()
                self.assertStops(fault_env("life.txt", "read-at:40000:%d" % err, 8192), number, RULE_RECORD)

    def test_a_close_that_fails(self):
        # As after a deferred write-back error: the handle is gone, the close
        # reports the error, and the whole file has been read.
        for name, err, number, place in [
            ("life.txt", errno.EIO, 162, RULE_CLOSE),
            ("life.txt", errno.ENOSPC, 162, RULE_CLOSE),
            ("1.bmp", errno.EIO, 162, PATTERN_CLOSE),
            ("1.bmp", errno.EBADF, 6, PATTERN_CLOSE),
        ]:
            with self.subTest(name, err=errno.errorcode[err]):
                self.fresh_dir()
                self.assertStops(fault_env(name, "close:%d" % err), number, place)

    def test_refused_opens_map_onto_their_numbers(self):
        for name, place in [("life.txt", RULE_OPEN), ("1.bmp", PATTERN_OPEN)]:
            for err, number in [
                (errno.ENFILE, 4), (errno.EMFILE, 4), (errno.EROFS, 5), (errno.ETXTBSY, 5), (errno.EPERM, 5),
                (errno.ENAMETOOLONG, 3), (errno.ENOMEM, 8), (errno.ENXIO, 152), (errno.EIO, 162),
            ]:
                with self.subTest(name, err=errno.errorcode[err]):
                    self.fresh_dir()
                    self.assertStops(fault_env(name, "open:%d" % err), number, place)

    def test_too_few_file_handles(self):
        # The kernel itself refuses the open: the handle limit is lowered to
        # the handles in use just for that open.
        for name, place in [("life.txt", RULE_OPEN), ("1.bmp", PATTERN_OPEN)]:
            with self.subTest(name):
                self.fresh_dir()
                self.assertStops(fault_env(name, "no-free-handle"), 4, place)

    def test_interrupted_calls_and_short_reads_are_no_failure(self):
        for name, fault, chunk in [
            ("life.txt", "read:2:%d" % errno.EINTR, 1000),
            ("1.bmp", "read:3:%d" % errno.EINTR, 100),
            ("life.txt", "close:%d" % errno.EINTR, None),
            ("1.bmp", "close:%d" % errno.EINTR, None),
            ("life.txt", None, 1),
            ("1.bmp", None, 1),
        ]:
            with self.subTest(name, fault=fault, chunk=chunk):
                self.fresh_dir()
                self.assertRuns(fault_env(name, fault, chunk, once=True))

    def test_a_file_without_read_permission(self):
        for name, place in [("life.txt", RULE_OPEN), ("1.bmp", PATTERN_OPEN)]:
            with self.subTest(name):
                self.fresh_dir()
                os.chmod(self.path(name), 0o000)
                other = "1.bmp" if name == "life.txt" else "life.txt"
                os.chmod(self.path(other), 0o644)
                user = NOBODY if os.geteuid() == 0 else None
                self.assertStops(headless_env(), 5, place, user=user)

    def test_a_directory_in_place_of_each_file(self):
        for name, place in [("life.txt", RULE_OPEN), ("1.bmp", PATTERN_OPEN)]:
            with self.subTest(name):
                self.fresh_dir()
                os.remove(self.path(name))
                os.mkdir(self.path(name))
                self.assertStops(headless_env(), 5, place)

    def test_paths_that_lead_nowhere(self):
        # A name through a regular file, a loop of links: the path is not
        # usable (3); a link to nothing: no such file (2).
        for name, place in [("life.txt", RULE_OPEN), ("1.bmp", PATTERN_OPEN)]:
            for how, number in [("through a file", 3), ("loop", 3), ("dangling", 2)]:
                with self.subTest(name, how=how):
                    self.fresh_dir()
                    os.remove(self.path(name))
                    if how == "through a file":
                        os.symlink(os.path.join(self.path("other"), "x"), self.path(name))
                        with open(self.path("other"), "w") as f:
                            f.write("0\n")
                    elif how == "loop":
                        os.symlink(name, self.path(name))
                    else:
                        os.symlink("gone", self.path(name))
                    self.assertStops(headless_env(), number, place)

    def test_a_file_that_vanishes_between_runs(self):
        for name, place in [("life.txt", RULE_OPEN), ("1.bmp", PATTERN_OPEN)]:
            with self.subTest(name):
                self.fresh_dir()
                self.assertRuns(headless_env())
                os.remove(self.path(name))
                self.assertStops(headless_env(), 2, place)


if __name__ == "__main__":
    harness.main()

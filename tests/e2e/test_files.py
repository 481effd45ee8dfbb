"""The built tablife against its two input files: the stops of the rule table
and the pattern file, with their exact reports and statuses, and a read-only
pattern file that loads. Every case runs in a fresh temporary directory,
without a controlling terminal and without a real display."""

import ctypes
import os
import platform
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness

TABLIFE = None
TIMEOUT = 30  # seconds for any one run
PATTERN_BYTES = 61 + 480 * 80


def report(number, place):
    return b"Runtime error %03d at %s.\r\n" % (number, place.encode())


def zero_table():
    """A valid rule table: every entry 0."""
    return b"0\r\n" * 32768


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablife-files-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)
        return os.path.join(self.dir, name)

    def env(self, driver):
        env = dict(os.environ)
        env["SDL_VIDEODRIVER"] = driver
        return env

    def run_tablife(self, driver="offscreen", preexec_fn=None):
        return subprocess.run([TABLIFE], cwd=self.dir, env=self.env(driver), stdin=subprocess.DEVNULL,
                              capture_output=True, start_new_session=True, preexec_fn=preexec_fn,
                              timeout=TIMEOUT)

    def assertStops(self, result, number, place):
        self.assertEqual(result.stdout, report(number, place), result.stderr)
        self.assertEqual(result.returncode, number)

    def test_rule_file_stops(self):
        # A video driver that cannot start would end the run with status 1 the
        # moment the display is opened: the report shows it never was.
        for name, setup, number in [
            ("no file", lambda: None, 2),
            ("invalid token", lambda: self.write("life.txt", b"4\r\n7x\r\n"), 106),
            ("directory", lambda: os.mkdir(os.path.join(self.dir, "life.txt")), 5),
        ]:
            for driver in ("offscreen", "no-such-driver"):
                with self.subTest(name, driver=driver):
                    self.setUp()
                    setup()
                    place = "0002:0002" if number == 106 else "0002:0001"
                    self.assertStops(self.run_tablife(driver), number, place)

    def test_no_free_file_handle(self):
        # The loader needs file handles before main (the libraries), so the
        # limit is lowered at the moment the rule table file is opened.
        if platform.machine() != "x86_64":
            self.skipTest("the system-call stop reads x86-64 registers")
        self.write("life.txt", zero_table())
        try:
            result = run_with_no_free_handle_at_open(self.dir, self.env("offscreen"), b"life.txt")
        except subprocess.SubprocessError as e:  # PTRACE_TRACEME refused in the child
            self.skipTest("cannot trace the program here: %s" % e)
        self.assertStops(result, 4, "0002:0001")

    def test_pattern_file_stops(self):
        for name, pattern, place, number in [
            ("no file", None, "0003:0001", 2),
            ("shorter than the prefix", bytes(60), "0003:0002", 100),
            ("ends in row 10", bytes(61 + 80 * 10 + 5), "0003:0003", 100),
        ]:
            with self.subTest(name):
                self.setUp()
                self.write("life.txt", zero_table())
                if pattern is not None:
                    self.write("1.bmp", pattern)
                self.assertStops(self.run_tablife(), number, place)

    def test_read_only_pattern_loads(self):
        # Without write access to the file (as nobody when running as root,
        # where permissions do not bind).
        self.write("life.txt", zero_table())
        bmp = self.write("1.bmp", bytes(range(256)) * (PATTERN_BYTES // 256 + 1))
        os.chmod(bmp, 0o444)
        os.chmod(self.dir, 0o755)
        user = {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {}
        probe = subprocess.run(["/bin/sh", "-c", 'exec 3<>"$1"', "sh", bmp], capture_output=True,
                               timeout=TIMEOUT, **user)
        self.assertNotEqual(probe.returncode, 0, "the file can still be opened for writing")
        # The break ends a run that got past the load with status 255; a
        # refused file would stop with its report.
        proc = subprocess.Popen([TABLIFE], cwd=self.dir, env=self.env("offscreen"), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                                **user)
        try:
            wait_until_catches(proc, signal.SIGINT)
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=TIMEOUT)
        finally:
            proc.kill()
            proc.wait()
        self.assertNotIn(b"Runtime error", out, err)
        self.assertEqual(proc.returncode, 255, (out, err))


def wait_until_catches(proc, sig):
    """Waits until the process has a handler for `sig` (or has ended)."""
    deadline = time.monotonic() + TIMEOUT
    while proc.poll() is None and time.monotonic() < deadline:
        try:
            with open("/proc/%d/status" % proc.pid) as f:
                caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
        except (OSError, StopIteration):
            caught = 0
        if caught >> (sig - 1) & 1:
            return
        time.sleep(0.01)


# ptrace from the C library, for run_with_no_free_handle_at_open.
_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.restype = ctypes.c_long
_libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
PTRACE_TRACEME, PTRACE_GETREGS, PTRACE_DETACH, PTRACE_SYSCALL, PTRACE_SETOPTIONS = 0, 12, 17, 24, 0x4200
PTRACE_O_TRACESYSGOOD, PTRACE_O_EXITKILL = 0x1, 0x100000
SYS_OPEN, SYS_OPENAT = 2, 257
ENOSYS = 38
# struct user_regs_struct on x86-64: 27 words; rsi 13, rdi 14, rax 10, orig_rax 15.
REG_RAX, REG_RSI, REG_RDI, REG_ORIG_RAX = 10, 13, 14, 15


def _ptrace(request, pid, addr=0, data=0):
    if _libc.ptrace(request, pid, ctypes.c_void_p(addr), ctypes.c_void_p(data)) == -1:
        err = ctypes.get_errno()
        raise OSError(err, os.strerror(err))


def _trace_me():
    _ptrace(PTRACE_TRACEME, 0)


def run_with_no_free_handle_at_open(cwd, env, name):
    """Runs tablife until it asks to open `name`, lowers its open-file limit
    to the three standard streams it holds, and lets it go on: that open then
    fails with too many open files."""
    proc = subprocess.Popen([TABLIFE], cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True, preexec_fn=_trace_me)
    try:
        _, status = os.waitpid(proc.pid, 0)  # stopped at the exec
        assert os.WIFSTOPPED(status), status
        _ptrace(PTRACE_SETOPTIONS, proc.pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)
        regs = (ctypes.c_ulonglong * 27)()
        deliver = 0
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            _ptrace(PTRACE_SYSCALL, proc.pid, 0, deliver)
            _, status = os.waitpid(proc.pid, 0)
            if not os.WIFSTOPPED(status):
                proc.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
                raise AssertionError("tablife ended without opening %r" % name)
            sig = os.WSTOPSIG(status)
            deliver = 0 if sig in (signal.SIGTRAP | 0x80, signal.SIGTRAP) else sig
            if sig != signal.SIGTRAP | 0x80:
                continue
            _ptrace(PTRACE_GETREGS, proc.pid, 0, ctypes.addressof(regs))
            entering = regs[REG_RAX] == (1 << 64) - ENOSYS
            nr = regs[REG_ORIG_RAX]
            if not entering or nr not in (SYS_OPEN, SYS_OPENAT):
                continue
            with open("/proc/%d/mem" % proc.pid, "rb", buffering=0) as mem:
                mem.seek(regs[REG_RDI] if nr == SYS_OPEN else regs[REG_RSI])
                path = mem.read(4096).split(b"\0", 1)[0]
            if os.path.basename(path) == name:
                resource.prlimit(proc.pid, resource.RLIMIT_NOFILE, (3, 3))
                _ptrace(PTRACE_DETACH, proc.pid, 0, 0)
                break
        else:
            raise AssertionError("tablife did not open %r in time" % name)
        out, err = proc.communicate(timeout=TIMEOUT)
        return subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
    finally:
        if proc.returncode is None:
            proc.kill()
            proc.wait()


def main():
    global TABLIFE
    TABLIFE = os.path.abspath(harness.parse_args().tablife)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()

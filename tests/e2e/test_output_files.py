"""tablife-kit's -o as a user meets it, on every kind of thing a name can
stand for: a new name and a regular file are replaced whole (mode and owner
kept), a symbolic link's target is replaced and the link kept, a file with
two names is rewritten in place, a FIFO, a socket and a device are written
straight through, '-' is standard output. A write that fails or is
interrupted leaves the old file as it was and no temporary file; every
failure, standard output's too, is a message naming the file and status 1.

Everything is made in a temporary directory: the devices are nodes made here
with mknod (as root), never the machine's own."""

import functools
import os
import pty
import resource
import shutil
import signal
import socket
import stat
import subprocess
import threading
import time
import unittest

import harness
from harness import life_table, plane_with, read, temp_dir, write_run_files

OLD = b"the old content\n"
NOBODY = 65534
IS_ROOT = os.geteuid() == 0
GLIDER = [(100, 101), (101, 102), (102, 100), (102, 101), (102, 102)]


# What `rule B3/S23` writes: 103,451 bytes, more than a pipe holds.
def table():
    return life_table().encode()


def kit_argv(*args):
    return [os.path.abspath(harness.ARGS.kit), *args]


kit = functools.partial(harness.kit, stdin=subprocess.DEVNULL)


def rule_to(d, target, **kw):
    return kit("rule", "B3/S23", "-o", target, cwd=d, **kw)


def put(d, name, data=OLD, mode=None):
    path = os.path.join(d, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)
    return path


def link_text(d, name):
    """What the link `name` says, or None when it is no longer a link."""
    path = os.path.join(d, name)
    return os.readlink(path) if os.path.islink(path) else None


def leftovers(d):
    """Hidden files anywhere under d: the temporary files of a write."""
    return [os.path.join(root, n) for root, dirs, files in os.walk(d) for n in files + dirs if n.startswith(".")]


def file_size_limit(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def make_device(d, name, minor):
    """A memory character device (1,3 null, 1,7 full) of our own."""
    path = os.path.join(d, name)
    os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, minor))
    return path


class Drain(threading.Thread):
    """Reads a file descriptor to its end."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd, self.data = fd, b""
        self.start()

    def run(self):
        while chunk := os.read(self.fd, 65536):
            self.data += chunk

    def result(self):
        self.join(30)
        return self.data


class SocketReader(threading.Thread):
    """A listening Unix socket: what the first connection sends."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(1)
        self.server.settimeout(0.1)
        self.data, self.stop = b"", False
        self.start()

    def run(self):
        while not self.stop:
            try:
                conn, _ = self.server.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(30)
                while chunk := conn.recv(65536):
                    self.data += chunk
            return

    def result(self):
        self.stop = True
        self.join(30)
        self.server.close()
        return self.data


class TargetKindTest(unittest.TestCase):
    """Each kind of -o target gets the table and stays the kind it was."""

    def fifo_with_a_reader(self, d):
        path = os.path.join(d, "out")
        os.mkfifo(path)
        reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        # A writer of the test's own, so that the reader sees the end only
        # once the kit, too, has closed its end (or never opened it).
        holder = os.open(path, os.O_WRONLY)
        os.set_blocking(reader, True)
        drain = Drain(reader)
        try:
            r = rule_to(d, "out")
        finally:
            os.close(holder)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(drain.result() == table(), "the reader got %d bytes" % len(drain.data))
        os.close(reader)
        self.assertTrue(stat.S_ISFIFO(os.lstat(path).st_mode))

    def socket_with_a_listener(self, d):
        path = os.path.join(d, "out")
        listener = SocketReader(path)
        r = rule_to(d, "out")
        got = listener.result()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(got == table(), "the listener got %d bytes" % len(got))
        self.assertTrue(stat.S_ISSOCK(os.lstat(path).st_mode))

    def char_device(self, d):
        path = make_device(d, "null", 3)
        r = rule_to(d, "null")
        self.assertEqual(r.returncode, 0, r.stderr)
        st = os.lstat(path)
        self.assertTrue(stat.S_ISCHR(st.st_mode))
        self.assertEqual(st.st_rdev, os.makedev(1, 3))

    def relative_link_in_another_directory(self, d):
        put(d, "sub/target.txt", mode=0o640)
        os.mkdir(os.path.join(d, "links"))
        os.symlink("../sub/target.txt", os.path.join(d, "links", "out"))
        r = rule_to(d, "links/out")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(link_text(d, "links/out"), "../sub/target.txt")
        self.assertTrue(read(d, "sub/target.txt") == table())
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(d, "sub/target.txt")).st_mode), 0o640)

    def chain_of_links_to_an_absolute_path(self, d):
        target = put(d, "sub/target.txt")
        os.symlink("hop", os.path.join(d, "out"))
        os.symlink(target, os.path.join(d, "hop"))
        r = rule_to(d, "out")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((link_text(d, "out"), link_text(d, "hop")), ("hop", target))
        self.assertTrue(read(d, "sub/target.txt") == table())

    def link_to_a_new_name(self, d):
        os.symlink("new.txt", os.path.join(d, "out"))
        r = rule_to(d, "out")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(link_text(d, "out"), "new.txt")
        self.assertTrue(read(d, "new.txt") == table())

    def mode_0600(self, d):
        self.mode_kept(d, 0o600)

    def mode_0444(self, d):
        self.mode_kept(d, 0o444)

    def mode_kept(self, d, mode):
        path = put(d, "out", mode=mode)
        r = rule_to(d, "out")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(read(d, "out") == table())
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)

    def owner_and_group(self, d):
        path = put(d, "out", mode=0o640)
        os.chown(path, NOBODY, NOBODY)
        r = rule_to(d, "out")
        self.assertEqual(r.returncode, 0, r.stderr)
        st = os.stat(path)
        self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (NOBODY, NOBODY, 0o640))
        self.assertTrue(read(d, "out") == table())

    def hard_link(self, d):
        a = put(d, "a.txt")
        os.link(a, os.path.join(d, "b.txt"))
        r = rule_to(d, "b.txt")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.stat(a).st_ino, os.stat(os.path.join(d, "b.txt")).st_ino)
        self.assertTrue(read(d, "a.txt") == read(d, "b.txt") == table())

    def link_to_standard_output(self, d):
        # What /dev/stdout is, made here: the kit's standard output is a pipe.
        os.symlink("/proc/self/fd/1", os.path.join(d, "out"))
        r = rule_to(d, "out")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout == table(), "standard output got %d bytes" % len(r.stdout))
        self.assertEqual(link_text(d, "out"), "/proc/self/fd/1")

    ROWS = [
        ("FIFO with a reader", fifo_with_a_reader, False),
        ("socket with a listener", socket_with_a_listener, False),
        ("character device", char_device, True),
        ("relative link in another directory", relative_link_in_another_directory, False),
        ("chain of links to an absolute path", chain_of_links_to_an_absolute_path, False),
        ("link to a name not yet there", link_to_a_new_name, False),
        ("mode 0600", mode_0600, False),
        ("mode 0444", mode_0444, True),
        ("owner and group", owner_and_group, True),
        ("hard link", hard_link, False),
        ("link to standard output", link_to_standard_output, False),
    ]

    def test_each_target_gets_the_data_and_stays_what_it_was(self):
        for name, row, needs_root in self.ROWS:
            with self.subTest(name), temp_dir() as d:
                if needs_root and not IS_ROOT:
                    self.skipTest("needs root")
                row(self, d)
                self.assertEqual(leftovers(d), [])


class StandardOutputTest(unittest.TestCase):
    def test_dash_is_standard_output_for_every_subcommand(self):
        with temp_dir() as d:
            write_run_files(d, plane_with(GLIDER))
            rows = [
                (["rule", "B3/S23"], "life.txt", []),
                (["pattern", "random:0.3:5"], "soup.bmp", []),
                (["export", "1.bmp"], "1.pbm", ["--format", "pbm"]),
                (["run", "-n", "4"], "run.bmp", []),
            ]
            for args, name, extra in rows:
                with self.subTest(args[0]):
                    self.assertEqual(kit(*args, "-o", name, cwd=d).returncode, 0)
                    r = kit(*args, "-o", "-", *extra, cwd=d)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertTrue(r.stdout == read(d, name), "%d bytes on standard output" % len(r.stdout))
                    self.assertFalse(os.path.exists(os.path.join(d, "-")))
                    if args[0] == "run":
                        # The results line goes where it cannot spoil the pattern.
                        self.assertIn(b"generations=4 ", r.stderr)

    def test_a_pattern_is_not_written_to_a_terminal_even_with_dash(self):
        with temp_dir() as d:
            master, slave = pty.openpty()
            try:
                r = kit("pattern", "random:0.3:5", "-o", "-", cwd=d, stdout=slave)
            finally:
                os.close(slave)
                os.close(master)
            self.assertEqual(r.returncode, 2)
            self.assertIn(b"binary", r.stderr)
            self.assertEqual(os.listdir(d), [])

    def test_an_unwritable_standard_output_is_a_message_and_status_1(self):
        rows = [
            ("run, standard output closed", ["run", "-n", "1"], "closed", b"closed", False),
            ("run, standard output full", ["run", "-n", "1"], "full", b"space", True),
            ("help, standard output full", ["--help"], "full", b"space", True),
            ("pattern -o -, standard output full", ["pattern", "random:0.3:5", "-o", "-"], "full", b"space", True),
        ]
        for name, args, stdout, reason, needs_root in rows:
            with self.subTest(name), temp_dir() as d:
                if needs_root and not IS_ROOT:
                    self.skipTest("needs root for mknod")
                write_run_files(d, plane_with(GLIDER))
                if stdout == "closed":
                    r = kit(*args, cwd=d, preexec_fn=lambda: os.close(1))
                else:
                    with open(make_device(d, "full", 7), "wb") as full:
                        r = kit(*args, cwd=d, stdout=full)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"standard output", r.stderr)
                self.assertIn(reason, r.stderr)


class FailedWriteTest(unittest.TestCase):
    """A write that cannot finish: the old file as it was, no temporary file
    left, a message naming the file and why, status 1."""

    def check_failed(self, d, r, name, reason, old=OLD, mode=0o640):
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(name.encode(), r.stderr)
        self.assertIn(reason, r.stderr)
        if old is None:
            self.assertFalse(os.path.exists(os.path.join(d, name)))
        else:
            self.assertEqual(read(d, name), old)
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(d, name)).st_mode), mode)
        self.assertEqual(leftovers(d), [])

    def test_a_file_size_limit_leaves_the_old_file(self):
        for name, hard_link in [("regular file", False), ("hard link", True), ("new file", None)]:
            with self.subTest(name), temp_dir() as d:
                if hard_link is not None:
                    put(d, "out.txt", mode=0o640)
                if hard_link:
                    os.link(os.path.join(d, "out.txt"), os.path.join(d, "other.txt"))
                r = rule_to(d, "out.txt", preexec_fn=file_size_limit(16384))
                self.check_failed(d, r, "out.txt", b"ulimit -f", None if hard_link is None else OLD)
                if hard_link:
                    self.assertEqual(read(d, "other.txt"), OLD)

    def test_a_full_device_is_an_error_and_stays_a_device(self):
        if not IS_ROOT:
            self.skipTest("needs root for mknod")
        with temp_dir() as d:
            path = make_device(d, "full", 7)
            r = rule_to(d, "full")
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn(b"cannot write full: no space", r.stderr)
            self.assertTrue(stat.S_ISCHR(os.lstat(path).st_mode))

    def test_a_read_only_file_is_not_replaced_for_a_user_who_may_not_write_it(self):
        if not IS_ROOT:
            self.skipTest("needs root to run as another user")
        with temp_dir() as d:
            os.chmod(d, 0o755)
            work = os.path.join(d, "w")
            os.mkdir(work)
            os.chown(work, NOBODY, NOBODY)
            put(work, "out.txt", mode=0o444)
            r = rule_to(work, "out.txt", preexec_fn=as_nobody)
            self.check_failed(work, r, "out.txt", b"ermission denied", mode=0o444)

    def test_a_loop_of_links_is_an_error_and_the_links_stay(self):
        with temp_dir() as d:
            os.symlink("b", os.path.join(d, "a"))
            os.symlink("a", os.path.join(d, "b"))
            r = rule_to(d, "a")
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn(b"cannot write a: too many symbolic links", r.stderr)
            self.assertEqual((link_text(d, "a"), link_text(d, "b")), ("b", "a"))
            self.assertEqual(leftovers(d), [])

    def run_killed_mid_write(self, d, name, sig, ignored=False, args=("rule", "B3/S23")):
        """The kit writing `name`, each write held up for a second by strace,
        sent `sig` (which it ignores, if `ignored`) once it has its output
        file open. Returns its status and how many threads it had then."""
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("no strace to hold a write up")
        log = os.path.join(d, "strace.log")
        # LeakSanitizer cannot run under a tracer and would fail the exit of
        # a sanitized build.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        proc = subprocess.Popen([strace, "-qq", "-o", log, "-e", "trace=write", "-e", "inject=write:delay_enter=1000000",
                                 *kit_argv(*args, "-o", name)], cwd=d, stdin=subprocess.DEVNULL, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=(lambda: signal.signal(sig, signal.SIG_IGN)) if ignored else None)
        try:
            # Every write waits a second, and a sanitized build writes a few
            # dozen times before its output (UBSan probes memory through a
            # pipe on its first type checks), so the wait is generous.
            deadline = time.monotonic() + 120
            sent, threads = False, 0
            while not sent and time.monotonic() < deadline and proc.poll() is None:
                for child in self.children(proc.pid):
                    if self.has_output_open(child, d, name):
                        threads = len(os.listdir("/proc/%d/task" % child))
                        os.kill(child, sig)
                        sent = True
                time.sleep(0.01)
            _, err = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if not sent and b"ptrace" in err:
            self.skipTest("strace cannot trace here: " + err.decode(errors="replace"))
        self.assertTrue(sent, err)
        return proc.returncode, threads

    @staticmethod
    def children(pid):
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []

    @staticmethod
    def has_output_open(pid, d, name):
        """Whether the process has `name` or a hidden file beside it open."""
        try:
            fds = os.listdir("/proc/%d/fd" % pid)
        except OSError:
            return False
        for fd in fds:
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            base = os.path.basename(target)
            if os.path.dirname(target) == os.path.realpath(d) and (base == name or base.startswith(".")):
                return True
        return False

    def test_a_signal_mid_write_leaves_the_old_file_whole(self):
        rule = ("rule", "B3/S23")
        # A run with the table kernel still has its worker threads while it
        # writes: the signal must not end it through one of them.
        run = ("run", "-n", "3", "--pattern", "soup.bmp", "--kernel", "table")
        for name, sig, hard_link, args in [("SIGTERM", signal.SIGTERM, False, rule),
                                           ("SIGINT", signal.SIGINT, False, rule),
                                           ("SIGTERM, hard link", signal.SIGTERM, True, rule),
                                           ("SIGTERM, run with worker threads", signal.SIGTERM, False, run)]:
            with self.subTest(name), temp_dir() as d:
                put(d, "out", mode=0o640)
                if hard_link:
                    os.link(os.path.join(d, "out"), os.path.join(d, "other.txt"))
                if args is run:
                    write_run_files(d)
                    self.assertEqual(kit("pattern", "random:0.4:3", "-o", "soup.bmp", cwd=d).returncode, 0)
                status, threads = self.run_killed_mid_write(d, "out", sig, args=args)
                self.assertNotEqual(status, 0)
                if args is run:
                    self.assertGreater(threads, 1)
                self.assertEqual(leftovers(d), [])
                if hard_link:
                    # Rewritten in place, and whole: the signal waits for it.
                    self.assertTrue(read(d, "out") in (OLD, table()))
                    self.assertEqual(os.stat(os.path.join(d, "out")).st_ino,
                                     os.stat(os.path.join(d, "other.txt")).st_ino)
                else:
                    self.assertEqual(read(d, "out"), OLD)

    def test_an_ignored_signal_does_not_stop_the_write(self):
        # As under nohup: the signal held back while writing must not count
        # once it turns out the process ignores it.
        with temp_dir() as d:
            put(d, "out.txt", mode=0o640)
            self.assertEqual(self.run_killed_mid_write(d, "out.txt", signal.SIGHUP, ignored=True)[0], 0)
            self.assertTrue(read(d, "out.txt") == table())
            self.assertEqual(leftovers(d), [])


if __name__ == "__main__":
    harness.parse_args()
    if not harness.ARGS.kit:
        raise SystemExit("no --kit binary given")
    unittest.main(verbosity=2)

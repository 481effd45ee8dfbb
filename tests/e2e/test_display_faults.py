"""The window when the display fails it: the X server killed or frozen, the
window killed, destroyed or sized past any screen by another client, too
little address space or too few file handles to open it. Each run has a
pseudo-terminal and an Xvfb of its own, and must end by itself, quickly, with
its one line and its status and the terminal as it found it: never a hang,
never a crash signal. The kit's viewer meets the frozen and the lost display
as the program does."""

import contextlib
import os
import re
import resource
import signal
import subprocess
import time
import unittest

import harness
from harness import PtyProcess, Xvfb, plane_with, temp_dir, write_run_files

# A blinker: the window has generations to show.
BLINKER = [(200, 300), (200, 301), (200, 302)]
BLINKER_TURNED = [(199, 301), (200, 301), (201, 301)]

DISPLAY_LOST = 7
MAX_SIDE = 8192
# The opening gives up after 5 s; the rest is slack for a loaded machine.
OPEN_GIVES_UP = 15


def sanitized(binary):
    """Sanitizer runtimes reserve terabytes of address space, and check memory
    through descriptors of their own: they cannot run under these limits."""
    with open(binary, "rb") as f:
        data = f.read()
    return b"__asan_init" in data or b"__tsan_init" in data


class ServerCase(unittest.TestCase):
    """Each case runs in a `with self.case():`, which ends its program and its
    server."""

    def case(self):
        self.stack = contextlib.ExitStack()
        return self.stack

    def server(self):
        """A fresh Xvfb, ended whatever the case did to it."""
        x = Xvfb()
        if not x.display:
            self.skipTest("Xvfb is not installed")
        self.stack.callback(self.end_server, x)
        return x

    @staticmethod
    def end_server(x):
        if x.proc.poll() is None:
            os.kill(x.proc.pid, signal.SIGCONT)
            x.close()
            return
        x.proc.wait()
        # Killed, it left its lock and socket behind.
        number = x.display.lstrip(":")
        for path in ("/tmp/.X%s-lock" % number, "/tmp/.X11-unix/X%s" % number):
            if os.path.exists(path):
                os.remove(path)


class DisplayFaultTest(ServerCase):
    """The program `tablife` in its window."""

    def start(self, x, limits=(), cells=BLINKER):
        d = self.stack.enter_context(temp_dir())
        write_run_files(d, plane_with(cells))

        def under_limits():
            """In the child: the limits, as after `ulimit`."""
            for which, value in limits:
                resource.setrlimit(which, (value, value))

        p = PtyProcess([os.path.abspath(harness.ARGS.tablife)], d, x.env(), setup=under_limits)
        self.stack.callback(p.proc.stderr.close)
        self.stack.callback(p.close)
        return p

    def start_with_window(self, x):
        p = self.start(x)
        window = x.find_window()
        self.assertIsNotNone(window, "no window appeared")
        time.sleep(0.5)
        return p, window

    def assertEnds(self, p, status, line, within):
        """The run ends by itself within `within` seconds with exactly `line`
        (a pattern) and `status`, and the terminal back as it was."""
        got = p.wait(within)  # kills it and fails after that long
        self.assertEqual(got, status, (p.output, p.stderr))
        self.assertRegex(p.output.replace(b"\r\r\n", b"\r\n"), b"^" + line + b"\r\n$", p.stderr)
        self.assertEqual(p.mode(), p.mode_before, "the terminal was left changed")

    def assertRunsNormally(self, p, x):
        window = x.find_window()
        self.assertIsNotNone(window, (p.read_available(0.1), p.proc.poll()))
        time.sleep(0.3)
        shot = x.screenshot_plane(window)
        self.assertTrue(shot in (plane_with(BLINKER), plane_with(BLINKER_TURNED)), "the window does not show the world")
        p.send(b"q")
        self.assertEnds(p, 0, rb"[1-9]\d*", 20)

    def test_losing_the_display_mid_run_ends_it_with_one_line_and_status_7(self):
        for how, act in [
            ("the server ends", lambda x, window: x.proc.kill()),
            ("xkill", lambda x, window: x.xdotool("windowkill", window)),
            ("another client destroys the window", lambda x, window: x.xdotool("windowclose", window)),
        ]:
            with self.subTest(how), self.case():
                x = self.server()
                p, window = self.start_with_window(x)
                act(x, window)
                self.assertEnds(p, DISPLAY_LOST, rb"Display lost: [^\r\n]+", 10)

    def test_a_window_sized_past_any_screen_is_set_back_and_the_run_goes_on(self):
        with self.case():
            x = self.server()
            p, window = self.start_with_window(x)
            for size in ("32767 32767", "32767 480", "640 32767"):
                x.xdotool("windowsize", window, *size.split())
                time.sleep(1.0)
                self.assertIsNone(p.proc.poll(), (size, p.read_available(0.1)))
                geometry = x.xdotool("getwindowgeometry", window).stdout
                width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
                self.assertLessEqual(max(width, height), MAX_SIDE, (size, geometry))
            p.send(b"q")
            self.assertEnds(p, 0, rb"[1-9]\d*", 20)

    def test_too_little_address_space_is_no_window_or_a_normal_run(self):
        # Here 45 MB leave too little to start the display thread, 60 MB too
        # little to open the display; from 150 MB on the window opens (where a
        # GL driver used to hang or abort, up to 1 GB).
        if sanitized(harness.ARGS.tablife):
            self.skipTest("a sanitized build cannot run under an address-space limit")
        for megabytes, opens in [(45, False), (60, False), (150, True), (400, True), (700, True), (1000, True)]:
            with self.subTest(ulimit_v=megabytes * 1000), self.case():
                x = self.server()
                p = self.start(x, [(resource.RLIMIT_AS, megabytes * 1000 * 1024)])
                if opens:
                    self.assertRunsNormally(p, x)
                else:
                    self.assertEnds(p, 1, rb"Graphics not initialized: [^\r\n]+", OPEN_GIVES_UP)

    def test_too_few_file_handles_are_named_as_the_reason(self):
        if sanitized(harness.ARGS.tablife):
            self.skipTest("a sanitized build cannot run with so few file handles")
        with self.case():
            x = self.server()
            p = self.start(x, [(resource.RLIMIT_NOFILE, 5)])
            # The window opens on its own thread while the files load: when
            # its connections hold the last descriptors as life.txt opens,
            # the load is what fails, with the program's own number for it.
            got = p.wait(OPEN_GIVES_UP)
            output = p.output.replace(b"\r\r\n", b"\r\n")
            if got == 4:
                self.assertEqual(output, b"Runtime error 004 at 0003:0001.\r\n", p.stderr)
            else:
                self.assertEqual(got, 1, (p.output, p.stderr))
                self.assertRegex(output, rb"^Graphics not initialized: [^\r\n]*Too many open files\r\n$", p.stderr)
            self.assertEqual(p.mode(), p.mode_before, "the terminal was left changed")

    def test_a_frozen_server_holds_neither_the_break_nor_the_end(self):
        for when, key, status, line, within in [
            ("before the window", b"\x03", 255, rb"\^C", 3),
            ("with the window up", b"\x03", 255, rb"\^C", 3),
            ("with the window up", b"q", 0, rb"[1-9]\d*", 6),
            ("before the window", None, 1, rb"Graphics not initialized: [^\r\n]+", OPEN_GIVES_UP),
        ]:
            with self.subTest(when, key=key), self.case():
                x = self.server()
                if when == "before the window":
                    os.kill(x.proc.pid, signal.SIGSTOP)
                    p = self.start(x)
                    self.assertTrue(p.wait_for_key_mode())
                    time.sleep(1.0)
                else:
                    p, _ = self.start_with_window(x)
                    os.kill(x.proc.pid, signal.SIGSTOP)
                    time.sleep(0.5)
                if key is not None:
                    p.send(key)
                self.assertEnds(p, status, line, within)


class ViewDisplayFaultTest(ServerCase):
    """`tablife-kit view` on the same faults: its window opens and goes away
    as the program's does; the result line of the generations reached follows
    a loss."""

    RESULT = re.compile(rb"^generations=(\d+) seconds=[\d.]+ rate=[\d.]+ population=\d+ kernel=\S+\n$")

    def start_view(self, x):
        d = self.stack.enter_context(temp_dir())
        write_run_files(d, plane_with(BLINKER))
        p = subprocess.Popen([os.path.abspath(harness.ARGS.kit), "view", "--run"], cwd=d, env=x.env(),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)

        def end():
            if p.poll() is None:
                p.kill()
            p.communicate()

        self.stack.callback(end)
        return p

    def ends(self, p, within):
        """Status, standard output and standard error of a view that must end
        by itself within `within` seconds."""
        try:
            out, err = p.communicate(timeout=within)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            self.fail("the view did not end within %s s" % within)
        return p.returncode, out, err

    def test_a_frozen_server_is_no_display_within_seconds(self):
        with self.case():
            x = self.server()
            os.kill(x.proc.pid, signal.SIGSTOP)
            status, out, err = self.ends(self.start_view(x), OPEN_GIVES_UP)
            self.assertEqual((status, out), (1, b""), err)
            self.assertRegex(err, rb"(^|\n)tablife-kit: no display: no window within \d+ seconds\n$")

    def test_losing_the_display_mid_view_ends_it_with_the_result_and_status_7(self):
        for how, act in [
            ("the server ends", lambda x, window: x.proc.kill()),
            ("xkill", lambda x, window: x.xdotool("windowkill", window)),
            ("another client destroys the window", lambda x, window: x.xdotool("windowclose", window)),
        ]:
            with self.subTest(how), self.case():
                x = self.server()
                p = self.start_view(x)
                r = x.xdotool("search", "--sync", "--onlyvisible", "--name", "^tablife-kit view")
                self.assertTrue(r.stdout.split(), "no window appeared")
                time.sleep(0.5)
                act(x, r.stdout.split()[-1])
                status, out, err = self.ends(p, 10)
                self.assertEqual(status, DISPLAY_LOST, (out, err))
                self.assertRegex(err, rb"(^|\n)Display lost: [^\n]+\n$")
                m = self.RESULT.match(out)
                self.assertTrue(m, out)
                self.assertGreater(int(m.group(1)), 0)


if __name__ == "__main__":
    harness.main()

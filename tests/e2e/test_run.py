"""The program as a user meets it: keys and the break in a terminal, no
display, and a real window under Xvfb."""

import os
import re
import signal
import termios
import time
import unittest

import harness
from harness import headless_env, plane_with, PtyProcess, run_detached, temp_dir, write_run_files, XvfbTestCase

# A block (still life) and a blinker (period 2) far from every edge.
BLOCK = [(100, 100), (100, 101), (101, 100), (101, 101)]
BLINKER = [(200, 300), (200, 301), (200, 302)]
BLINKER_TURNED = [(199, 301), (200, 301), (201, 301)]


class TerminalTest(unittest.TestCase):
    def run_in_pty(self, keys, settle=0.3, cells=BLOCK):
        with temp_dir() as d:
            write_run_files(d, plane_with(cells))
            p = PtyProcess([harness.ARGS.tablife], d, headless_env())
            self.addCleanup(p.close)
            self.assertTrue(p.wait_for_key_mode(), "the terminal never went into single-key mode")
            time.sleep(settle)
            p.send(keys)
            return p, p.wait()

    def assertModeRestored(self, p):
        before, after = p.mode_before, p.mode()
        self.assertEqual(after[3] & (termios.ICANON | termios.ECHO | termios.ISIG),
                         before[3] & (termios.ICANON | termios.ECHO | termios.ISIG))
        self.assertEqual(after, before)

    def test_a_key_ends_the_run_with_the_count_and_the_terminal_back(self):
        p, status = self.run_in_pty(b"q")
        self.assertEqual(status, 0, p.stderr)
        m = re.fullmatch(rb"(\d+)\r+\n", p.output)
        self.assertIsNotNone(m, p.output)
        self.assertGreater(int(m.group(1)), 0)
        self.assertModeRestored(p)

    def test_only_the_first_key_is_taken_and_a_cursor_key_is_one_key(self):
        # Cursor up is three bytes; the keys behind it stay queued.
        p, status = self.run_in_pty(b"\x1b[Axy")
        self.assertEqual(status, 0, p.stderr)
        self.assertRegex(p.output, rb"^\d+\r+\n$")
        self.assertEqual(p.pending_input(), b"xy")

    def test_ctrl_c_in_the_terminal_is_the_break(self):
        p, status = self.run_in_pty(b"\x03")
        self.assertEqual(status, 255, p.stderr)
        self.assertEqual(p.output.replace(b"\r", b""), b"^C\n")
        self.assertModeRestored(p)

    def test_fatal_signals_restore_the_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGSEGV):
            with self.subTest(sig=sig), temp_dir() as d:
                write_run_files(d, plane_with(BLOCK))
                p = PtyProcess([harness.ARGS.tablife], d, headless_env())
                try:
                    self.assertTrue(p.wait_for_key_mode())
                    p.proc.send_signal(sig)
                    status = p.wait()
                    self.assertEqual(status, -sig)
                    self.assertModeRestored(p)
                finally:
                    p.close()


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_server_one_line_and_status_1_before_the_pattern_is_opened(self):
        with temp_dir() as d:
            write_run_files(d)
            os.remove(os.path.join(d, "1.bmp"))  # would be error 2 if it were looked for
            env = headless_env()
            del env["SDL_VIDEODRIVER"]  # SDL would fall back to a window nobody sees
            r = run_detached([harness.ARGS.tablife], d, env)
            self.assertEqual(r.returncode, 1, r)
            self.assertRegex(r.stdout, rb"^Graphics not initialized: [^\r\n]+\r\n$")

    def test_a_video_driver_that_cannot_start_is_no_window(self):
        with temp_dir() as d:
            write_run_files(d)
            r = run_detached([harness.ARGS.tablife], d, headless_env(SDL_VIDEODRIVER="nosuchdriver"))
            self.assertEqual(r.returncode, 1, r)
            self.assertRegex(r.stdout, rb"^Graphics not initialized: [^\r\n]+\r\n$")

    def test_a_rule_file_failure_comes_before_the_display(self):
        with temp_dir() as d:
            env = headless_env()
            del env["SDL_VIDEODRIVER"]
            r = run_detached([harness.ARGS.tablife], d, env)
            self.assertEqual((r.returncode, r.stdout), (2, b"Runtime error 002 at 0002:0001.\r\n"))


class WindowTest(XvfbTestCase):
    def start(self, d, cells):
        write_run_files(d, plane_with(cells))
        proc = harness.subprocess.Popen([harness.ARGS.tablife], cwd=d, env=self.x.env(),
                                        stdin=harness.subprocess.DEVNULL, stdout=harness.subprocess.PIPE,
                                        stderr=harness.subprocess.PIPE, start_new_session=True)
        window = self.x.find_window()
        self.assertIsNotNone(window, "no window appeared")
        return proc, window

    def finish(self, proc, window, *keys):
        out, _ = self.x.press_until_ended(proc, window, *keys)
        return proc.returncode, out

    def test_the_window_shows_the_world_and_a_key_ends_the_run(self):
        with temp_dir() as d:
            proc, window = self.start(d, BLOCK + BLINKER)
            try:
                time.sleep(1.0)  # many thousands of generations
                shot = self.x.screenshot_plane(window)
                still = plane_with(BLOCK + BLINKER)
                turned = plane_with(BLOCK + BLINKER_TURNED)
                self.assertIn(shot, (still, turned), "the window does not show the plane")
                if os.environ.get("TABLIFE_SCREENSHOT"):
                    self.x.save_png(window, os.environ["TABLIFE_SCREENSHOT"])
                status, out = self.finish(proc, window, "q")
                self.assertEqual(status, 0)
                self.assertRegex(out, rb"^\d+\r\n$")
                self.assertGreater(int(out.strip()), 100)
            finally:
                proc.kill()
                proc.wait()

    def test_the_load_watcher_lives_while_the_files_load_and_ends_with_the_first_generation(self):
        # The break ends a load at once, from a thread of its own; from the
        # first generation on the run loop takes it after the current one.
        def watchers(proc):
            names = []
            for task in os.listdir("/proc/%d/task" % proc.pid):
                with open("/proc/%d/task/%s/comm" % (proc.pid, task)) as f:
                    names.append(f.read().strip())
            return names.count("load watcher")

        with temp_dir() as d:
            write_run_files(d, plane_with(BLOCK))
            os.rename(os.path.join(d, "1.bmp"), os.path.join(d, "pattern.bmp"))
            os.mkfifo(os.path.join(d, "1.bmp"))  # no writer: the load waits
            proc = harness.subprocess.Popen([harness.ARGS.tablife], cwd=d, env=self.x.env(),
                                            stdin=harness.subprocess.DEVNULL, stdout=harness.subprocess.PIPE,
                                            stderr=harness.subprocess.PIPE, start_new_session=True)
            try:
                window = self.x.find_window()
                self.assertIsNotNone(window, "no window appeared")
                time.sleep(0.3)
                self.assertEqual(watchers(proc), 1, "no load watcher while the pattern loads")
                with open(os.path.join(d, "1.bmp"), "wb") as fifo, open(os.path.join(d, "pattern.bmp"), "rb") as f:
                    fifo.write(f.read())
                time.sleep(0.5)  # many generations
                self.assertIsNone(proc.poll(), "the run ended by itself")
                self.assertEqual(watchers(proc), 0, "the load watcher outlived the load")
                status, out = self.finish(proc, window, "q")
                self.assertEqual(status, 0)
                self.assertRegex(out, rb"^\d+\r\n$")
            finally:
                proc.kill()
                proc.wait()

    def test_an_empty_world_stays_black(self):
        with temp_dir() as d:
            proc, window = self.start(d, [])
            try:
                time.sleep(0.5)
                self.assertEqual(self.x.screenshot_plane(window), bytes(harness.PLANE_BYTES))
                status, _ = self.finish(proc, window, "Escape")
                self.assertEqual(status, 0)
            finally:
                proc.kill()
                proc.wait()

    def test_ctrl_c_in_the_window_is_an_ordinary_key_and_ctrl_pause_the_break(self):
        for keys, status, pattern in (("ctrl+c", 0, rb"^\d+\r\n$"), ("ctrl+Pause", 255, rb"^\^C\r\n$")):
            with self.subTest(keys=keys), temp_dir() as d:
                proc, window = self.start(d, BLOCK)
                try:
                    time.sleep(0.3)
                    got, out = self.finish(proc, window, keys)
                    self.assertEqual(got, status, out)
                    self.assertRegex(out, pattern)
                finally:
                    proc.kill()
                    proc.wait()

    def test_closing_the_window_ends_the_run_like_a_key(self):
        with temp_dir() as d:
            proc, window = self.start(d, BLOCK)
            try:
                time.sleep(0.3)
                self.x.request_close(window)
                out, _ = proc.communicate(timeout=20)
                self.assertEqual(proc.returncode, 0)
                self.assertRegex(out, rb"^\d+\r\n$")
            finally:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    harness.main()

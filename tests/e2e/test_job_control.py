"""Ctrl+Z in an interactive shell stops the run, and fg resumes it in
single-key mode. Runs in tmux, as a user's terminal would. (While the job is
stopped, bash puts back its own terminal mode whatever the job left, so what
the shell sees then says nothing of the program.)"""

import os
import shutil
import subprocess
import time
import unittest

import harness
from harness import plane_with, temp_dir, write_run_files


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class JobControlTest(unittest.TestCase):
    def setUp(self):
        self.session = "tablife-test-%d" % os.getpid()
        self.socket = "tablife-test-%d" % os.getpid()
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
        env.pop("DISPLAY", None)
        env.pop("TMUX", None)
        subprocess.run(["tmux", "-L", self.socket, "new-session", "-d", "-s", self.session, "-x", "100", "-y", "30",
                        "bash --norc --noprofile -i"], env=env, check=True, timeout=20)
        self.addCleanup(subprocess.run, ["tmux", "-L", self.socket, "kill-server"], timeout=20)

    def send(self, *keys):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", "-t", self.session, *keys], check=True, timeout=20)

    def screen(self):
        return subprocess.run(["tmux", "-L", self.socket, "capture-pane", "-p", "-t", self.session],
                              capture_output=True, text=True, timeout=20).stdout

    def wait_for(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.1)
        self.fail("never saw %r on the screen:\n%s" % (text, self.screen()))

    def test_ctrl_z_then_fg(self):
        with temp_dir() as d:
            write_run_files(d, plane_with([(100, 100), (100, 101), (100, 102)]))
            self.send("cd %s && %s" % (d, harness.ARGS.tablife), "Enter")
            time.sleep(1.0)
            self.send("C-z")
            self.wait_for("Stopped")
            self.send("clear; fg", "Enter")
            time.sleep(1.0)
            self.send("q")  # one key, no Enter: single-key mode is back
            time.sleep(0.5)
            self.send("echo status=$?", "Enter")  # fg gives the job's status
            screen = self.wait_for("status=")
            self.assertRegex(screen, r"\n\d+\s*\n.*echo status=\$\?\s*\nstatus=0")


if __name__ == "__main__":
    harness.main()

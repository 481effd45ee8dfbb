"""Ctrl+Z in an interactive shell stops the run, and fg resumes it in
single-key mode. Runs in tmux, as a user's terminal would. (While the job is
stopped, bash puts back its own terminal mode whatever the job left, so what
the shell sees then says nothing of the program.)"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import plane_with, temp_dir, write_run_files


# The count on a line of its own right behind the key ('q' shows nowhere, so
# it took no Enter), then the job's status 0. While the job takes its time to
# end, the command typed behind the key is echoed once more before the shell
# runs it.
ENDED_BY_ONE_KEY = r"\n\d+\s*\n(.*\n)*?.*echo status=\$\?\s*\nstatus=0"


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class JobControlTest(unittest.TestCase):
    def setUp(self):
        # Each test has a tmux server of its own on a socket in its own
        # folder: a server that the last test killed may still be going
        # away, and a new one under the same name would meet it.
        self.session = "tablife-test"
        socket_dir = tempfile.mkdtemp(prefix="tablife-tmux-")
        self.addCleanup(shutil.rmtree, socket_dir, True)
        self.socket = os.path.join(socket_dir, "socket")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
        env.pop("DISPLAY", None)
        env.pop("TMUX", None)
        subprocess.run(["tmux", "-S", self.socket, "new-session", "-d", "-s", self.session, "-x", "100", "-y", "30",
                        "bash --norc --noprofile -i"], env=env, check=True, timeout=20)
        self.addCleanup(subprocess.run, ["tmux", "-S", self.socket, "kill-server"], timeout=20)

    def send(self, *keys):
        subprocess.run(["tmux", "-S", self.socket, "send-keys", "-t", self.session, *keys], check=True, timeout=20)

    def screen(self):
        return subprocess.run(["tmux", "-S", self.socket, "capture-pane", "-p", "-t", self.session],
                              capture_output=True, text=True, timeout=20).stdout

    def wait_for(self, text, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.1)
        self.fail("never saw %r on the screen:\n%s" % (text, self.screen()))

    def wait_for_status(self, timeout=20):
        """The screen once the shell has answered `echo status=$?` (the
        command line itself shows at once, echoed while the job ends)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if re.search(r"\nstatus=\d", screen):
                return screen
            time.sleep(0.1)
        self.fail("the shell never gave the status:\n%s" % self.screen())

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
            screen = self.wait_for_status()
            self.assertRegex(screen, ENDED_BY_ONE_KEY)

    def test_in_the_background_it_keeps_running_and_fg_brings_single_keys(self):
        # However the job got into the background, it leaves the terminal to
        # the shell (a command typed there runs and the job stays running),
        # and in the foreground one key without Enter ends it.
        for how in ("started with &", "Ctrl+Z then bg"):
            with self.subTest(how), temp_dir() as d:
                write_run_files(d, plane_with([(100, 100), (100, 101), (100, 102)]))
                self.send("clear; cd %s" % d, "Enter")
                if how == "started with &":
                    self.send("%s &" % harness.ARGS.tablife, "Enter")
                else:
                    self.send(harness.ARGS.tablife, "Enter")
                    time.sleep(1.0)
                    self.send("C-z")
                    self.wait_for("Stopped")
                    self.send("bg", "Enter")
                time.sleep(1.0)
                self.send("echo typed-$((6*7))", "Enter")
                self.wait_for("typed-42")
                self.send("clear; jobs", "Enter")
                # The job's line, not the command line still on the screen
                # before the clear.
                self.assertIn("tablife", self.wait_for("Running"))
                self.send("clear; fg", "Enter")
                time.sleep(1.0)
                self.send("q")
                time.sleep(0.5)
                self.send("echo status=$?", "Enter")
                screen = self.wait_for_status()
                self.assertRegex(screen, ENDED_BY_ONE_KEY)


if __name__ == "__main__":
    harness.main()

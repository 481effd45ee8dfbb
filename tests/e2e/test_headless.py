"""What a command of tablife-kit loads: the commands that need no window and
draw nothing start without the window's and the drawings' libraries (strace
shows every file the kit opens), the ones that do open them from the kit's
own modules, and a kit whose modules are missing or broken says so."""

import os
import re
import shutil
import subprocess
import unittest

import harness
from harness import temp_dir, write_run_files

# The libraries only view, run --plot and run --gif may load.
HEAVY = re.compile(r"/lib(SDL2|SDL2_ttf|X11|xcb|cairo|gif|fontconfig|freetype|pulse)[-.][^/]*$")
OPENED = re.compile(r'open(?:at)?\((?:[^,]+, )?"([^"]+)"')
GLIDER_RLE = "x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n"


def opened(d, argv, env=None):
    """Runs `argv` under strace in `d`: its result and every file it (and any
    thread) tried to open."""
    trace = os.path.join(d, "trace.txt")
    env = dict(os.environ if env is None else env)
    # LeakSanitizer cannot run under ptrace.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    r = subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace, *argv], cwd=d, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    with open(trace) as f:
        files = [m.group(1) for line in f for m in [OPENED.search(line)] if m]
    return r, files


def heavy(files):
    return sorted({os.path.basename(f) for f in files if HEAVY.search(f)})


@unittest.skipUnless(shutil.which("strace"), "strace is not installed")
class StartUpTest(unittest.TestCase):
    def test_commands_without_a_window_or_a_drawing_open_none_of_their_libraries(self):
        kit = os.path.abspath(harness.ARGS.kit)
        with temp_dir() as d:
            write_run_files(d)
            harness.write(d, "glider.rle", GLIDER_RLE.encode())
            cases = [
                ["run", "-n", "1"],
                ["run", "--pattern", "glider.rle", "-n", "20", "--every", "5", "--stats", "pop.csv", "-o", "end.rle"],
                ["run", "--pattern", "glider.rle", "--until-cycle", "-n", "100"],
                ["rule", "B36/S23", "-o", "high.txt"],
                ["pattern", "glider.rle", "-o", "glider.bmp"],
                ["export", "1.bmp", "-o", "world.png"],
                ["identify", "life.txt"],
                ["census", "B3/S23", "--soups", "2", "-o", "soups.census"],
            ]
            for argv in cases:
                with self.subTest(argv=argv):
                    r, files = opened(d, [kit, *argv], env=harness.headless_env())
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertTrue(any(f.endswith(".so.6") for f in files), "strace saw no library at all")
                    self.assertEqual(heavy(files), [])

    def test_view_and_the_drawn_recordings_open_their_libraries_from_the_modules(self):
        kit = os.path.abspath(harness.ARGS.kit)
        with temp_dir() as d:
            write_run_files(d)
            r, files = opened(d, [kit, "run", "-n", "4", "--every", "2", "--gif", "a.gif", "--plot", "p.png"])
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(harness.read(d, "a.gif").startswith(b"GIF89a"))
            self.assertTrue(harness.read(d, "p.png").startswith(b"\x89PNG"))
            self.assertIn("tablife-kit-record.so", [os.path.basename(f) for f in files])
            self.assertTrue({"libgif", "libcairo"} <= {re.sub(r"[-.].*", "", f) for f in heavy(files)}, heavy(files))
            # No display: the viewer gets as far as SDL, which says so.
            env = harness.headless_env()
            env.pop("SDL_VIDEODRIVER")
            r, files = opened(d, [kit, "view"], env=env)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn(b"no display", r.stderr)
            self.assertIn("tablife-kit-view.so", [os.path.basename(f) for f in files])
            self.assertIn("libSDL2", {re.sub(r"[-.].*", "", f) for f in heavy(files)})


class ModulesTest(unittest.TestCase):
    """The modules are found beside the kit's own executable, wherever it is
    and whatever name it was started by; without them the headless commands
    still work and the others say what is missing."""

    def kit_copy(self, d):
        """The kit's executable alone, in a tree of its own: bin/tablife-kit."""
        bindir = os.path.join(d, "bin")
        os.mkdir(bindir)
        copy = os.path.join(bindir, "tablife-kit")
        shutil.copy2(harness.ARGS.kit, copy)
        return copy, os.path.join(d, "lib", "tablife")

    def test_a_symbolic_link_to_the_kit_finds_the_modules_beside_the_file_it_names(self):
        with temp_dir() as d:
            write_run_files(d)
            link = os.path.join(d, "tablife-kit")
            os.symlink(os.path.abspath(harness.ARGS.kit), link)
            r = subprocess.run([link, "run", "-n", "2", "--every", "1", "--gif", "a.gif"], cwd=d, capture_output=True,
                               timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(harness.read(d, "a.gif").startswith(b"GIF89a"))

    def test_a_missing_or_foreign_module_is_named_and_nothing_is_written(self):
        with temp_dir() as d:
            kit, modules = self.kit_copy(d)
            write_run_files(d)
            env = harness.headless_env()

            def run(*args):
                return subprocess.run([kit, *args], cwd=d, env=env, capture_output=True, timeout=120)

            r = run("run", "-n", "3", "-o", "end.bmp")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn(b"generations=3 ", r.stdout)
            # Then a file in each module's place that is no shared object, then
            # each module in the other's place.
            built = os.path.join(os.path.dirname(os.path.abspath(harness.ARGS.kit)), "..", "lib", "tablife")
            names = ["tablife-kit-record.so", "tablife-kit-view.so"]
            for content in [None, "text", "swapped"]:
                with self.subTest(modules=content):
                    if content is not None:
                        os.makedirs(modules, exist_ok=True)
                        for name, other in zip(names, reversed(names)):
                            if content == "text":
                                harness.write(modules, name, b"not a shared object\n")
                            else:
                                shutil.copy2(os.path.join(built, other), os.path.join(modules, name))
                    for args, missing, status in [
                        (["run", "-n", "3", "--every", "1", "--gif", "a.gif"], "tablife-kit-record.so", 1),
                        (["run", "-n", "3", "--plot", "p.svg", "-o", "b.bmp"], "tablife-kit-record.so", 1),
                        (["view"], "tablife-kit-view.so", 1),
                    ]:
                        r = run(*args)
                        self.assertEqual(r.returncode, status, r.stderr)
                        err = r.stderr.decode()
                        self.assertRegex(err, r"^tablife-kit: (--gif|--plot|the viewer) is (drawn by )?a module of the "
                                              r"kit, and .*" + re.escape(os.path.join("lib", "tablife", missing)))
                        self.assertNotIn("generations=", err + r.stdout.decode())
                    self.assertEqual(set(os.listdir(d)) - {"lib"}, {"1.bmp", "bin", "end.bmp", "life.txt"})
                    # The view's help still tells all but its keys.
                    r = run("view", "--help")
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertIn(b"the viewer is a module of the kit, and", r.stdout)


if __name__ == "__main__":
    harness.main()

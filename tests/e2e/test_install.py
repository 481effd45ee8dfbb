"""Installing: `cmake --install` under a prefix, and the Debian package that
cpack makes, each unpacked into a temporary directory and run from there."""

import os
import subprocess
import unittest

import harness
from harness import temp_dir


def build_dir():
    # The program is built as BUILD/src/tablife.
    return os.path.dirname(os.path.dirname(os.path.abspath(harness.ARGS.tablife)))


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, timeout=300, **kw)


class InstallTest(unittest.TestCase):
    def check_installed(self, bindir, patterns, work):
        """The installed kit makes the files from a shipped pattern, runs
        them, and the installed program reads them."""
        kit = os.path.join(bindir, "tablife-kit")
        r = run([kit, "rule", "B3/S23", "-o", "life.txt"], cwd=work)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run([kit, "pattern", os.path.join(patterns, "glider.rle"), "-o", "1.bmp"], cwd=work)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run([kit, "run", "-n", "8"], cwd=work)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"population=5 ", r.stdout)
        # The drawn recordings and the viewer come from the installed modules.
        r = run([kit, "run", "-n", "4", "--every", "2", "--gif", "glider.gif", "--plot", "glider.svg"], cwd=work)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(work, "glider.gif"), "rb") as f:
            self.assertEqual(f.read(6), b"GIF89a")
        r = run([kit, "view"], cwd=work, env=harness.headless_env(SDL_VIDEODRIVER="x11"))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"tablife-kit: no display: ", r.stderr)
        # No display here: the program itself gets as far as the window.
        env = harness.headless_env()
        env.pop("SDL_VIDEODRIVER")
        r = run([os.path.join(bindir, "tablife")], cwd=work, env=env, input=b"")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(b"Graphics not initialized", r.stdout)

    def test_cmake_install_puts_program_kit_and_patterns_under_the_prefix(self):
        with temp_dir() as d:
            prefix = os.path.join(d, "prefix")
            r = run(["cmake", "--install", build_dir(), "--prefix", prefix])
            self.assertEqual(r.returncode, 0, r.stderr)
            patterns = os.path.join(prefix, "share", "tablife", "patterns")
            self.assertIn("gosper-glider-gun.rle", os.listdir(patterns))
            work = os.path.join(d, "work")
            os.mkdir(work)
            self.check_installed(os.path.join(prefix, "bin"), patterns, work)

    def test_the_debian_package_holds_a_working_program_and_names_its_libraries(self):
        with temp_dir() as d:
            r = run(["cpack", "-G", "DEB", "-B", d], cwd=build_dir())
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            debs = [f for f in os.listdir(d) if f.endswith(".deb")]
            self.assertEqual(len(debs), 1, os.listdir(d))
            deb = os.path.join(d, debs[0])
            depends = run(["dpkg-deb", "--field", deb, "Depends"]).stdout.decode()
            self.assertIn("libsdl2", depends)
            self.assertIn("libpng", depends)
            root = os.path.join(d, "root")
            r = run(["dpkg-deb", "-x", deb, root])
            self.assertEqual(r.returncode, 0, r.stderr)
            work = os.path.join(d, "work")
            os.mkdir(work)
            self.check_installed(os.path.join(root, "usr", "bin"), os.path.join(root, "usr", "share", "tablife", "patterns"),
                                 work)


if __name__ == "__main__":
    harness.main()

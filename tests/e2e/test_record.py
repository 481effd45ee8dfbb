"""What `tablife-kit run` records besides its last world, as a user meets it:
the population series, its plot (PNG, SVG), the animation (GIF), larger
pictures from `export`, the progress bar and Ctrl+C on a terminal, and the
cycle search, each checked against plain runs of the same binary and decoded
by other software (ImageMagick, librsvg)."""

import functools
import os
import pty
import re
import select
import signal
import subprocess
import time
import unittest

import harness
from harness import CONVERT, PATTERN_SKIP, ROW_BYTES, plane_with, temp_dir, write_run_files

LINE = re.compile(rb"generations=(\d+) seconds=\S+ rate=\S+ population=(\d+) kernel=\S+")
CYCLE = re.compile(rb"transient=(\d+) period=(\d+) population=(\d+) computed=(\d+) ")

BLINKER = [(100, 200), (100, 201), (100, 202)]
GLIDER = [(200, 301), (201, 302), (202, 300), (202, 301), (202, 302)]
# An R-pentomino: a few thousand generations of debris before it settles.
R_PENTOMINO = [(240, 320), (240, 321), (241, 319), (241, 320), (242, 320)]


kit = functools.partial(harness.kit, timeout=300)


def identify(path, fmt="%m %w %h\\n"):
    return subprocess.run(["identify", "-format", fmt, path], capture_output=True, text=True, check=True).stdout


def gray_pixels(path, frame=None):
    """8-bit grey pixels of a picture (one frame of a GIF), decoded by ImageMagick."""
    source = path if frame is None else "%s[%d]" % (path, frame)
    return subprocess.run([CONVERT, source, "-colorspace", "gray", "-depth", "8", "gray:-"], capture_output=True,
                          check=True).stdout


def world_rows(pattern_file_bytes):
    return pattern_file_bytes[PATTERN_SKIP + ROW_BYTES:PATTERN_SKIP + 479 * ROW_BYTES]


def live(rows, row, column):
    """Whether a cell of world rows (row 0 = screen row 1) is live."""
    return bool(rows[row * ROW_BYTES + column // 8] & (0x80 >> (column % 8)))


class Recording(unittest.TestCase):
    def setUp(self):
        self.dir_cm = temp_dir()
        self.dir = self.dir_cm.__enter__()

    def tearDown(self):
        self.dir_cm.__exit__(None, None, None)

    def world(self, cells):
        write_run_files(self.dir, plane_with(cells))

    def run_ok(self, *args):
        r = kit("run", *args, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def plain(self, generations):
        """The world rows after a plain run of `generations`."""
        r = kit("run", "-n", str(generations), "-o", "-", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_series_from_generation_0_to_the_last_ends_in_the_runs_population(self):
        self.world(R_PENTOMINO)
        for n, every in ((1000, 100), (1050, 100), (7, 3), (0, 5)):
            with self.subTest(n=n, every=every):
                r = self.run_ok("-n", str(n), "--every", str(every), "--stats", "pop.csv")
                line = LINE.search(r.stdout)
                with open(os.path.join(self.dir, "pop.csv")) as f:
                    rows = f.read().splitlines()
                self.assertEqual(rows[0], "generation,population")
                series = [tuple(map(int, row.split(","))) for row in rows[1:]]
                expected = sorted(set(range(0, n + 1, every)) | {n})
                self.assertEqual([g for g, _ in series], expected)
                self.assertEqual(series[-1], (n, int(line.group(2))))
                self.assertEqual(series[0][1], 5)
        # A middle sample is the population of a plain run that far.
        self.run_ok("-n", "300", "--every", "100", "--stats", "pop.csv")
        with open(os.path.join(self.dir, "pop.csv")) as f:
            sample = dict(tuple(map(int, row.split(","))) for row in f.read().splitlines()[1:])
        r = self.run_ok("-n", "200")
        self.assertEqual(sample[200], int(LINE.search(r.stdout).group(2)))

    def test_plots_are_pictures_of_their_format(self):
        self.world(R_PENTOMINO)
        self.run_ok("-n", "2000", "--plot", "pop.png")
        with open(os.path.join(self.dir, "pop.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertEqual(identify(os.path.join(self.dir, "pop.png")), "PNG 960 600\n")
        pixels = gray_pixels(os.path.join(self.dir, "pop.png"))
        self.assertGreater(pixels.count(255), len(pixels) // 2)  # a white page with something drawn on it
        self.assertGreater(sum(1 for p in pixels if p < 128), 1000)

        self.run_ok("-n", "2000", "--every", "10", "--plot", "pop.SVG")
        with open(os.path.join(self.dir, "pop.SVG"), "rb") as f:
            svg = f.read()
        self.assertTrue(svg.startswith(b"<?xml") and b"<svg" in svg[:300], svg[:300])
        self.assertIn(b"glyph", svg)  # labels as glyph outlines from a font
        rendered = os.path.join(self.dir, "svg.png")
        subprocess.run(["rsvg-convert", os.path.join(self.dir, "pop.SVG"), "-o", rendered], check=True)
        self.assertTrue(identify(rendered).startswith("PNG "))

    def test_the_plots_title_names_pattern_and_rule_and_log_spreads_the_decades(self):
        def plotted(*args):
            self.run_ok(*args, "--plot", "p.svg")
            with open(os.path.join(self.dir, "p.svg"), encoding="utf-8") as f:
                svg = f.read()
            title = re.search(r"<title>(.*?)</title>", svg).group(1)
            # The series' line: its points' heights, 530 the bottom axis, 50 the top.
            path = re.search(r'stroke:rgb\(10%,30%,75%\);[^"]*" d="([^"]*)"', svg).group(1)
            return title, [float(v) for v in path.split()[2::3]]

        self.world(R_PENTOMINO)
        harness.write(self.dir, "domino.rle", "x = 2, y = 1, rule = B36/S23\n2o!\n")
        # An R-pentomino grows from 5 cells to a few hundred: on a linear axis
        # its start hugs the bottom, on a log one it stands a third of a decade
        # of three up. A domino dies at once: 0 has a line under the decades.
        for args, title, first, last in (
                (["-n", "1000"], "Population of 1.bmp under B3/S23", (515, 531), None),
                (["-n", "1000", "--plot-scale", "log"], "Population of 1.bmp under B3/S23", (360, 460), None),
                (["-n", "10", "--plot-scale", "linear", "--rule", "B36/S23"], "Population of 1.bmp under B36/S23",
                 None, None),
                (["-n", "20", "--pattern", "domino.rle", "--plot-scale", "log"],
                 "Population of domino.rle under B36/S23", (50, 506), (530, 530))):
            with self.subTest(args=args):
                got_title, ys = plotted(*args)
                self.assertEqual(got_title, title)
                if first:
                    self.assertTrue(first[0] <= ys[0] <= first[1], ys[:3])
                if last:
                    self.assertTrue(last[0] <= ys[-1] <= last[1], ys[-3:])

    def test_animation_has_a_frame_per_record_showing_the_world(self):
        self.world(GLIDER)
        r = self.run_ok("-n", "250", "--every", "50", "--gif", "glider.gif", "--scale", "2", "-o", "after.bmp")
        path = os.path.join(self.dir, "glider.gif")
        with open(path, "rb") as f:
            self.assertEqual(f.read(6), b"GIF89a")
        frames = identify(path).splitlines()
        self.assertEqual(frames, ["GIF 1280 956"] * 6)  # generations 0, 50, ..., 250
        with open(os.path.join(self.dir, "after.bmp"), "rb") as f:
            rows = world_rows(f.read())
        last = gray_pixels(path, 5)
        for row in range(478):
            for column in range(0, 640):
                if live(rows, row, column) != (last[(2 * row) * 1280 + 2 * column] > 128):
                    self.fail("frame and world differ at row %d, column %d" % (row + 1, column))
        self.assertEqual(sum(1 for p in last if p > 128), 5 * 4)
        self.assertIn(b"population=5", r.stdout)

    def test_export_scales_and_draws_grid_lines(self):
        self.world([(1, 0), (478, 639)])
        self.run_ok("-n", "0", "-o", "w.bmp")
        self.assertEqual(kit("export", "w.bmp", "-o", "big.png", "--scale", "3", cwd=self.dir).returncode, 0)
        self.assertEqual(identify(os.path.join(self.dir, "big.png")), "PNG 1920 1434\n")
        big = gray_pixels(os.path.join(self.dir, "big.png"))
        self.assertEqual([big[y * 1920 + x] for x, y in ((0, 0), (2, 2), (3, 3), (1917, 1431))],
                         [255, 255, 0, 255])
        self.assertEqual(big.count(255), 2 * 9)
        r = kit("export", "w.bmp", "-o", "grid.png", "--scale", "4", "--grid", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(identify(os.path.join(self.dir, "grid.png")), "PNG 2561 1913\n")
        grid = gray_pixels(os.path.join(self.dir, "grid.png"))
        at = lambda x, y: grid[y * 2561 + x]
        self.assertEqual((at(0, 0), at(4, 5), at(2, 2), at(6, 6), at(2560, 1912)), (96, 96, 255, 0, 96))

    def test_cycles_match_plain_runs(self):
        for name, cells, expected in (("blinker", BLINKER, (0, 2)), ("empty", [], (0, 1)),
                                      ("R-pentomino", R_PENTOMINO, None)):
            with self.subTest(name):
                self.world(cells)
                r = self.run_ok("--until-cycle", "-o", "first.bmp")
                m = CYCLE.search(r.stdout)
                self.assertIsNotNone(m, r.stdout)
                t, p, population, computed = map(int, m.groups())
                if expected:
                    self.assertEqual((t, p), expected)
                self.assertLessEqual(computed, 8 * (t + p) + 100)
                at_t = self.plain(t)
                self.assertEqual(world_rows(at_t), world_rows(self.plain(t + p)))
                with open(os.path.join(self.dir, "first.bmp"), "rb") as f:
                    self.assertEqual(f.read(), at_t)
                if t > 0:
                    self.assertNotEqual(world_rows(self.plain(t - 1)), world_rows(self.plain(t - 1 + p)))
                for d in range(1, p):
                    if p % d == 0:
                        self.assertNotEqual(world_rows(at_t), world_rows(self.plain(t + d)))
                # A limit just below T + P finds none, and writes no world.
                os.remove(os.path.join(self.dir, "first.bmp"))
                r = self.run_ok("--until-cycle", "-n", str(t + p - 1), "-o", "first.bmp")
                self.assertIn(b"transient=none period=none max=%d " % (t + p - 1), r.stdout)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "first.bmp")))
                r = self.run_ok("--until-cycle", "-n", str(t + p))
                self.assertIn(b"transient=%d period=%d " % (t, p), r.stdout)

    def test_long_period_of_a_lone_glider(self):
        # The glider crosses every cell of the twisted torus: 4 x 640 x 478.
        self.world(GLIDER)
        r = self.run_ok("--until-cycle")
        t, p, population, computed = map(int, CYCLE.search(r.stdout).groups())
        self.assertEqual((t, p, population), (0, 4 * 640 * 478, 5))
        self.assertLessEqual(computed, 8 * p)

    def test_bad_recording_options_name_the_option_and_write_nothing(self):
        self.world(BLINKER)
        before = sorted(os.listdir(self.dir))
        for args, status, words in (
                (["--every", "0", "--stats", "s.csv"], 2, "--every"),
                (["--every", "x", "--gif", "a.gif"], 2, "--every"),
                (["--stats", "s.csv"], 2, "--stats needs --every"),
                (["--every", "5"], 2, "--every sets"),
                (["--plot", "p.jpg"], 2, "--plot p.jpg: unknown format"),
                (["--plot", "-"], 2, "--plot -"),
                (["--gif", "a.png", "--every", "5"], 2, "--gif a.png: unknown format"),
                (["--gif", "a.gif", "--every", "5", "--scale", "0"], 2, "--scale"),
                (["--scale", "2"], 2, "--scale"),
                (["--plot", "missing/p.png"], 1, "--plot missing/p.png: cannot be written: missing: No such file"),
                (["--stats", "-", "--every", "2", "--gif", "-"], 2, "standard output"),
                (["--until-cycle", "--stats", "s.csv", "--every", "2"], 2, "--until-cycle"),
                (["--plot-scale", "log"], 2, "--plot-scale sets the axis of --plot"),
                (["--plot", "p.svg", "--plot-scale", "cubic"], 2, "--plot-scale cubic: unknown scale"),
        ):
            with self.subTest(args=args):
                r = kit("run", "-n", "10", "-o", "out.bmp", *args, cwd=self.dir)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(words, r.stderr.decode())
                self.assertEqual(sorted(os.listdir(self.dir)), before)
        for args, words in ((["--scale", "17"], "--scale"), (["--grid"], "--grid needs --scale 2"),
                            (["--scale", "2", "-o", "w.pbm"], "PNG pictures only")):
            with self.subTest(args=args):
                r = kit("export", "1.bmp", *(args if "-o" in args else ["-o", "w.png", *args]), cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(words, r.stderr.decode())
                self.assertEqual(sorted(os.listdir(self.dir)), before)


class Terminal(unittest.TestCase):
    """`run` with standard error on a pseudo-terminal, as from a shell."""

    def start(self, directory, *args):
        master, slave = pty.openpty()
        proc = subprocess.Popen([os.path.abspath(harness.ARGS.kit), "run", *args], cwd=directory, stdin=slave,
                                stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        return proc, master

    def read_until_exit(self, proc, master, interrupt_after):
        output, started = b"", time.monotonic()
        interrupted = False
        while True:
            if not interrupted and time.monotonic() - started > interrupt_after:
                os.killpg(proc.pid, signal.SIGINT)
                interrupted = True
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    chunk = b""
                if not chunk and proc.poll() is not None:
                    break
                output += chunk
            elif proc.poll() is not None:
                break
            self.assertLess(time.monotonic() - started, 120)
        os.close(master)
        return proc.wait(), output

    def test_ctrl_c_keeps_the_world_reached_and_the_bar_shows_progress(self):
        with temp_dir() as d:
            write_run_files(d, plane_with(GLIDER))
            proc, master = self.start(d, "-n", "4000000000000", "-o", "reached.bmp", "--stats", "s.csv",
                                      "--every", "100000")
            status, output = self.read_until_exit(proc, master, interrupt_after=1.5)
            self.assertEqual(status, 130, output)
            self.assertRegex(output, rb"\rgeneration [\d,]+ of 4,000,000,000,000  [\d.]+[kM]?/s  \S+ left")
            m = LINE.search(output)
            self.assertIsNotNone(m, output)
            self.assertTrue(output.endswith(m.group(0) + b"\r\n"), output[-200:])
            self.assertIn(b"\r\x1b[K" + m.group(0), output)  # the bar is taken off the line first
            reached = int(m.group(1))
            self.assertGreater(reached, 0)
            with open(os.path.join(d, "reached.bmp"), "rb") as f:
                got = f.read()
            plain = kit("run", "-n", str(reached), "-o", "-", cwd=d)
            self.assertEqual(got, plain.stdout)
            with open(os.path.join(d, "s.csv")) as f:
                self.assertEqual(f.read().splitlines()[-1], "%d,5" % reached)

    def test_ctrl_c_stops_a_cycle_search(self):
        with temp_dir() as d:
            write_run_files(d, plane_with(GLIDER))
            proc, master = self.start(d, "--until-cycle", "--kernel", "reference", "-o", "first.bmp")
            status, output = self.read_until_exit(proc, master, interrupt_after=1.0)
            self.assertEqual(status, 130, output)
            self.assertIn(b"transient=unknown period=unknown computed=", output)
            self.assertFalse(os.path.exists(os.path.join(d, "first.bmp")))


if __name__ == "__main__":
    harness.main()

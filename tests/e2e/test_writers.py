"""Files the kit writes travel and come back: macrocell and gzip-compressed
RLE and macrocell run on in bgolly as the kit runs on, every cell where Golly's
grid of this world has it; the kit's own PNG and PBM read back exactly; a
cropped picture covers the live cells; an ending nothing writes is refused."""

import gzip
import os
import shutil
import struct
import subprocess
import unittest

import harness
from harness import PATTERN_SKIP, read, temp_dir, write

GLIDER = "x = 3, y = 3\nbo$2bo$3o!\n"
GUN = ("x = 36, y = 9\n24bo$22bobo$12b2o6b2o12b2o$11bo3bo4b2o12b2o$2o8bo5bo3b2o$2o8bo3bob2o4bobo$10bo5bo7bo$"
       "11bo3bo$12b2o!\n")


def kit(d, *args):
    return harness.kit(*args, cwd=d, timeout=300)


def plane_cells(pattern):
    """(column, world row) of the live cells of world rows 1 to 478."""
    plane = pattern[PATTERN_SKIP:]
    return {((i % 80) * 8 + b, i // 80) for i, byte in enumerate(plane) if byte
            for b in range(8) if byte & (0x80 >> b) and 1 <= i // 80 <= 478}


def golly_to_world(cells):
    """Golly's (x, y) on :T640,478+1 to (column, world row)."""
    return {(x + 320, y + 240) for x, y in cells}


def macrocell_cells(text):
    """The live cells (x, y) of a two-state macrocell file, its root centred on
    the origin, as Golly places it."""
    nodes = [None]
    for line in text.splitlines():
        line = line.strip()
        if not line or line[0] in "#[":
            continue
        if line[0] in ".*$":
            cells, x, y = set(), 0, 0
            for ch in line:
                if ch == "$":
                    x, y = 0, y + 1
                else:
                    if ch == "*":
                        cells.add((x, y))
                    x += 1
            nodes.append((3, cells))
        else:
            level, *children = map(int, line.split())
            half = 1 << (level - 1)
            cells = set()
            for k, child in enumerate(children):
                if child:
                    dx, dy = (k & 1) * half, (k >> 1) * half
                    cells.update((x + dx, y + dy) for x, y in nodes[child][1])
            nodes.append((level, cells))
    level, cells = nodes[-1]
    half = 1 << (level - 1)
    return {(x - half, y - half) for x, y in cells}


def golly(d, *args):
    """bgolly continued for 100 generations."""
    *options, start = args
    subprocess.run(["bgolly", "-q", "-q", "-m", "100", *options, os.path.join(d, start)], cwd=d,
                   capture_output=True, check=True, timeout=300)


@unittest.skipUnless(shutil.which("bgolly"), "Golly's bgolly is not installed")
class GollyTest(unittest.TestCase):
    def test_a_world_written_as_macrocell_or_gzip_runs_on_in_golly_as_it_runs_here(self):
        with temp_dir() as d:
            # A sparse world off centre: a gun by the top left, a glider by the bottom right.
            write(d, "gun.rle", GUN)
            write(d, "glider.rle", GLIDER)
            self.assertEqual(kit(d, "pattern", "gun.rle", "--at", "5,4", "-o", "a.bmp").returncode, 0)
            self.assertEqual(kit(d, "pattern", "glider.rle", "--at", "400,300", "-o", "b.bmp").returncode, 0)
            a, b = read(d, "a.bmp"), read(d, "b.bmp")
            write(d, "1.bmp", bytes(x | y for x, y in zip(a, b)))
            later = kit(d, "run", "--rule", "B3/S23", "-n", "150", "-o", "later")
            self.assertEqual(later.returncode, 0, later.stderr)
            expected = plane_cells(read(d, "later"))
            for name in ["x.mc", "x.rle.gz", "x.mc.gz"]:
                with self.subTest(name):
                    r = kit(d, "run", "--rule", "B3/S23", "-n", "50", "-o", name)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    data = read(d, name)
                    text = (gzip.decompress(data) if name.endswith(".gz") else data).decode()
                    self.assertIn("B3/S23:T640,478+1", text)
                    if ".mc" in name:
                        # bgolly reads macrocell with HashLife alone, and writes
                        # it with every cell's place: the rule and the place of
                        # every cell come from the file.
                        golly(d, "-a", "HashLife", "-o", "golly.mc", name)
                        theirs = golly_to_world(macrocell_cells(read(d, "golly.mc").decode()))
                        self.assertEqual(theirs, expected)
                    else:
                        # bgolly's RLE holds the box of the cells, not its place.
                        golly(d, "-o", "golly.rle", name)
                        lines = [l for l in read(d, "golly.rle").decode().splitlines() if not l.startswith("#")]
                        theirs = {(c, r) for r, c in harness.rle_body_cells(lines[1:])}
                        left, top = min(c for c, _ in expected), min(r for _, r in expected)
                        self.assertEqual(theirs, {(c - left, r - top) for c, r in expected})

    def test_a_macrocell_puts_each_cell_where_golly_has_it(self):
        with temp_dir() as d:
            write(d, "glider.rle", GLIDER)
            self.assertEqual(kit(d, "pattern", "glider.rle", "--at", "0,1", "-o", "g.bmp").returncode, 0)
            self.assertEqual(kit(d, "export", "g.bmp", "-o", "g.mc").returncode, 0)
            self.assertEqual(macrocell_cells(read(d, "g.mc").decode()),
                             {(-319, -239), (-318, -238), (-320, -237), (-319, -237), (-318, -237)})


class ReadBackTest(unittest.TestCase):
    def test_pictures_the_kit_writes_read_back_as_the_world_they_show(self):
        with temp_dir() as d:
            harness.write_run_files(d)
            self.assertEqual(kit(d, "pattern", "random:0.3:9", "-o", "soup.bmp").returncode, 0)
            for out, extra in [("p.png", []), ("p.png", ["--scale", "4", "--grid"]), ("p.png", ["--scale", "3"]),
                               ("p.pbm", [])]:
                with self.subTest(out=out, extra=extra):
                    for command in [["export", "soup.bmp", "-o", out, *extra],
                                    ["run", "--pattern", "soup.bmp", "-n", "0", "-o", out]]:
                        if command[0] == "run" and extra:
                            continue
                        self.assertEqual(kit(d, *command).returncode, 0, command)
                        r = kit(d, "pattern", out, "-o", "back.bmp")
                        self.assertEqual(r.returncode, 0, r.stderr)
                        self.assertEqual(plane_cells(read(d, "back.bmp")), plane_cells(read(d, "soup.bmp")), command)
            # --invert swaps the cells of the kit's PNG as of a BMP.
            self.assertEqual(kit(d, "export", "soup.bmp", "-o", "p.png").returncode, 0)
            self.assertEqual(kit(d, "pattern", "p.png", "--invert", "-o", "inv.bmp").returncode, 0)
            cells = plane_cells(read(d, "inv.bmp"))
            self.assertEqual(len(cells) + len(plane_cells(read(d, "soup.bmp"))), 640 * 478)


def png_size(data):
    return struct.unpack(">II", data[16:24])


def gif_size(data):
    return struct.unpack("<HH", data[6:10])


class CropTest(unittest.TestCase):
    def test_a_cropped_picture_covers_the_live_cells(self):
        with temp_dir() as d:
            write(d, "glider.rle", GLIDER)
            self.assertEqual(kit(d, "pattern", "glider.rle", "-o", "g.bmp").returncode, 0)
            for extra, size in [([], (3, 3)), (["--scale", "8"], (24, 24)), (["--margin", "2"], (7, 7)),
                                (["--scale", "2", "--grid"], (7, 7))]:
                self.assertEqual(kit(d, "export", "g.bmp", "-o", "c.png", "--crop", *extra).returncode, 0, extra)
                self.assertEqual(png_size(read(d, "c.png")), size, extra)
            self.assertEqual(kit(d, "export", "g.bmp", "-o", "c.png", "--crop=10,20,30,40").returncode, 0)
            self.assertEqual(png_size(read(d, "c.png")), (30, 40))
            # A cropped RLE keeps its cells in place.
            self.assertEqual(kit(d, "export", "g.bmp", "-o", "c.rle", "--crop").returncode, 0)
            self.assertEqual(kit(d, "pattern", "random:0:1", "-o", "empty.bmp").returncode, 0)
            r = kit(d, "export", "empty.bmp", "-o", "e.png", "--crop")
            self.assertEqual(r.returncode, 0)
            self.assertIn(b"note: nothing to crop to", r.stderr)
            self.assertEqual(png_size(read(d, "e.png")), (1, 1))
            r = kit(d, "export", "g.bmp", "-o", "c.png", "--crop=0,0,3,3")
            self.assertEqual(r.returncode, 2)
            self.assertIn(b"reaches outside the world", r.stderr)

    def test_a_cropped_animation_covers_the_gun_and_its_gliders(self):
        with temp_dir() as d:
            write(d, "gun.rle", GUN)
            r = kit(d, "run", "--rule", "B3/S23", "--pattern", "gun.rle", "--at", "10,10", "-n", "120", "--every", "10",
                    "--gif", "gun.gif", "--crop", "--scale", "2")
            self.assertEqual(r.returncode, 0, r.stderr)
            width, height = gif_size(read(d, "gun.gif"))
            # The gun is 36 x 9; by generation 120 four gliders have gone down and right.
            self.assertGreater(width, 2 * 36)
            self.assertGreater(height, 2 * 9)
            self.assertLess((width, height), (2 * 100, 2 * 100))


class RefusedTest(unittest.TestCase):
    def test_an_ending_nothing_writes_is_refused_before_the_run(self):
        with temp_dir() as d:
            harness.write_run_files(d)
            for name in ["out.xyz", "out.gif", "out.png.gz"]:
                r = kit(d, "run", "-n", "5", "-o", name)
                self.assertEqual(r.returncode, 2, name)
                self.assertIn(b"no format has that ending; -o writes .png", r.stderr)
                self.assertNotIn(b"generations=", r.stdout)
                self.assertFalse(os.path.exists(os.path.join(d, name)))
            for name in ["out", "out.bmp"]:
                self.assertEqual(kit(d, "run", "-n", "5", "-o", name).returncode, 0, name)
                self.assertEqual(len(read(d, name)), PATTERN_SKIP + 38400)


if __name__ == "__main__":
    harness.main()

"""tablife-kit census end to end: the same file for every thread count and
for shards merged in any order, refusals that write nothing, Life's objects
under their standard names, and the report."""

import os
import random
import subprocess
import unittest

import harness
from harness import kit, read, temp_dir, write

SOUPS = 400


def census(d, name, *args):
    result = kit("census", "B3/S23", *args, "-o", name, cwd=d)
    assert result.returncode == 0, result.stderr.decode()
    return read(d, name)


def section(text, name):
    """The lines of section @NAME of a census file."""
    lines = text.decode().splitlines()
    start = lines.index("@" + name) + 1
    end = next(i for i in range(start, len(lines)) if lines[i].startswith("@"))
    return lines[start:end]


class CensusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = temp_dir()
        cls.dir = cls.tmp.__enter__()
        d = cls.dir
        cls.one = census(d, "one.census", "--soups", str(SOUPS), "--jobs", "1")
        cls.eight = census(d, "eight.census", "--soups", str(SOUPS), "--jobs", "8")
        quarter = SOUPS // 4
        cls.shards = []
        for i in range(4):
            name = "shard-%d.census" % i
            census(d, name, "--soups", str(quarter), "--first", str(i * quarter), "--jobs", "2")
            cls.shards.append(name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.__exit__(None, None, None)

    def test_every_thread_count_and_every_merge_order_gives_the_same_bytes(self):
        d = self.dir
        self.assertEqual(self.one, self.eight)
        order = list(self.shards)
        for seed in range(3):
            random.Random(seed).shuffle(order)
            result = kit("census", "merge", *order, "-o", "merged.census", cwd=d)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertEqual(read(d, "merged.census"), self.one)
        # Merged in two steps.
        kit("census", "merge", self.shards[3], self.shards[0], "-o", "a.census", cwd=d, check=True)
        kit("census", "merge", self.shards[2], self.shards[1], "-o", "b.census", cwd=d, check=True)
        kit("census", "merge", "b.census", "a.census", "-o", "ab.census", cwd=d, check=True)
        self.assertEqual(read(d, "ab.census"), self.one)

    def test_overlapping_and_edited_shards_are_refused_and_nothing_is_written(self):
        d = self.dir
        census(d, "late.census", "--soups", "20", "--first", str(SOUPS // 4 - 10), "--jobs", "1")
        result = kit("census", "merge", self.shards[0], "late.census", "-o", "bad.census", cwd=d)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"overlap", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(d, "bad.census")))

        text = read(d, self.shards[1]).decode()
        name, count = section(read(d, self.shards[1]), "COUNTS")[0].split(" ")
        edited = text.replace("\n%s %s\n" % (name, count), "\n%s %d\n" % (name, int(count) + 1), 1)
        self.assertNotEqual(edited, text)
        write(d, "edited.census", edited)
        result = kit("census", "merge", self.shards[0], "edited.census", "-o", "bad.census", cwd=d)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"edited.census: line", result.stderr)
        self.assertIn(b"digest", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(d, "bad.census")))

        write(d, "cut.census", text[: len(text) // 2])
        result = kit("census", "report", "cut.census", cwd=d)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"truncated", result.stderr)

    def test_life_gives_its_objects_under_their_standard_names(self):
        counts = dict((n, int(c)) for n, c in (line.split(" ") for line in section(self.one, "COUNTS")))
        ranked = sorted(counts, key=lambda n: -counts[n])
        # Blocks and blinkers lead, as in every census of Life.
        self.assertEqual(set(ranked[:2]), {"xs4_33", "xp2_7"})
        for name in ("xs6_696", "xq4_153", "xs7_2596", "xs5_253", "xs6_356", "xs4_252", "xs8_6996"):
            self.assertIn(name, ranked[:12], name)
        text = self.one.decode()
        self.assertIn("@RULE B3/S23\n", text)
        self.assertIn("@SYMMETRY all 8 rotations and reflections\n", text)
        self.assertIn("@SEEDS 0-%d\n@SOUPS %d\n" % (SOUPS, SOUPS), text)

    def test_a_glider_soup_gives_gliders_and_nothing_that_came_back(self):
        d = self.dir
        samples = dict((line.split(" ")[0], line.split(" ")[1:]) for line in section(self.one, "SAMPLES"))
        first = samples["xq4_153"][0]
        one = census(d, "glider.census", "--soups", "1", "--first", first, "--jobs", "1")
        counts = dict(line.split(" ") for line in section(one, "COUNTS"))
        self.assertGreaterEqual(int(counts["xq4_153"]), 1)
        self.assertEqual(section(one, "PATHOLOGICAL"), [])

    def test_report_lists_objects_with_shares_and_classes_and_writes_samples(self):
        d = self.dir
        result = kit("census", "report", "one.census", cwd=d)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        rows = [line.split() for line in result.stdout.decode().splitlines()[2:]]
        self.assertIn(rows[0][1], ("xs4_33", "xp2_7"))
        self.assertEqual(rows[0][3], "100.0000%")
        by_name = dict((row[1], row) for row in rows)
        self.assertEqual(by_name["xq4_153"][4:], ["spaceship", "p4"])
        self.assertEqual(by_name["xs6_696"][4:], ["still", "life"])
        self.assertEqual(by_name["xp2_7"][4:], ["oscillator", "p2"])

        # The sample soup as RLE is the soup 'pattern soup:ID' makes.
        samples = dict((line.split(" ")[0], line.split(" ")[1:]) for line in section(self.one, "SAMPLES"))
        result = kit("census", "report", "one.census", "--sample", "xq4_153", "-o", "sample.rle", cwd=d)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        kit("pattern", "sample.rle", "-o", "from-rle.bmp", cwd=d, check=True)
        kit("pattern", "soup:tablife" + samples["xq4_153"][0], "-o", "from-id.bmp", cwd=d, check=True)
        kit("pattern", "soup:tablife:" + samples["xq4_153"][0], "-o", "from-root.bmp", cwd=d, check=True)
        self.assertEqual(read(d, "from-rle.bmp"), read(d, "from-id.bmp"))
        self.assertEqual(read(d, "from-root.bmp"), read(d, "from-id.bmp"))
        # run takes it too, in the same place.
        result = kit("run", "--rule", "B3/S23", "--pattern", "soup:tablife" + samples["xq4_153"][0], "-n", "0",
                     "-o", "from-run.bmp", cwd=d)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(read(d, "from-run.bmp")[61:], read(d, "from-id.bmp")[61:])


    def test_report_draws_the_first_objects_named_by_their_apgcodes(self):
        d = self.dir
        result = kit("census", "report", "one.census", "--png", "pictures", cwd=d)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        ranked = [line.split()[1] for line in result.stdout.decode().splitlines()[2:]]
        self.assertGreater(len(ranked), 20)
        self.assertEqual(sorted(os.listdir(os.path.join(d, "pictures"))), sorted(n + ".png" for n in ranked[:20]))
        # Each cell a square of pixels between grid lines, a blank cell's
        # margin around the object: read back from the pixels' grey levels.
        drawings = {
            "xs4_33": ["OO", "OO"],
            "xp2_7": ["O", "O", "O"],
            "xs6_696": [".O.", "O.O", "O.O", ".O."],
            "xq4_153": ["OOO", "..O", ".O."],
        }
        for name, rows in drawings.items():
            png = os.path.join(d, "pictures", name + ".png")
            size = subprocess.run([harness.CONVERT, png, "-format", "%w %h", "info:"], stdout=subprocess.PIPE,
                                  check=True).stdout.split()
            width, height = int(size[0]), int(size[1])
            grey = subprocess.run([harness.CONVERT, png, "-depth", "8", "gray:-"], stdout=subprocess.PIPE,
                                  check=True).stdout
            columns, lines = len(rows[0]) + 2, len(rows) + 2
            scale = (width - 1) // columns
            self.assertGreaterEqual(scale, 8, name)
            self.assertEqual((width, height), (columns * scale + 1, lines * scale + 1), name)
            seen = ["".join("O" if grey[(1 + y * scale + scale // 2) * width + 1 + x * scale + scale // 2] > 128
                            else "." for x in range(columns)) for y in range(lines)]
            blank = "." * columns
            self.assertEqual(seen, [blank] + ["." + row + "." for row in rows] + [blank], name)

        # A folder that cannot be made is reported.
        write(d, "a-file", "x")
        result = kit("census", "report", "one.census", "--png", "a-file/pictures", cwd=d)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"a-file/pictures", result.stderr)


if __name__ == "__main__":
    harness.main()

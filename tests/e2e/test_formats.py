"""Pattern formats as other Life software writes them, and rule names: the
built tablife-kit in temporary directories. Every format made here (Life 1.05,
Life 1.06, LifeHistory, PNG through ImageMagick, gzip) or by Golly's bgolly
(macrocell) from one RLE gives the same pattern file as that RLE."""

import functools
import gzip
import os
import random
import re
import shutil
import subprocess
import time
import unittest
import zlib

import harness
from harness import read, temp_dir, write

WIDTH, HEIGHT = 41, 29
# Golly's coordinates of the top-left cell of the soup centred on the world
# (columns 0 to 639 from -320, world rows 1 to 478 from -239): where a file
# that places its cells must put them to give the centred RLE's pattern file.
LEFT, TOP = (640 - WIDTH) // 2 - 320, (478 - HEIGHT) // 2 - 239


kit = functools.partial(harness.kit, timeout=60)


def soup():
    """A lopsided soup whose first and last rows and columns all hold live
    cells, so that its RLE box and the box of its live cells are the same."""
    rng = random.Random(12)
    cells = {(y, x) for y in range(HEIGHT) for x in range(WIDTH) if rng.random() < 0.4}
    cells |= {(0, 3), (HEIGHT - 1, WIDTH - 5), (7, 0), (20, WIDTH - 1)}
    return cells


def rle(cells, states=None):
    """RLE rows, one a line, a cell a character (the reader takes that too);
    `states` gives each cell its letter."""
    rows = []
    for y in range(HEIGHT):
        rows.append("".join(states(y, x) if states else ("o" if (y, x) in cells else "b") for x in range(WIDTH)))
    return "$\n".join(rows) + "!\n"


def life105(cells):
    """Two blocks: the top rows and the rest, placed as the RLE is centred."""
    def block(top, bottom):
        lines = ["#P %d %d" % (LEFT, TOP + top)]
        for y in range(top, bottom):
            lines.append("".join("*" if (y, x) in cells else "." for x in range(WIDTH)).rstrip("."))
        return lines
    return "\n".join(["#Life 1.05", "#D made by the test", "#N"] + block(0, 10) + block(10, HEIGHT)) + "\n"


def life106(cells):
    ordered = sorted(cells, key=lambda c: (c[1] * 7919 + c[0] * 104729) % 1009)
    return "#Life 1.06\n" + "".join("%d %d\n" % (x + LEFT, y + TOP) for y, x in ordered)


def pbm(cells):
    return "P1\n%d %d\n" % (WIDTH, HEIGHT) + "\n".join(
        " ".join("1" if (y, x) in cells else "0" for x in range(WIDTH)) for y in range(HEIGHT)) + "\n"


def bomb(expanded):
    """A gzip file of `expanded` bytes of Life 1.06 comment lines, a small
    fraction of that in size."""
    z = zlib.compressobj(9, zlib.DEFLATED, 16 + 15)
    parts = [z.compress(b"#Life 1.06\n")]
    chunk = b"#" * (1 << 20)
    for _ in range(expanded >> 20):
        parts.append(z.compress(chunk))
    parts.append(z.flush())
    return b"".join(parts)


class FormatsTest(unittest.TestCase):
    def pattern(self, d, name, stdin=None):
        r = kit("pattern", name, "-o", "out.bmp", cwd=d, input=stdin)
        self.assertEqual(r.returncode, 0, "%s: %s" % (name, r.stderr.decode()))
        return read(d, "out.bmp"), r.stderr.decode()

    @unittest.skipUnless(shutil.which("convert"), "ImageMagick's convert is not installed")
    def test_every_format_gives_the_same_pattern_file_as_the_rle(self):
        cells = soup()
        rng = random.Random(5)
        with temp_dir() as d:
            write(d, "soup.rle", "#C the source\nx = %d, y = %d, rule = B3/S23\n" % (WIDTH, HEIGHT) + rle(cells))
            expected, _ = self.pattern(d, "soup.rle")
            # Life 1.05 and 1.06 carry no extension that tells them apart.
            write(d, "soup105.lif", life105(cells))
            write(d, "soup106.lif", life106(cells))
            write(d, "history.rle", "x = %d, y = %d, rule = LifeHistory\n" % (WIDTH, HEIGHT) + rle(
                cells, lambda y, x: rng.choice("ACE" if (y, x) in cells else ".BDF")))
            write(d, "soup.pbm", pbm(cells))
            made = ["soup105.lif", "soup106.lif", "history.rle"]
            for name, options, kind in [
                    ("soup.png", [], ""),
                    ("grey16.png", ["-define", "png:color-type=0", "-define", "png:bit-depth=16"], ""),
                    ("palette.png", ["-type", "Palette"], "PNG8:"),
                    # Transparent ground, and live cells three quarters opaque black: grey
                    # over white, still darker than half.
                    ("alpha.png", ["-transparent", "white", "-channel", "A", "-evaluate", "multiply", "0.75",
                                   "+channel"], "PNG32:")]:
                subprocess.run(["convert", "soup.pbm", *options, kind + name], cwd=d, check=True, timeout=60)
                made.append(name)
            # The same RLE placed by Golly's coordinates where the other is centred.
            write(d, "placed.rle", "#CXRLE Pos=%d,%d\n" % (LEFT, TOP) + read(d, "soup.rle").decode())
            made.append("placed.rle")
            if shutil.which("bgolly"):
                subprocess.run(["bgolly", "-q", "-q", "-h", "-m", "0", "-r", "B3/S23", "-o", "soup.mc", "placed.rle"],
                               cwd=d, check=True, timeout=60, capture_output=True)
                self.assertTrue(read(d, "soup.mc").startswith(b"[M2]"))
                made.append("soup.mc")
            for name in list(made):
                write(d, name + ".gz", gzip.compress(read(d, name)))
                made.append(name + ".gz")
            # Two gzip members one after the other, as cat makes of two files.
            whole = read(d, "soup.rle")
            write(d, "two-members.gz", gzip.compress(whole[:50]) + gzip.compress(whole[50:]))
            made.append("two-members.gz")
            for name in made:
                got, err = self.pattern(d, name)
                self.assertEqual(got, expected, name)
                self.assertEqual("LifeHistory" in err, name.startswith("history"), err)
            _, err = self.pattern(d, "history.rle")
            self.assertIn("odd states", err)
            self.assertIn("tablife-kit rule 'B3/S23'", err)

            # Standard input, once: text, a picture and a compressed file.
            for name in ["soup.rle", "soup.png", "soup106.lif.gz"]:
                got, err = self.pattern(d, "-", stdin=read(d, name))
                self.assertEqual(got, expected, "standard input of " + name)
            r = kit("pattern", "-", "-o", "out.bmp", cwd=d, input=b"hello\n")
            self.assertEqual(r.returncode, 2)
            self.assertIn("standard input: not a pattern format", r.stderr.decode())

    def test_a_small_gzip_that_expands_past_the_limit_is_refused_at_once(self):
        with temp_dir() as d:
            data = bomb(1 << 30)
            self.assertLess(len(data), 2 << 20)
            write(d, "bomb.lif.gz", data)
            write(d, "out.bmp", "kept")
            for stdin, name in [(None, "bomb.lif.gz"), (data, "-")]:
                start = time.monotonic()
                r = kit("pattern", name, "-o", "out.bmp", cwd=d, input=stdin)
                elapsed = time.monotonic() - start
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("decompresses to more than 4194304 bytes", r.stderr.decode())
                # Inflating the whole gigabyte takes seconds; the limit, a few milliseconds.
                self.assertLess(elapsed, 5, "the whole file was decompressed")
            self.assertEqual(read(d, "out.bmp"), b"kept")

    def test_a_macrocell_that_loops_points_forward_or_nests_too_deep_is_a_clear_error(self):
        deep = "[M2]\n*$\n" + "".join("%d %d 0 0 0\n" % (level, level - 3) for level in range(4, 13))
        far = "[M2]\n*$\n4 1 0 0 0\n" + "".join("%d %d 0 0 %d\n" % (k, k - 3, k - 3) for k in range(5, 12))
        cases = [
            ("forward.mc", "[M2]\n*$\n4 1 0 0 3\n*$\n", "line 3: node 2 points forward to node 3"),
            ("self.mc", "[M2]\n*$\n4 1 0 2 0\n", "line 3: node 2 is its own child: a loop"),
            ("cycle.mc", "[M2] (golly 3.3)\n4 0 0 0 2\n4 1 0 0 0\n", "line 2: node 1 points forward to node 2"),
            ("deep.mc", deep, "line 11: a node of level 12 nests deeper than the world"),
            ("far.mc", far, "cells, more than the 640 x 480 screen"),
            ("level.mc", "[M2]\n*$\n5 1 0 0 0\n", "node 1 is of level 3, but a level-5 node's children are of level 4"),
        ]
        with temp_dir() as d:
            write(d, "out.bmp", "kept")
            for name, text, message in cases:
                write(d, name, text)
                r = kit("pattern", name, "-o", "out.bmp", cwd=d)
                self.assertEqual(r.returncode, 2, name)
                self.assertIn(name + ": ", r.stderr.decode())
                self.assertIn(message, r.stderr.decode())
            self.assertEqual(read(d, "out.bmp"), b"kept")


class RuleNamesTest(unittest.TestCase):
    def table(self, d, rule):
        r = kit("rule", rule, cwd=d)
        self.assertEqual(r.returncode, 0, "%s: %s" % (rule, r.stderr.decode()))
        return r.stdout

    def test_names_make_the_table_of_their_rule_string(self):
        with temp_dir() as d:
            for names, rule in [(["Life", "conway's life", "LIFE:T640,478+1"], "B3/S23"),
                                (["HighLife", "high_life"], "B36/S23"),
                                (["Day & Night", "DayAndNight", "day_and_night"], "B3678/S34678"),
                                (["Life without Death"], "B3/S012345678"), (["2x2"], "B36/S125"),
                                (["34 Life", "3-4 Life"], "B34/S34"), (["Seeds"], "B2/S"),
                                (["Move", "Morley"], "B368/S245"), (["Walled cities"], "B45678/S2345")]:
                expected = self.table(d, rule)
                for name in names:
                    self.assertEqual(self.table(d, name), expected, name)

    def test_rules_the_world_cannot_run_say_why_and_any_hint_works(self):
        cases = [
            ("B2/S/V", "von Neumann"), ("B2/S1V", "von Neumann"), ("B2/S34H", "hexagonal"),
            ("B2/S/3", "Generations rule of 3 states"), ("B2/S/C3", "Generations rule of 3 states"),
            ("23/3/2", "the rule without its state count: 23/3"),
            ("R2,C0,M1,S34..58,B34..45,NM", "Larger than Life"), ("W110", "one-dimensional"),
            ("B3/S23:T100,100", "a torus of another size"), ("B3/S23:P640,478", "a plane with edges"),
            ("Life:K640,478", "a Klein bottle"), ("B3/S23:C100,100", "a cross-surface"), ("B3/S23:S100", "a sphere"),
            ("LifeHistory", "use B3/S23"), ("WireWorld", "no rule of that name"),
        ]
        with temp_dir() as d:
            for rule, reason in cases:
                r = kit("rule", rule, "-o", "life.txt", cwd=d)
                err = r.stderr.decode()
                self.assertEqual((r.returncode, r.stdout), (2, b""), rule)
                self.assertIn(reason, err, rule)
                if rule != "WireWorld":
                    self.assertIn("cannot run on this world", err, rule)
                hint = re.search(r"(?:state count|use): (\S+)$", err.strip())
                if hint:
                    self.table(d, hint.group(1))
            self.assertEqual(os.listdir(d), [])

    def test_the_note_after_an_rle_suggests_only_a_command_that_works(self):
        with temp_dir() as d:
            for rule, runs in [("HighLife", True), ("B36/S23:T640,478+1", True), ("B3/S23/3", False),
                               ("B2/S/V", False), ("B3/S23:T100,100", False)]:
                write(d, "p.rle", "x = 3, y = 1, rule = %s\n3o!\n" % rule)
                r = kit("pattern", "p.rle", "-o", "1.bmp", cwd=d)
                err = r.stderr.decode()
                self.assertEqual(r.returncode, 0, err)
                command = re.search(r"tablife-kit rule '([^']*)' -o life.txt", err)
                self.assertEqual(bool(command), runs, err)
                if command:
                    self.assertEqual(command.group(1), rule)
                    self.table(d, command.group(1))
                else:
                    self.assertIn("cannot run on this world", err)


if __name__ == "__main__":
    harness.main()

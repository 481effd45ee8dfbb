"""Rule tables and patterns that travel between tablife-kit and Golly: what
'identify' says a table is, and the kit's RLE run by bgolly with no options
of its own, against the kit's own run."""

import functools
import os
import random
import re
import shutil
import subprocess
import unittest

import harness
from harness import PATTERN_SKIP, plane_with, read, rle_body_cells, temp_dir

WORLD_COLUMNS, WORLD_ROWS = 640, 478
GLIDER = [(0, 1), (1, 2), (2, 0), (2, 1), (2, 2)]  # (row, column), moving down and right


kit = functools.partial(harness.kit, timeout=300)


def path(d, name):
    return os.path.join(d, name)


def fields(line):
    return dict(field.split("=", 1) for field in line.split())


def identify(d, table):
    r = kit("identify", table, cwd=d)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.decode().splitlines()
    assert len(lines) == 2, lines
    return fields(lines[0]), lines[1]


def random_map(seed):
    """A MAP rule with no symmetry at all and no birth from nothing."""
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    rng = random.Random(seed)
    bits = [rng.random() < 0.3 for _ in range(512)] + [False] * 4
    bits[0] = False
    return "MAP" + "".join(alphabet[int("".join("01"[b] for b in bits[i:i + 6]), 2)] for i in range(0, 516, 6))


def table_text(entries):
    return "".join("%d\r\n" % (2 * e) for e in entries)


def table_entries(d, name):
    return [int(v) // 2 for v in read(d, name).split()]


def world_cells(pattern):
    """(row, column) of the live cells of world rows 1 to 478 of a pattern file."""
    plane = pattern[PATTERN_SKIP:]
    return {(i // 80, (i % 80) * 8 + b) for i, byte in enumerate(plane) if byte
            for b in range(8) if byte & (0x80 >> b) and 1 <= i // 80 <= WORLD_ROWS}


def parse_rle(text):
    """The header's fields and the live cells (row, column) from the top left
    of the box the header gives."""
    lines = [l.strip() for l in text.splitlines() if l.strip() and not l.startswith("#")]
    # The rule may hold a comma of its own (":T640,478+1").
    size = re.match(r"x\s*=\s*(\d+)\s*,\s*y\s*=\s*(\d+)\s*(?:,\s*rule\s*=\s*(\S+))?", lines[0])
    header = {"x": size.group(1), "y": size.group(2), "rule": size.group(3)}
    return header, rle_body_cells(lines[1:])


def bgolly(d, start, generations):
    """bgolly's world after `generations`, run from the RLE alone."""
    subprocess.run(["bgolly", "-q", "-q", "-m", str(generations), "-o", path(d, "golly.rle"), path(d, start)],
                   cwd=d, capture_output=True, check=True, timeout=300)
    return parse_rle(read(d, "golly.rle").decode())


class IdentifyTest(unittest.TestCase):
    def test_a_table_made_from_a_rule_names_a_rule_that_makes_it_again(self):
        with temp_dir() as d:
            kit("pattern", "random:0.3:1", "-o", "1.bmp", cwd=d)
            for given, expected in [("B3/S23", "B3/S23"), ("23/36", "B36/S23"), ("b2ceikn/s", "B2-a/S"),
                                    ("B3-cnqy/S23-a4i", "B3-cnqy/S23-a4i"), ("B2e3ai/S1c23k4-a", None),
                                    ("B0/S8", "B0/S8"), (random_map(5), None)]:
                self.assertEqual(kit("rule", given, "-o", "t.txt", cwd=d).returncode, 0, given)
                line, words = identify(d, "t.txt")
                self.assertEqual(line["table"], "3x3", given)
                if expected:
                    self.assertEqual(line["rule"], expected)
                if given.startswith("MAP"):
                    self.assertTrue(line["rule"].startswith("MAP"), line)
                self.assertIn(line["rule"], words)
                r = kit("rule", line["rule"], "-o", "back.txt", cwd=d)
                self.assertEqual(r.returncode, 0, line)
                self.assertEqual(read(d, "back.txt"), read(d, "t.txt"), f"{given} -> {line['rule']}")
                # The kernel is the one 'run' picks for the table.
                r = kit("run", "--rule", "t.txt", "-n", "0", cwd=d)
                self.assertEqual(fields(r.stdout.decode())["kernel"], line["kernel"], given)
                self.assertEqual(line["entry0"], "7" if given == "B0/S8" else "0", given)

    def test_a_table_no_rule_gives_is_described(self):
        with temp_dir() as d:
            kit("rule", "B3/S23", "-o", "life.txt", cwd=d)
            kit("rule", "B36/S23", "-o", "high.txt", cwd=d)
            life, high = table_entries(d, "life.txt"), table_entries(d, "high.txt")
            # The left column under HighLife, the others under Life.
            per_column = [(h & 4) | (l & 3) for l, h in zip(life, high)]
            # Only the right column's cell sees the window's leftmost column.
            beyond = list(life)
            beyond[0b10000] ^= 1  # the top left cell alone, which only columns 1 and 2 see
            above7 = list(life)
            above7[1] |= 0x40
            cases = [("per-column", per_column, {"rule": "none", "table": "per-column"}, "left B36/S23"),
                     ("beyond", beyond, {"rule": "none", "table": "3x5"}, "window column 3 reads"),
                     ("above7", above7, {"rule": "none", "table": "3x3", "above7": "1"}, "1 entry is above 7")]
            for name, entries, expected, words in cases:
                with open(path(d, name), "w", newline="") as f:
                    f.write(table_text(entries))
                line, said = identify(d, name)
                self.assertEqual({k: line[k] for k in expected}, expected, name)
                self.assertIn(words, said, name)

    def test_a_failed_load_ends_as_the_program_ends(self):
        with temp_dir() as d:
            with open(path(d, "bad.txt"), "w") as f:
                f.write("2\r\nseven\r\n")
            for table in ["missing.txt", "bad.txt"]:
                ours = kit("identify", table, cwd=d)
                run = kit("run", "--rule", table, "-n", "1", cwd=d)
                self.assertNotEqual(ours.returncode, 0, table)
                self.assertEqual((ours.returncode, ours.stdout), (run.returncode, run.stdout), table)
                self.assertIn(b"Runtime error", ours.stdout, table)


@unittest.skipUnless(shutil.which("bgolly"), "Golly's bgolly is not installed")
class GollyTest(unittest.TestCase):
    def export_start(self, d, *extra):
        r = kit("export", "1.bmp", "-o", "start.rle", *extra, cwd=d)
        self.assertEqual(r.returncode, 0, r.stderr)
        return read(d, "start.rle").decode()

    def test_a_soup_in_the_kits_rle_runs_in_golly_as_it_runs_here(self):
        with temp_dir() as d:
            for rule, seed, generations in [("B3/S23", 3, 60), ("B2-a/S12", 4, 12), (random_map(9), 5, 12)]:
                kit("rule", rule, "-o", "life.txt", cwd=d)
                kit("pattern", "random:0.35:%d" % seed, "-o", "1.bmp", cwd=d)
                rle = self.export_start(d)
                lines = rle.splitlines()
                self.assertIn("#CXRLE Pos=-320,-239", lines, rule)
                self.assertIn("x = 640, y = 478, rule = %s:T640,478+1" % rule, lines, rule)
                self.assertEqual([l for l in lines if len(l) > 70 and not l.startswith("x = ")], [], rule)

                r = kit("run", "-n", str(generations), "-o", "out.bmp", cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                ours = world_cells(read(d, "out.bmp"))
                header, theirs = bgolly(d, "start.rle", generations)
                # The live cells still span the grid: Golly's box is the grid.
                self.assertEqual((header["x"], header["y"]), ("640", "478"), rule)
                self.assertGreater(len(ours), 5000, rule)
                self.assertEqual({(row + 1, column) for row, column in theirs}, ours, rule)

    def test_a_glider_crosses_the_twisted_seam_in_golly_as_it_does_here(self):
        with temp_dir() as d:
            kit("rule", "B3/S23", "-o", "life.txt", cwd=d)
            # A block in the top left corner of the world, which also starts
            # Golly's box there; the glider leaves on the right at row 200.
            block = {(1, 0), (1, 1), (2, 0), (2, 1)}
            with open(path(d, "1.bmp"), "wb") as f:
                f.write(bytes(PATTERN_SKIP) + plane_with(block | {(200 + r, 630 + c) for r, c in GLIDER}))
            self.export_start(d)
            kit("run", "-n", "60", "-o", "out.bmp", cwd=d)
            ours = world_cells(read(d, "out.bmp"))
            # 15 cells on, it is back on the left one row lower.
            self.assertEqual(ours, block | {(215 + 1 + r, 645 - 640 + c) for r, c in GLIDER})
            _, theirs = bgolly(d, "start.rle", 60)
            self.assertEqual({(row + 1, column) for row, column in theirs}, ours)

    def test_with_no_rule_golly_can_run_the_rle_says_why(self):
        with temp_dir() as d:
            kit("pattern", "random:0.2:1", "-o", "1.bmp", cwd=d)
            kit("rule", "B3/S23", "-o", "other.txt", cwd=d)
            kit("rule", "B0/S8", "-o", "b0.txt", cwd=d)
            with open(path(d, "columns.txt"), "w", newline="") as f:
                f.write(table_text([e & 3 for e in table_entries(d, "other.txt")]))
            for extra, position, comment in [([], "-239", "no rule table was given"),
                                             (["--rule", "b0.txt"], "-239", "entry 0 is 7"),
                                             (["--rule", "columns.txt"], "-239", "a 3 x 3 rule of its own"),
                                             (["--rule", "other.txt", "--all-rows"], "-240", "halo rows")]:
                rle = self.export_start(d, *extra)
                lines = rle.splitlines()
                header = next(l for l in lines if l.startswith("x = "))
                self.assertEqual(header, "x = 640, y = %d" % (480 if "--all-rows" in extra else 478), extra)
                self.assertIn("#CXRLE Pos=-320," + position, lines, extra)
                self.assertIn(comment, " ".join(l[3:] for l in lines if l.startswith("#C ")), extra)
                self.assertEqual([l for l in lines if len(l) > 70], [], extra)
            # A table that is named but fails to load ends as 'run' ends.
            r = kit("export", "1.bmp", "-o", "x.rle", "--rule", "missing.txt", cwd=d)
            self.assertIn(b"Runtime error 002", r.stdout)
            self.assertNotEqual(r.returncode, 0)
            self.assertFalse(os.path.exists(path(d, "x.rle")))
            self.assertEqual(kit("export", "1.bmp", "-o", "x.png", "--rule", "other.txt", cwd=d).returncode, 2)


if __name__ == "__main__":
    harness.parse_args()
    if not harness.ARGS.kit:
        raise SystemExit("no --kit binary given")
    unittest.main(verbosity=2)

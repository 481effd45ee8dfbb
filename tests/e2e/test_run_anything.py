"""tablife-kit run and export from any pattern and rule to any picture: a
rule string or a table, a pattern in any format the kit reads (placed with
--at), an RLE's own rule, and the output format by the name's ending."""

import os
import re
import unittest

import harness
from harness import PATTERN_SKIP, kit, life_table_text, read, temp_dir, write

GUN = os.path.join("patterns", "gosper-glider-gun.rle")
# A HighLife replicator: under B36/S23 it copies itself, under Life it does not.
REPLICATOR = "x = 5, y = 5, rule = B36/S23\n2b3o$bo2bo$o3bo$o2bob$3o!\n"


def without_comments(data):
    if data.startswith(b"\x89PNG") or data.startswith(b"P4"):
        return data
    return b"\n".join(line for line in data.split(b"\n") if not line.startswith((b"#", b"!")))


def field(line, name):
    return re.search(rb"\b" + name.encode() + rb"=(\S+)", line).group(1).decode()


class RunFromAnythingTest(unittest.TestCase):
    def ok(self, r):
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return r

    def test_an_imported_pattern_runs_as_its_pattern_file_does(self):
        with temp_dir() as d:
            gun = os.path.join(os.path.abspath(harness.ARGS.source), GUN)
            write(d, "life.txt", life_table_text())
            self.ok(kit("pattern", gun, "--at", "10,20", "-o", "gun.bmp", cwd=d))
            self.ok(kit("export", "gun.bmp", "-o", "gun.cells", cwd=d))
            want = self.ok(kit("run", "-n", "60", "--pattern", "gun.bmp", "-o", "want.bmp", cwd=d))
            # The RLE placed as pattern placed it; the whole world's .cells
            # fills the world rows, centred.
            for source in [[gun, "--at", "10,20"], ["gun.cells"]]:
                r = self.ok(kit("run", "-n", "60", "--pattern", *source, "-o", "got.bmp", cwd=d))
                self.assertEqual(read(d, "got.bmp"), read(d, "want.bmp"), source)
                self.assertEqual(field(r.stdout, "population"), field(want.stdout, "population"))

    def test_a_random_soup_runs_as_the_pattern_file_made_from_it(self):
        with temp_dir() as d:
            write(d, "life.txt", life_table_text())
            self.ok(kit("pattern", "random:0.4:9", "-o", "soup.bmp", cwd=d))
            want = self.ok(kit("run", "-n", "25", "--pattern", "soup.bmp", "-o", "want.bmp", cwd=d))
            got = self.ok(kit("run", "-n", "25", "--pattern", "random:0.4:9", "-o", "got.bmp", cwd=d))
            self.assertEqual(read(d, "got.bmp"), read(d, "want.bmp"))
            self.assertEqual(field(got.stdout, "population"), field(want.stdout, "population"))
            # Without a seed, the one it drew is told, and makes the same soup.
            first = self.ok(kit("run", "-n", "25", "--pattern", "random:0.4", "-o", "first.bmp", cwd=d))
            again = re.search(rb"(random:0\.4:\d+) makes it again", first.stderr).group(1).decode()
            self.ok(kit("run", "-n", "25", "--pattern", again, "-o", "again.bmp", cwd=d))
            self.assertEqual(read(d, "again.bmp"), read(d, "first.bmp"))

    def test_a_rule_string_makes_the_table_the_rule_subcommand_writes(self):
        with temp_dir() as d:
            self.ok(kit("pattern", "random:0.4:3", "-o", "1.bmp", cwd=d))
            self.ok(kit("rule", "B2-a/S12", "-o", "hensel.txt", cwd=d))
            self.ok(kit("run", "-n", "30", "--rule", "hensel.txt", "-o", "file.bmp", cwd=d))
            self.ok(kit("run", "-n", "30", "--rule", "B2-a/S12", "-o", "string.bmp", cwd=d))
            self.assertEqual(read(d, "file.bmp"), read(d, "string.bmp"))

    def test_an_rle_runs_under_its_own_rule_unless_told_otherwise(self):
        with temp_dir() as d:
            write(d, "rep.rle", REPLICATOR)
            write(d, "life.txt", life_table_text())
            self.ok(kit("rule", "B36/S23", "-o", "highlife.txt", cwd=d))
            own = self.ok(kit("run", "-n", "48", "--pattern", "rep.rle", "-o", "own.bmp", cwd=d))
            self.assertEqual(field(own.stdout, "rule"), "B36/S23")
            table = self.ok(kit("run", "-n", "48", "--pattern", "rep.rle", "--rule", "highlife.txt", "-o", "table.bmp",
                                cwd=d))
            self.assertEqual(read(d, "own.bmp"), read(d, "table.bmp"))
            self.assertNotIn(b"rule=", table.stdout)
            life = self.ok(kit("run", "-n", "48", "--pattern", "rep.rle", "--rule", "life.txt", "-o", "life.bmp", cwd=d))
            self.assertNotEqual(read(d, "life.bmp"), read(d, "own.bmp"))
            self.assertNotIn(b"rule=", life.stdout)

    def test_the_output_format_follows_the_name(self):
        with temp_dir() as d:
            write(d, "life.txt", life_table_text())
            self.ok(kit("pattern", "random:0.3:5", "-o", "1.bmp", cwd=d))
            self.ok(kit("run", "-n", "20", "-o", "world.bmp", cwd=d))
            for name, magic in [("w.png", b"\x89PNG"), ("w.pbm", b"P4\n"), ("w.rle", b"#CXRLE Pos=-320,-239"),
                                ("w.cells", b"! ")]:
                self.ok(kit("run", "-n", "20", "-o", name, cwd=d))
                self.assertTrue(read(d, name).startswith(magic), name)
                # Each holds the world export writes of the same generation,
                # comments aside.
                self.ok(kit("export", "world.bmp", "-o", "want" + name[1:], cwd=d))
                self.assertEqual(without_comments(read(d, name)), without_comments(read(d, "want" + name[1:])), name)
            self.assertIn(b"rule = B3/S23:T640,478+1", read(d, "w.rle"))
            self.ok(kit("pattern", "w.rle", "--at", "0,1", "-o", "back.bmp", cwd=d))
            self.assertEqual(read(d, "back.bmp")[PATTERN_SKIP + 80:-80], read(d, "world.bmp")[PATTERN_SKIP + 80:-80])

    def test_what_cannot_run_says_why_and_writes_nothing(self):
        with temp_dir() as d:
            write(d, "gen.rle", "x = 3, y = 3, rule = 23/3/3\nb2o$2o$bo!\n")
            # A broken PNG and a broken gzip file as large as a pattern file and
            # named as none: their first bytes say what they were meant to be,
            # so they are refused, not read raw as a world of junk.
            self.ok(kit("export", os.path.join(os.path.abspath(harness.ARGS.source), GUN), "-o", "gun.png", cwd=d))
            picture = bytearray(read(d, "gun.png"))
            picture[-40:-20] = b"x" * 20  # inside the image data
            write(d, "picture", bytes(picture) + bytes(40000))
            write(d, "archive", b"\x1f\x8b\x08\x00" + b"\xff" * 40000)
            cases = [(["--rule", "nothere.txt"], "nothere.txt: no such file"),
                     (["--pattern", "gen.rle"], "gen.rle names rule 23/3/3, which this world cannot run"),
                     (["--at", "3,4"], "--at places a pattern that is imported"),
                     (["--pattern", "random:0.4:1", "--at", "3,4"], "--at has no meaning for a random soup"),
                     (["--pattern", "random:1.5"], "'random:1.5': the density"),
                     (["--pattern", "picture"], "picture: the PNG's pixels cannot be read"),
                     (["--pattern", "archive"], "archive: corrupt gzip data")]
            for extra, message in cases:
                r = kit("run", "-n", "3", "-o", "out.bmp", *extra, cwd=d)
                self.assertEqual(r.returncode, 2, extra)
                self.assertIn(message, r.stderr.decode())
                self.assertFalse(os.path.exists(os.path.join(d, "out.bmp")))


if __name__ == "__main__":
    harness.main()

"""Files that say where their cells are keep that place between tablife-kit
and Golly: the kit's RLE through bgolly's macrocell and back, #CXRLE Pos,
--pos, Life 1.05 with a bare #P and MCell, each against bgolly's own reading
(written as macrocell, whose tree bgolly places exactly)."""

import functools
import os
import shutil
import subprocess
import unittest

import harness
from harness import PATTERN_SKIP, plane_with, read, temp_dir, write

WORLD_COLUMNS, FIRST_ROW, LAST_ROW = 640, 1, 478
GLIDER = [(0, 1), (1, 2), (2, 0), (2, 1), (2, 2)]  # (row, column) in its 3 x 3 box

kit = functools.partial(harness.kit, timeout=300)


def world_cells(pattern):
    """(screen row, column) of the live cells of a pattern file."""
    plane = pattern[PATTERN_SKIP:]
    return {(i // 80, (i % 80) * 8 + b) for i, byte in enumerate(plane) if byte
            for b in range(8) if byte & (0x80 >> b)}


def bgolly_mc(d, source, out, generations=0):
    """bgolly's macrocell of `source` after `generations`, with no options
    but the algorithm that writes macrocell."""
    subprocess.run(["bgolly", "-q", "-q", "-a", "HashLife", "-m", str(generations), "-o", out, source],
                   cwd=d, check=True, capture_output=True, timeout=300)
    assert read(d, out).startswith(b"[M2]"), read(d, out)[:100]


def pattern(d, name, *options):
    r = kit("pattern", name, "-o", "out.bmp", *options, cwd=d)
    assert r.returncode == 0, r.stderr.decode()
    return read(d, "out.bmp"), r.stderr.decode()


# A sparse world off centre: the four corners of the world rows, a glider and
# a block far from the middle, lone cells.
SPARSE = {(FIRST_ROW, 0), (FIRST_ROW, 639), (LAST_ROW, 0), (LAST_ROW, 639), (17, 3), (400, 611), (300, 77)}
SPARSE |= {(30 + r, 500 + c) for r, c in GLIDER} | {(450 + r, 20 + c) for r in (0, 1) for c in (0, 1)}


@unittest.skipUnless(shutil.which("bgolly"), "Golly's bgolly is not installed")
class GollyPlacesTest(unittest.TestCase):
    def test_the_kits_rle_through_golly_macrocell_comes_back_in_place(self):
        with temp_dir() as d:
            # Conway's Life in life.txt: the RLE names it on this world's torus.
            harness.write_run_files(d)
            write(d, "start.bmp", bytes(PATTERN_SKIP) + bytes(plane_with(SPARSE)))
            r = kit("export", "start.bmp", "-o", "start.rle", cwd=d)
            self.assertIn(b"rule = B3/S23:T640,478+1", read(d, "start.rle"))
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            bgolly_mc(d, "start.rle", "start.mc")
            back, err = pattern(d, "start.mc")
            self.assertEqual(world_cells(back), SPARSE)
            self.assertNotIn("centred", err)
            # Run on: Golly's world 40 generations on, in the kit's place, is the
            # kit's own run, from the macrocell as from the pattern file.
            bgolly_mc(d, "start.rle", "later.mc", 40)
            golly, _ = pattern(d, "later.mc")
            for start in ("start.bmp", "start.mc"):
                r = kit("run", "--pattern", start, "-n", "40", "-o", "kit.bmp", cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                world_rows = {cell for cell in world_cells(read(d, "kit.bmp")) if FIRST_ROW <= cell[0] <= LAST_ROW}
                self.assertEqual(world_rows, world_cells(golly), start)

    def test_pos_places_the_top_left_cell_in_golly_coordinates(self):
        with temp_dir() as d:
            write(d, "g.rle", "#CXRLE Pos=10,-5\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n")
            got, _ = pattern(d, "g.rle")
            self.assertEqual(world_cells(got), {(235 + r, 330 + c) for r, c in GLIDER})
            # Golly puts it there too.
            bgolly_mc(d, "g.rle", "g.mc")
            self.assertEqual(pattern(d, "g.mc")[0], got)
            # --pos -320,-239 is Pos=-320,-239 is --at 0,1; for run as for pattern.
            write(d, "corner.rle", "#CXRLE Pos=-320,-239\nx = 3, y = 3\nbo$2bo$3o!\n")
            write(d, "plain.rle", "x = 3, y = 3\nbo$2bo$3o!\n")
            by_file, _ = pattern(d, "corner.rle")
            self.assertEqual(world_cells(by_file), {(1 + r, c) for r, c in GLIDER})
            self.assertEqual(pattern(d, "plain.rle", "--pos", "-320,-239")[0], by_file)
            self.assertEqual(pattern(d, "plain.rle", "--at", "0,1")[0], by_file)
            harness.write_run_files(d)
            r = kit("run", "--pattern", "plain.rle", "--pos", "-320,-239", "-n", "1", "-o", "run.bmp", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            r = kit("run", "--pattern", "corner.rle", "-n", "1", "-o", "file.bmp", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            self.assertEqual(read(d, "run.bmp"), read(d, "file.bmp"))
            # A placement asked for wins over the file's.
            moved, _ = pattern(d, "corner.rle", "--pos", "0,0")
            self.assertEqual(world_cells(moved), {(240 + r, 320 + c) for r, c in GLIDER})

    def test_pos_and_at_exclude_each_other_and_pos_is_checked(self):
        with temp_dir() as d:
            write(d, "plain.rle", "x = 3, y = 3\nbo$2bo$3o!\n")
            harness.write_run_files(d)
            for args, message in [
                    (["pattern", "plain.rle", "-o", "x.bmp", "--at", "0,1", "--pos", "0,0"], "--at and --pos both"),
                    (["run", "--pattern", "plain.rle", "-n", "1", "--at", "0,1", "--pos", "0,0"], "--at and --pos"),
                    (["pattern", "plain.rle", "-o", "x.bmp", "--pos", "320,0"],
                     "--pos x 320 lies outside Golly's columns -320 to 319"),
                    (["pattern", "plain.rle", "-o", "x.bmp", "--pos", "0,-240"],
                     "--pos y -240 lies outside Golly's rows -239 to 238 (--allow-halo opens"),
                    (["pattern", "plain.rle", "-o", "x.bmp", "--pos", "318,0"], "(Golly's coordinates, --pos)"),
                    (["pattern", "random:0.5:1", "-o", "x.bmp", "--pos", "0,0"], "--pos has no meaning"),
                    (["run", "--pattern", "random:0.5:1", "-n", "1", "--pos", "0,0"], "--pos has no meaning"),
                    (["view", "--pattern", "plain.rle", "--pos", "1"], "--pos wants X,Y")]:
                r = kit(*args, cwd=d)
                self.assertEqual(r.returncode, 2, args)
                self.assertIn(message, r.stderr.decode(), args)
                self.assertFalse(os.path.exists(os.path.join(d, "x.bmp")), args)
            # The halo rows, with --allow-halo, lie one above and one below.
            got, _ = pattern(d, "plain.rle", "--pos", "-320,-240", "--allow-halo")
            self.assertEqual(world_cells(got), {(r, c) for r, c in GLIDER})

    def test_a_file_placed_outside_the_grid_is_centred_with_a_note(self):
        with temp_dir() as d:
            write(d, "far.lif", "#Life 1.06\n1000 1000\n1001 1000\n")
            write(d, "near.lif", "#Life 1.06\n0 0\n1 0\n")
            write(d, "unplaced.rle", "x = 2, y = 1\n2o!\n")
            got, err = pattern(d, "far.lif")
            self.assertEqual(got, pattern(d, "unplaced.rle")[0])
            self.assertIn("note: far.lif: its cells lie at 1000,1000 to 1001,1000 in Golly's coordinates, outside", err)
            self.assertNotEqual(got, pattern(d, "near.lif")[0])
            harness.write_run_files(d)
            r = kit("run", "--pattern", "far.lif", "-n", "1", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            self.assertIn("note: far.lif: its cells lie at", r.stderr.decode())
            r = kit("export", "far.lif", "-o", "far.rle", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            self.assertIn("note: far.lif: its cells lie at", r.stderr.decode())

    def test_life_105_with_a_bare_p_and_mcell_read_as_golly_reads_them(self):
        with temp_dir() as d:
            files = {
                "bare.lif": "#Life 1.05\n#D no place\n#N\n#P\n.*\n..*\n***\n",
                "two.lif": "#Life 1.05\n#P -30 12\n.*\n#P\n..*\n***\n#P 100 -200\n**\n**\n",
                "glider.mcl": "#MCell 4.20\n#GAME Life\n#RULE 23/3\n#D a glider\n#L .A$2.A$3A$\n",
                "board.mcl": "#MCell 4.20\n#GAME Life\n#RULE 23/3\n#BOARD 100x80\n#WRAP 1\n#L $$5.A$6.A\n"
                             "#L $4.3A$12$20.3A$\n",
                "world.mcl": "#MCell 4.20\n#GAME Life\n#BOARD 640x478\n#WRAP 1\n#L 3$10.A$11.A$9.3A$\n",
            }
            for name, text in files.items():
                write(d, name, text)
                bgolly_mc(d, name, name + ".mc")
                got, err = pattern(d, name)
                self.assertTrue(world_cells(got), name)
                self.assertEqual(got, pattern(d, name + ".mc")[0], name)
                self.assertNotIn("centred", err, name)
            got, _ = pattern(d, "bare.lif")
            self.assertEqual(world_cells(got), {(240 + r, 320 + c) for r, c in GLIDER})
            # A multi-state game is refused for what it is.
            write(d, "gen.mcl", "#MCell 4.20\n#GAME Generations\n#RULE 345/2/4\n#L .AB\n")
            r = kit("pattern", "gen.mcl", "-o", "x.bmp", cwd=d)
            self.assertEqual(r.returncode, 2)
            self.assertIn("has more than two states", r.stderr.decode())

    def test_no_rule_note_when_life_txt_already_holds_that_rule(self):
        with temp_dir() as d:
            write(d, "g.rle", "x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n")
            _, err = pattern(d, "g.rle")
            self.assertIn("names rule B3/S23; a pattern file holds no rule", err)
            harness.write_run_files(d)  # Conway's Life
            _, err = pattern(d, "g.rle")
            self.assertNotIn("names rule", err)
            r = kit("rule", "B36/S23", "-o", "life.txt", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            _, err = pattern(d, "g.rle")
            self.assertIn("names rule B3/S23", err)


if __name__ == "__main__":
    harness.parse_args()
    if not harness.ARGS.kit:
        raise SystemExit("no --kit binary given")
    unittest.main(verbosity=2)

"""The companion tool as a user meets it: the built tablife-kit in temporary
directories, its files checked against tables and pictures made here or by
other software (netpbm, Golly's bgolly)."""

import os
import re
import shutil
import struct
import subprocess
import unittest
import zlib

import harness
from harness import PATTERN_SKIP, PLANE_BYTES, kit, life_table_text, plane_with, read, rle_body_cells, temp_dir, write

GLIDER_RLE = "#N Glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n"
# The glider's cells, (row, column) from its top-left corner.
GLIDER = [(0, 1), (1, 2), (2, 0), (2, 1), (2, 2)]


def pattern_file(cells):
    return bytes(PATTERN_SKIP) + bytes(plane_with(cells))


def live_cells(plane):
    """(row, column) of every set bit of 480 x 80 bytes."""
    return {(i // 80, (i % 80) * 8 + b) for i, byte in enumerate(plane) if byte for b in range(8) if byte & (0x80 >> b)}


def decode_png_grey1(data):
    """Rows of 0/1 pixels of a 1-bit greyscale PNG, written here from the PNG
    format itself."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (1, 0, 0), header
    raw = zlib.decompress(idat)
    stride = (width + 7) // 8
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 1] if i else 0
            b, c = prev[i], (prev[i - 1] if i else 0)
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([(line[x // 8] >> (7 - x % 8)) & 1 for x in range(width)])
        prev = line
    return rows


def rle_cells(text):
    """Live cells of an RLE body, moved so that the box around them starts at
    0,0 (Golly writes the box of the live cells only)."""
    lines = [l for l in text.splitlines() if not l.startswith("#")]
    cells = rle_body_cells(lines[1:])
    if not cells:
        return cells
    top, left = min(r for r, _ in cells), min(c for _, c in cells)
    return {(r - top, c - left) for r, c in cells}


class RuleTest(unittest.TestCase):
    def test_tables_match_a_table_computed_here_on_stdout_and_in_a_file(self):
        with temp_dir() as d:
            for rule, birth, survive in [("B3/S23", (3,), (2, 3)), ("b36/s23", (3, 6), (2, 3)),
                                         ("125/36", (3, 6), (1, 2, 5)), ("B/S", (), ())]:
                expected = life_table_text(birth, survive).encode()
                r = kit("rule", rule, "-o", "life.txt", cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(read(d, "life.txt"), expected, rule)
                r = kit("rule", rule, cwd=d)
                self.assertEqual(r.stdout, expected, rule)

    def test_an_invalid_rule_is_status_2_naming_the_character_and_writes_nothing(self):
        with temp_dir() as d:
            write(d, "life.txt", "kept\r\n")
            for rule, message in [("B3/S29", "'9' at position 6"), ("B3/S23/2", "a second '/'"),
                                  ("B2x/S", "'x' at position 3"), ("3", "no 'B', 'S' or '/'"),
                                  ("MAPABC", "base64 characters")]:
                r = kit("rule", rule, "-o", "life.txt", cwd=d)
                self.assertEqual(r.returncode, 2, rule)
                self.assertIn(message, r.stderr.decode(), rule)
                self.assertEqual(r.stdout, b"", rule)
                r = kit("rule", rule, cwd=d)
                self.assertEqual((r.returncode, r.stdout), (2, b""), rule)
            self.assertEqual(read(d, "life.txt"), b"kept\r\n")
            self.assertEqual(os.listdir(d), ["life.txt"], "a temporary file was left behind")

    def test_b0_is_written_as_it_is_with_a_warning(self):
        with temp_dir() as d:
            r = kit("rule", "B0/S8", "-o", "life.txt", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("B0", r.stderr.decode())
            self.assertTrue(read(d, "life.txt").startswith(b"14\r\n"))


class PatternTest(unittest.TestCase):
    def test_an_rle_glider_lands_at_the_given_place(self):
        with temp_dir() as d:
            write(d, "glider.rle", GLIDER_RLE)
            r = kit("pattern", "glider.rle", "-o", "1.bmp", "--at", "10,20", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(read(d, "1.bmp"), pattern_file([(20 + r_, 10 + c) for r_, c in GLIDER]))
            self.assertIn("B3/S23", r.stderr.decode(), "the RLE's rule is reported")
            # Centred by default: (640 - 3) / 2 and 1 + (478 - 3) / 2.
            r = kit("pattern", "glider.rle", cwd=d)
            self.assertEqual(r.stdout, pattern_file([(238 + r_, 318 + c) for r_, c in GLIDER]))

    def test_plaintext_bmp_and_pbm_give_the_same_cells(self):
        # 13 x 4 and lopsided, so that a flip or lost row padding shows.
        rows = [".O..........O", "..O..........", "OOO..........", "............O"]
        expected = pattern_file([(20 + y, 10 + x) for y, row in enumerate(rows) for x, ch in enumerate(row) if ch == "O"])
        plain = "P1\n# made here\n13 4\n" + "\n".join(" ".join("1" if ch == "O" else "0" for ch in row) for row in rows) + "\n"
        with temp_dir() as d:
            write(d, "a.cells", "!Name: fixture\n" + "\n".join(rows) + "\n")
            write(d, "p1.pbm", plain)
            write(d, "topdown.bmp", self.top_down_bmp(rows))
            inputs = ["a.cells", "p1.pbm", "topdown.bmp"]
            if shutil.which("pamtopnm") and shutil.which("ppmtobmp"):
                with open(os.path.join(d, "p4.pbm"), "wb") as out:
                    subprocess.run(["pamtopnm"], input=plain.encode(), stdout=out, check=True)
                with open(os.path.join(d, "bottomup.bmp"), "wb") as out:
                    subprocess.run(["ppmtobmp", "-bpp=1", "p1.pbm"], cwd=d, stdout=out, stderr=subprocess.DEVNULL,
                                   check=True)
                self.assertEqual(read(d, "p4.pbm")[:2], b"P4")
                inputs += ["p4.pbm", "bottomup.bmp"]
            for name in inputs:
                r = kit("pattern", name, "-o", "1.bmp", "--at", "10,20", cwd=d)
                self.assertEqual(r.returncode, 0, (name, r.stderr))
                self.assertEqual(read(d, "1.bmp"), expected, name)
            self.assertGreater(len(inputs), 3, "netpbm is missing: the BMP and P4 made by other software were not tried")
            # A white-on-black picture reads the other way round with --invert.
            r = kit("pattern", "p1.pbm", "-o", "1.bmp", "--at", "10,20", "--invert", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            inverted = live_cells(read(d, "1.bmp")[PATTERN_SKIP:])
            self.assertEqual(inverted, {(20 + y, 10 + x) for y in range(4) for x in range(13)} - live_cells(expected[PATTERN_SKIP:]))
            self.assertEqual(kit("pattern", "a.cells", "-o", "1.bmp", "--invert", cwd=d).returncode, 2)

    @staticmethod
    def top_down_bmp(rows):
        """An 8-bit, top-down BMP: palette black, white; live cells black."""
        w, h = len(rows[0]), len(rows)
        stride = (w + 3) // 4 * 4
        pixels = b"".join(bytes(0 if ch == "O" else 1 for ch in row) + bytes(stride - w) for row in rows)
        palette = b"\0\0\0\0" + b"\xff\xff\xff\0" + b"\x80\x80\x80\0" * 254
        offset = 14 + 40 + len(palette)
        return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
                struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 8, 0, len(pixels), 2835, 2835, 256, 0) + palette + pixels)

    def test_malformed_or_oversized_input_is_status_2_and_writes_nothing(self):
        cases = [
            ("bad.rle", "x = 3, y = 3\nbo$2bo$3k!\n", [], "line 2, column 9"),
            ("noheader.rle", "bo$2bo$3o!\n", [], "line 1"),
            ("bad.cells", "!Name: x\n.O.\n.X.\n", [], "line 3, column 2"),
            ("short.pbm", "P4\n16 2\n\x01\x02\x03", [], "ends at byte 11"),
            ("wide.rle", "x = 641, y = 1\no!\n", [], "641 x 1"),
            ("glider.rle", GLIDER_RLE, ["--at", "638,5"], "would reach column 640"),
            ("glider.rle", GLIDER_RLE, ["--at", "5,0"], "row 0"),
            ("glider.rle", GLIDER_RLE, ["--at", "5"], "--at wants X,Y"),
            ("missing.rle", None, [], "missing.rle"),
        ]
        with temp_dir() as d:
            write(d, "1.bmp", "kept")
            for name, content, extra, message in cases:
                if content is not None:
                    write(d, name, content)
                r = kit("pattern", name, "-o", "1.bmp", *extra, cwd=d)
                self.assertEqual(r.returncode, 2, name)
                self.assertIn(message, r.stderr.decode(), name)
                self.assertEqual(read(d, "1.bmp"), b"kept", name)
            self.assertFalse([f for f in os.listdir(d) if f.startswith(".")], "a temporary file was left behind")

    def test_random_soups_are_reproducible_from_their_seed(self):
        with temp_dir() as d:
            a = kit("pattern", "random:0.3:5", cwd=d).stdout
            self.assertEqual(a, kit("pattern", "random:0.3:5", cwd=d).stdout)
            self.assertNotEqual(a, kit("pattern", "random:0.3:6", cwd=d).stdout)
            self.assertEqual(len(a), PATTERN_SKIP + PLANE_BYTES)
            plane = a[PATTERN_SKIP:]
            self.assertEqual(plane[:80] + plane[-80:], bytes(160), "the halo rows are not empty")
            self.assertAlmostEqual(sum(bin(b).count("1") for b in plane) / (640 * 478), 0.3, delta=0.01)
            r = kit("pattern", "random:0.3", cwd=d)
            seed = re.search(r"seed (\d+)", r.stderr.decode())
            self.assertIsNotNone(seed, r.stderr)
            self.assertEqual(r.stdout, kit("pattern", "random:0.3:" + seed.group(1), cwd=d).stdout)


class ExportTest(unittest.TestCase):
    def test_png_shows_the_world_rows_white_on_black(self):
        cells = [(1, 0), (1, 639), (478, 0), (478, 639), (200, 333), (0, 7), (479, 9)]
        with temp_dir() as d:
            write(d, "r.bmp", pattern_file(cells))
            for extra, first, height in [([], 1, 478), (["--all-rows"], 0, 480)]:
                r = kit("export", "r.bmp", "-o", "r.png", *extra, cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                rows = decode_png_grey1(read(d, "r.png"))
                self.assertEqual((len(rows), len(rows[0])), (height, 640))
                white = {(y + first, x) for y, row in enumerate(rows) for x, v in enumerate(row) if v}
                self.assertEqual(white, {c for c in cells if first <= c[0] < first + height})

    def test_pbm_and_rle_go_out_and_an_unknown_extension_or_short_file_is_refused(self):
        cells = [(1, 0), (200, 333), (478, 639)]
        with temp_dir() as d:
            write(d, "r.bmp", pattern_file(cells))
            self.assertEqual(kit("export", "r.bmp", "-o", "r.pbm", cwd=d).returncode, 0)
            pbm = read(d, "r.pbm")
            self.assertEqual(pbm, b"P4\n640 478\n" + bytes(plane_with(cells))[80:-80])
            self.assertEqual(kit("export", "r.bmp", "-o", "r.rle", cwd=d).returncode, 0)
            self.assertEqual(rle_cells(read(d, "r.rle").decode()), {(r - 1, c) for r, c in cells})
            r = kit("export", "r.bmp", "-o", "r.gif", cwd=d)
            self.assertEqual(r.returncode, 2)
            write(d, "short.bmp", bytes(1000))
            r = kit("export", "short.bmp", "-o", "s.png", cwd=d)
            self.assertEqual(r.returncode, 2)
            self.assertIn("1000 bytes", r.stderr.decode())
            self.assertFalse(os.path.exists(os.path.join(d, "s.png")))


class RunTest(unittest.TestCase):
    LINE = re.compile(rb"generations=(\d+) seconds=([0-9.]+) rate=([0-9.]+) population=(\d+) kernel=([a-z0-9-]+)\n")

    def test_a_glider_moves_one_cell_diagonally_in_four_generations(self):
        with temp_dir() as d:
            write(d, "life.txt", life_table_text())
            write(d, "1.bmp", pattern_file([(100 + r, 200 + c) for r, c in GLIDER]))
            r = kit("run", "-n", "4", "-o", "out.bmp", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            m = self.LINE.fullmatch(r.stdout)
            self.assertIsNotNone(m, r.stdout)
            self.assertEqual((m.group(1), m.group(4)), (b"4", b"5"))
            self.assertEqual(read(d, "out.bmp"), pattern_file([(101 + r, 201 + c) for r, c in GLIDER]))

    def test_runs_chain_and_kernels_agree(self):
        with temp_dir() as d:
            write(d, "life.txt", life_table_text())
            kit("pattern", "random:0.35:9", "-o", "soup.bmp", cwd=d)
            outputs = {}
            for kernel in ["auto", "reference"]:
                r = kit("run", "--pattern", "soup.bmp", "-n", "12", "-o", kernel + ".bmp", "--kernel", kernel, cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                outputs[kernel] = read(d, kernel + ".bmp")
            self.assertEqual(outputs["auto"], outputs["reference"])
            kit("run", "--pattern", "soup.bmp", "-n", "5", "-o", "five.bmp", cwd=d)
            kit("run", "--pattern", "five.bmp", "-n", "7", "-o", "twelve.bmp", cwd=d)
            self.assertEqual(read(d, "twelve.bmp"), outputs["reference"])

    def test_load_errors_end_as_the_program_ends_and_write_nothing(self):
        cases = [
            ({}, b"Runtime error 002 at 0002:0001.\r\n", 2),
            ({"life.txt": "6\r\n7x\r\n"}, b"Runtime error 106 at 0002:0002.\r\n", 106),
            ({"life.txt": life_table_text()}, b"Runtime error 002 at 0003:0001.\r\n", 2),
            ({"life.txt": life_table_text(), "1.bmp": bytes(61 + 80 * 10 + 5)},
             b"Runtime error 100 at 0003:0003.\r\n", 100),
            ({"life.txt": life_table_text(), "1.bmp": bytes(30)}, b"Runtime error 100 at 0003:0002.\r\n", 100),
        ]
        for files, report, status in cases:
            with temp_dir() as d:
                for name, content in files.items():
                    write(d, name, content)
                r = kit("run", "-n", "3", "-o", "out.bmp", cwd=d)
                self.assertEqual((r.stdout, r.returncode), (report, status), files.keys())
                self.assertFalse(os.path.exists(os.path.join(d, "out.bmp")))

    def test_every_kernel_the_help_names_runs_or_says_why_not(self):
        with temp_dir() as d:
            write(d, "life.txt", life_table_text())
            kit("pattern", "random:0.35:9", "-o", "1.bmp", cwd=d)
            help_text = kit("run", "--help", cwd=d).stdout.decode()
            names = re.search(r"a variant: ([a-z0-9, -]+)\.", help_text.replace("\n", " ")).group(1).split(", ")
            self.assertIn("bitsliced-avx2", names)
            want = None
            for name in names:
                r = kit("run", "-n", "9", "-o", "out.bmp", "--kernel", name, cwd=d)
                err = r.stderr.decode()
                self.assertNotIn("unknown kernel", err, name)
                if r.returncode != 0:  # a variant this processor lacks
                    self.assertEqual(r.returncode, 2, err)
                    self.assertIn("needs", err)
                    continue
                m = self.LINE.fullmatch(r.stdout)
                self.assertIsNotNone(m, r.stdout)
                ran = m.group(5).decode()
                self.assertTrue(ran == name or ran.startswith(name + "-") or name == "auto", (name, ran))
                if want is None:
                    want = read(d, "out.bmp")
                self.assertEqual(read(d, "out.bmp"), want, name)

    def test_a_kernel_that_cannot_run_the_table_says_so_once(self):
        with temp_dir() as d:
            write(d, "life.txt", "2\r\n" * 32768)  # entry 0 set: the reference only
            kit("pattern", "random:0.35:9", "-o", "1.bmp", cwd=d)
            for kernel, reason in [("bitsliced", "it is not one Life-like rule"), ("table", "its entry 0 is not 0")]:
                r = kit("run", "-n", "3", "--kernel", kernel, cwd=d)
                err = r.stderr.decode()
                self.assertEqual(r.returncode, 2, err)
                self.assertEqual(err.count("cannot run this rule table"), 1, err)
                self.assertIn(f"kernel '{kernel}' cannot run this rule table: {reason}", err)

    def test_an_unknown_kernel_is_status_2_naming_the_kernels(self):
        with temp_dir() as d:
            r = kit("run", "-n", "3", "--kernel", "fastest", cwd=d)
            self.assertEqual(r.returncode, 2)
            self.assertIn("unknown kernel 'fastest'", r.stderr.decode())
            self.assertIn("reference", r.stderr.decode())
            self.assertEqual(r.stdout, b"")

    @unittest.skipUnless(shutil.which("bgolly"), "Golly's bgolly is not installed")
    def test_rules_patterns_and_runs_agree_with_golly_on_the_same_torus(self):
        # ':T640,478+1' is Golly's name for this world: 640 x 478, the left and
        # right edges joined with a shift of one row.
        with temp_dir() as d:
            self.assertEqual(kit("pattern", "random:0.3:21", "-o", "soup.bmp", cwd=d).returncode, 0)
            self.assertEqual(kit("export", "soup.bmp", "-o", "soup.rle", cwd=d).returncode, 0)
            soup = read(d, "soup.rle").decode()
            for rule in ["B3/S23", "B36/S23", "B3-cnqy/S23-a4i", "B2-a/S12", "B2e3ai/S1c23k4-a"]:
                self.assertEqual(kit("rule", rule, "-o", "t.txt", cwd=d).returncode, 0, rule)
                r = kit("run", "--rule", "t.txt", "--pattern", "soup.bmp", "-n", "24", "-o", "out.bmp", cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                kit("export", "out.bmp", "-o", "out.rle", cwd=d)
                write(d, "golly.rle", soup.replace("x = 640, y = 478", "x = 640, y = 478, rule = %s:T640,478+1" % rule))
                subprocess.run(["bgolly", "-q", "-q", "-m", "24", "-o", "after.rle", "golly.rle"], cwd=d,
                               capture_output=True, check=True, timeout=300)
                ours, golly = rle_cells(read(d, "out.rle").decode()), rle_cells(read(d, "after.rle").decode())
                self.assertGreater(len(golly), 1000, rule)
                self.assertEqual(ours, golly, rule)


def subcommands(main_help):
    """The subcommands the main help lists: the first word of each line
    indented by two spaces under 'subcommands:'."""
    section = main_help.split("\nsubcommands:\n", 1)[1].split("\n\n", 1)[0]
    names = [line.split()[0] for line in section.splitlines() if re.match(r"  \S", line)]
    return list(dict.fromkeys(names))


class HelpTest(unittest.TestCase):
    def test_every_subcommand_explains_itself_with_an_example(self):
        with temp_dir() as d:
            names = subcommands(kit("--help", cwd=d).stdout.decode())
            # Each help is asked for from the list; these must be on it.
            self.assertGreaterEqual(set(names), {"rule", "pattern", "export", "identify", "run", "view"}, names)
            for args in [["--help"]] + [[name, "--help"] for name in names]:
                r = kit(*args, cwd=d)
                self.assertEqual(r.returncode, 0, args)
                self.assertIn(b"example", r.stdout, args)
                self.assertIn(b"tablife-kit " + (args[0].encode() if len(args) > 1 else b""), r.stdout)
            r = kit("frobnicate", cwd=d)
            self.assertEqual(r.returncode, 2)


if __name__ == "__main__":
    harness.parse_args()
    if not harness.ARGS.kit:
        raise SystemExit("no --kit binary given")
    unittest.main(verbosity=2)

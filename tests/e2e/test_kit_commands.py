"""tablife-kit's commands as their table makes them: run's outputs checked
before the first generation (no two in one file, each where it can be
written, one wording for a file that cannot be written), echoed values made
harmless, and a main help that names what pattern reads."""

import os
import re
import resource
import unittest

import harness
from harness import kit, plane_with, temp_dir, write, write_run_files

GLIDER = [(200, 301), (201, 302), (202, 300), (202, 301), (202, 302)]
# Far more generations than the test waits for: a refusal that came after the
# run would time out.
FOREVER = str(10 ** 15)


def listing(d):
    """Every name under d with its size, links as their text."""
    out = {}
    for root, dirs, files in os.walk(d):
        for name in dirs + files:
            path = os.path.join(root, name)
            out[os.path.relpath(path, d)] = os.readlink(path) if os.path.islink(path) else os.lstat(path).st_size
    return out


class OutputClashTest(unittest.TestCase):
    def setUp(self):
        self.dir = self.enterContext(temp_dir())
        write_run_files(self.dir, plane_with(GLIDER))

    def test_two_outputs_in_one_file_are_refused_before_the_run(self):
        d = self.dir
        write(d, "old.csv", "kept\n")
        os.link(os.path.join(d, "old.csv"), os.path.join(d, "hard.csv"))
        os.symlink("old.csv", os.path.join(d, "soft.csv"))
        os.symlink("new.png", os.path.join(d, "dangling.png"))
        os.mkdir(os.path.join(d, "sub"))
        os.symlink("sub", os.path.join(d, "alias"))
        rows = [
            (["-o", "s.csv", "--stats", "s.csv"], "-o", "--stats"),
            (["--gif", "g.gif", "-o", "g.gif"], "-o", "--gif"),
            (["--plot", "p.png", "-o", "p.png"], "-o", "--plot"),
            (["--stats", "p.png", "--plot", "p.png"], "--stats", "--plot"),
            (["--stats", "sub/../s.csv", "-o", "s.csv"], "-o", "--stats"),
            # Through links: existing files by their identity, new ones by
            # where the name leads.
            (["-o", "old.csv", "--stats", "hard.csv"], "-o", "--stats"),
            (["-o", "soft.csv", "--stats", "old.csv"], "-o", "--stats"),
            (["-o", "dangling.png", "--plot", "new.png"], "-o", "--plot"),
            (["-o", "alias/w.bmp", "--stats", "sub/w.bmp"], "-o", "--stats"),
        ]
        before = listing(d)
        for extra, first, second in rows:
            with self.subTest(extra):
                r = kit("run", "-n", FOREVER, "--every", "1000", *extra, cwd=d, timeout=20)
                err = r.stderr.decode()
                self.assertEqual(r.returncode, 2, err)
                self.assertRegex(err, r"tablife-kit: %s \S+ and %s \S+ name the same file" % (first, second))
                self.assertEqual(r.stdout, b"")
                self.assertEqual(listing(d), before)
        # Different files are no clash.
        r = kit("run", "-n", "8", "--every", "4", "-o", "w.bmp", "--stats", "w.csv", "--plot", "w.png", cwd=d)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_an_output_that_cannot_be_written_is_told_before_the_run_in_one_wording(self):
        rows = [
            (["-n", FOREVER, "-o", "nodir/w.png"], "-o nodir/w.png"),
            (["-n", FOREVER, "-o", "nodir/w.bmp", "--every", "9", "--stats", "s.csv"], "-o nodir/w.bmp"),
            (["-n", FOREVER, "--every", "9", "--stats", "nodir/s.csv", "-o", "w.bmp"], "--stats nodir/s.csv"),
            (["--until-cycle", "-o", "nodir/w.rle"], "-o nodir/w.rle"),
            (["-n", FOREVER, "-o", "sub"], "-o sub"),
        ]
        os.mkdir(os.path.join(self.dir, "sub"))
        before = listing(self.dir)
        for extra, named in rows:
            with self.subTest(extra):
                r = kit("run", *extra, cwd=self.dir, timeout=20)
                err = r.stderr.decode()
                self.assertEqual(r.returncode, 1, err)
                self.assertRegex(err, r"^tablife-kit: %s: cannot be written: \S" % re.escape(named))
                self.assertEqual(listing(self.dir), before)

    def test_outputs_that_fail_at_the_end_say_so_alike_and_the_others_are_written(self):
        # A 32 KiB file size limit: the world (38,461 bytes) and the statistics
        # (about 55,000) cannot be written, the plot (about 16,000) can.
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (32768, 32768))
        r = kit("run", "-n", "8000", "--every", "1", "-o", "w.bmp", "--stats", "s.csv", "--plot", "p.png",
                cwd=self.dir, preexec_fn=limit)
        err = r.stderr.decode()
        self.assertEqual(r.returncode, 1, err)
        reasons = re.findall(r"^tablife-kit: (-o w\.bmp|--stats s\.csv): cannot be written: (.+)$", err, re.M)
        self.assertEqual([option for option, _ in reasons], ["-o w.bmp", "--stats s.csv"], err)
        self.assertEqual(reasons[0][1], reasons[1][1])
        self.assertIn("ulimit -f", reasons[0][1])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "w.bmp")))
        self.assertTrue(os.path.exists(os.path.join(self.dir, "p.png")))


class EchoTest(unittest.TestCase):
    # (arguments, what the message shows for the value with an ESC in it)
    ESC = "\x1b[2J"
    CASES = [
        (["view", ESC], r"unexpected argument '\x1B[2J'"),
        (["run", "-n", "1", ESC], r"unexpected argument '\x1B[2J'"),
        (["run", "-n", ESC], r"got '\x1B[2J'"),
        (["run", "-n", "1", "--kernel", ESC], r"unknown kernel '\x1B[2J'"),
        (["view", "--kernel", ESC], r"unknown kernel '\x1B[2J'"),
        (["pattern", "g.rle", "--at", ESC], r"not '\x1B[2J'"),
        (["pattern", "--x" + ESC], r"unknown option '--x\x1B[2J'"),
        (["export", "g.rle", "-o", "w" + ESC], r"cannot tell the format of 'w\x1B[2J'"),
        (["run", "-n", "1", "--plot", "p" + ESC], r"--plot p\x1B[2J: unknown format"),
        ([ESC + "run"], r"unknown subcommand '\x1B[2Jrun'"),
    ]

    def test_every_command_escapes_what_it_echoes(self):
        with temp_dir() as d:
            write_run_files(d)
            write(d, "g.rle", "x = 3, y = 3\nbo$2bo$3o!\n")
            for argv, shown in self.CASES:
                with self.subTest(argv):
                    r = kit(*argv, cwd=d, timeout=20)
                    err = r.stderr.decode()
                    self.assertEqual(r.returncode, 2, err)
                    self.assertIn(shown, err)
                    self.assertFalse(re.search(r"[\x00-\x09\x0b-\x1f\x7f]", err), err)

    def test_an_output_name_is_escaped_in_the_message(self):
        with temp_dir() as d:
            write_run_files(d)
            r = kit("run", "-n", FOREVER, "-o", "no" + self.ESC + "/w.bmp", cwd=d, timeout=20)
            err = r.stderr.decode()
            self.assertEqual(r.returncode, 1, err)
            self.assertIn(r"-o no\x1B[2J/w.bmp: cannot be written: no\x1B[2J: ", err)
            self.assertFalse(re.search(r"[\x00-\x09\x0b-\x1f\x7f]", err), err)


class FileNameTest(unittest.TestCase):
    """A file name with a control byte or bytes that are not UTF-8 is escaped
    in every message that names it, and never cut short."""
    NAME = b"g\x1b[2J\xff" + b"n" * 70
    SHOWN = r"g\x1B[2J\xFF" + "n" * 70

    def test_file_names_are_escaped_whole_in_every_message(self):
        cases = [
            # (arguments, status): a missing pattern, a missing rule table
            # (the program's report and the plain line), an output in a
            # folder that is not there.
            (["pattern", self.NAME + b".rle", "-o", "x.bmp"], 2),
            (["identify", self.NAME + b".txt"], 2),
            (["run", "-n", "1", "--pattern", b"1.bmp", "--rule", b"life.txt", "-o", self.NAME + b"/x.rle"], 1),
            (["rule", "B3/S23", "-o", self.NAME + b"/life.txt"], 1),
        ]
        with temp_dir() as d:
            write_run_files(d)
            for argv, status in cases:
                with self.subTest(argv):
                    r = kit(*argv, cwd=d, timeout=20)
                    err = r.stderr.decode("utf-8")
                    self.assertEqual(r.returncode, status, err)
                    self.assertIn(self.SHOWN, err)
                    self.assertFalse(re.search(r"[\x00-\x09\x0b-\x1f\x7f]", err), err)


class MainHelpTest(unittest.TestCase):
    def test_the_main_help_names_every_format_pattern_reads_and_every_writer(self):
        with temp_dir() as d:
            text = " ".join(kit("--help", cwd=d).stdout.decode().split())
        # What pattern reads, then what export writes.
        for name in ["RLE", "plaintext", "BMP", "PBM", "PNG", "Life 1.05", "Life 1.06", "macrocell",
                     "gzip", "random soup", ".cells"]:
            self.assertIn(name, text)


if __name__ == "__main__":
    harness.main()

"""tablife-kit's words to people: the version, a misspelt subcommand, a
failed load named in plain words beside the program's report, and standard
descriptors closed at the start."""

import os
import unittest

import harness
from harness import PATTERN_SKIP, PLANE_BYTES, kit, life_table_text, temp_dir, write_run_files


class MessagesTest(unittest.TestCase):
    def test_version(self):
        with temp_dir() as d:
            r = kit("--version", cwd=d)
            self.assertEqual(r.returncode, 0)
            self.assertRegex(r.stdout.decode(), r"^tablife-kit \d+\.\d+\.\d+\n$")

    def test_a_misspelt_subcommand_gets_the_nearest_one(self):
        cases = [("patern", "pattern"), ("RUN", "run"), ("exprot", "export"), ("identfy", "identify"),
                 ("xyzzy", None), ("r" * 200, None)]
        with temp_dir() as d:
            for typed, nearest in cases:
                r = kit(typed, cwd=d)
                err = r.stderr.decode()
                self.assertEqual(r.returncode, 2, typed)
                if nearest:
                    self.assertIn(f"did you mean '{nearest}'?", err)
                else:
                    self.assertNotIn("did you mean", err)
                self.assertLess(len(err.splitlines()[0]), 120, "the name is echoed whole")

    def test_a_failed_load_keeps_the_report_and_names_the_file(self):
        cases = [
            ({}, [], b"Runtime error 002 at 0002:0001.\r\n", "life.txt: no such file"),
            ({"life.txt": "6\r\n7x\r\n"}, [], b"Runtime error 106 at 0002:0002.\r\n", "life.txt: a record is not a number"),
            ({"life.txt": life_table_text()}, ["--pattern", "nothere.bmp"], b"Runtime error 002 at 0003:0001.\r\n",
             "nothere.bmp: no such file"),
            ({"life.txt": life_table_text(), "1.bmp": bytes(100)}, [], b"Runtime error 100 at 0003:0003.\r\n",
             "1.bmp: the file ends before the 38461 bytes"),
            ({"life.txt": life_table_text(), "1.bmp/x": ""}, [], b"Runtime error 005 at 0003:0001.\r\n",
             "1.bmp: access denied"),
        ]
        for files, extra, report, words in cases:
            with temp_dir() as d:
                for name, content in files.items():
                    path = os.path.join(d, name)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(content.encode() if isinstance(content, str) else content)
                r = kit("run", "-n", "3", *extra, cwd=d)
                self.assertEqual(r.stdout, report, files.keys())
                self.assertEqual(r.returncode, int(report[14:17]))
                self.assertIn("tablife-kit: " + words, r.stderr.decode())
        with temp_dir() as d:
            r = kit("identify", "missing.txt", cwd=d)
            self.assertEqual((r.stdout, r.returncode), (b"Runtime error 002 at 0002:0001.\r\n", 2))
            self.assertIn("missing.txt: no such file", r.stderr.decode())

    def test_a_closed_standard_output_never_becomes_the_output_file(self):
        with temp_dir() as d:
            write_run_files(d)
            r = kit("run", "-n", "2", "-o", "out.bmp", cwd=d, stdout=None, preexec_fn=lambda: os.close(1))
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("standard output", r.stderr.decode())
            with open(os.path.join(d, "out.bmp"), "rb") as f:
                self.assertEqual(f.read(), bytes(PATTERN_SKIP + PLANE_BYTES))


if __name__ == "__main__":
    harness.main()

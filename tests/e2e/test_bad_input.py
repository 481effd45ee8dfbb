"""The built tablife and tablife-kit on input nobody should give them: a rule
table with a gigabyte behind its last record, rule tables and pattern files of
random bytes. Each ends within a bounded time in a clear error or in the one
result the file defines."""

import os
import random
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import PtyProcess, headless_env, life_table, plane_with, write_run_files
from test_faults import fault_env

TIMEOUT = 30
RECORDS = 32768
PATTERN_BYTES = 61 + 480 * 80
GLIDER = [(100, 101), (101, 102), (102, 100), (102, 101), (102, 102)]


def report(number, place):
    return b"Runtime error %03d at %s.\r\n" % (number, place.encode())


def rule_file_outcome(data):
    """What the rule table file format makes of `data`: None when it loads,
    else the number of the first record whose token is no number. Written
    from the format's description, independently of the loader."""
    end = data.find(b"\x1a")
    if end < 0:
        end = len(data)
    pos = 0
    for record in range(RECORDS):
        while pos < end and data[pos] <= 0x20:
            pos += 1
        if pos < end:
            start = pos
            while pos < end and data[pos] > 0x20:
                pos += 1
            if not valid_token(data[start:min(pos, start + 32)]):
                return record
        while pos < end:
            c = data[pos]
            pos += 1
            if c == 0x0A:
                break
            if c == 0x0D:
                if pos < end and data[pos] == 0x0A:
                    pos += 1
                break
    return None


def valid_token(token):
    if token[:1] in (b"+", b"-"):
        token = token[1:]
    if token[:1] == b"$":
        digits = token[1:]
        return (digits != b"" and all(c in b"0123456789abcdefABCDEF" for c in digits)
                and len(digits.lstrip(b"0")) <= 8)
    return token != b"" and token.isdigit() and int(token) <= 2147483647


class BadInputTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tablife-bad-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        write_run_files(self.dir, plane_with(GLIDER))

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def kit_run(self, rule="life.txt", pattern="1.bmp", generations=1, out=None, env=None):
        if not harness.ARGS.kit:
            self.skipTest("tablife-kit was not built")
        argv = [harness.ARGS.kit, "run", "--rule", rule, "--pattern", pattern, "-n", str(generations)]
        if out:
            argv += ["-o", out]
        return subprocess.run(argv, cwd=self.dir, env=env or headless_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=TIMEOUT)

    def run_to_key(self, env=None):
        """tablife under a pseudo-terminal until a key; the count and status."""
        p = PtyProcess([harness.ARGS.tablife], self.dir, env or headless_env())
        self.addCleanup(p.close)
        self.addCleanup(p.proc.stderr.close)
        self.assertTrue(p.wait_for_key_mode(TIMEOUT), p.read_available(0.1))
        time.sleep(0.2)
        p.send(b"k")
        status = p.wait(TIMEOUT)
        self.assertEqual(p.mode(), p.mode_before, "the terminal was left changed")
        return p.output, status, p.stderr

    def test_a_gigabyte_behind_the_last_record_is_never_read(self):
        # The table, then 1 GiB of invalid records, most of it a hole in the
        # file; only the table's own bytes and what one read request brings
        # along may be read.
        table = life_table().encode()
        with open(self.path("big.txt"), "wb") as f:
            f.write(table)
            for gap in range(1, 17):
                f.seek(len(table) + gap * (1 << 26) - 8)
                f.write(b"7x\r\n;;\r\n")
        self.assertGreater(os.path.getsize(self.path("big.txt")), 1 << 30)
        log = self.path("reads.log")
        started = time.monotonic()
        big = self.kit_run(rule="big.txt", generations=40, out="big.bmp", env=fault_env("big.txt", log=log))
        self.assertLess(time.monotonic() - started, TIMEOUT)
        self.assertEqual(big.returncode, 0, big.stdout + big.stderr)
        with open(log) as f:
            read_bytes = int(f.read().split()[0])
        self.assertLessEqual(read_bytes, len(table) + 65536)
        # The same result as the table alone.
        plain = self.kit_run(generations=40, out="plain.bmp")
        self.assertEqual(plain.returncode, 0, plain.stdout + plain.stderr)
        with open(self.path("big.bmp"), "rb") as a, open(self.path("plain.bmp"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        # And the program itself runs with it.
        os.replace(self.path("big.txt"), self.path("life.txt"))
        output, status, err = self.run_to_key()
        self.assertEqual(status, 0, err)
        self.assertRegex(output, rb"^[1-9]\d*\r+\n$")

    def test_rule_tables_of_random_bytes(self):
        # Uniform bytes, and bytes from the alphabet of numbers and line ends
        # (which make long valid stretches likely); sizes from empty to
        # beyond the 32,768th record.
        rng = random.Random(20240607)
        alphabet = b"0123456789" * 6 + b"$-+ \t\r\n\r\n\n\n" * 3 + b"abcfABCFx.\x00\x1a"
        cases = []
        for size in (0, 1, 7, 100, 5000, 150000):
            cases.append(("uniform", bytes(rng.randrange(256) for _ in range(size))))
            cases.append(("numbers", bytes(rng.choice(alphabet) for _ in range(size))))
        # Valid lines with one random byte spoilt somewhere.
        for _ in range(6):
            lines = bytearray(b"".join(b"%d\r\n" % rng.randrange(256) for _ in range(RECORDS)))
            lines[rng.randrange(len(lines))] = rng.randrange(256)
            cases.append(("one byte spoilt", bytes(lines)))
        outcomes = set()
        for kind, data in cases:
            with self.subTest(kind, size=len(data)):
                self.write("life.txt", data)
                r = self.kit_run()
                failed = rule_file_outcome(data)
                outcomes.add(failed is None)
                if failed is None:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assertRegex(r.stdout, rb"^generations=1 ")
                else:
                    self.assertEqual(r.stdout, report(106, "0002:0002"), "record %d" % failed)
                    self.assertEqual(r.returncode, 106)
        self.assertEqual(outcomes, {True, False}, "the cases should both load and fail")

    def test_pattern_files_of_random_bytes_of_every_length(self):
        # Through the kit's headless run (the program's loader, no window):
        # every length up to 40,000 bytes in steps, and the lengths beside
        # the two limits.
        rng = random.Random(77)
        lengths = sorted(set(range(0, 40001, 613)) | {60, 61, 62, PATTERN_BYTES - 1, PATTERN_BYTES,
                                                     PATTERN_BYTES + 1})
        for length in lengths:
            with self.subTest(length=length):
                data = bytes(rng.randrange(256) for _ in range(length))
                self.write("1.bmp", data)
                r = self.kit_run(generations=0, out="out.bmp")
                if length >= PATTERN_BYTES:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    with open(self.path("out.bmp"), "rb") as f:
                        self.assertEqual(f.read()[61:], data[61:PATTERN_BYTES])
                else:
                    place = "0003:0002" if length < 61 else "0003:0003"
                    self.assertEqual(r.stdout, report(100, place))
                    self.assertEqual(r.returncode, 100)

    def test_the_program_on_random_pattern_files(self):
        # The program itself, under a pseudo-terminal, beside the two limits
        # and well inside: the report and status, or a run to the key.
        rng = random.Random(5)
        for length in (0, 60, 61, 5000, PATTERN_BYTES - 1, PATTERN_BYTES, 40000):
            with self.subTest(length=length):
                self.write("1.bmp", bytes(rng.randrange(256) for _ in range(length)))
                if length >= PATTERN_BYTES:
                    output, status, err = self.run_to_key()
                    self.assertEqual(status, 0, err)
                    self.assertRegex(output, rb"^[1-9]\d*\r+\n$")
                else:
                    p = PtyProcess([harness.ARGS.tablife], self.dir, headless_env())
                    self.addCleanup(p.close)
                    self.addCleanup(p.proc.stderr.close)
                    status = p.wait(TIMEOUT)
                    place = "0003:0002" if length < 61 else "0003:0003"
                    self.assertEqual(p.output.replace(b"\r\r\n", b"\r\n"), report(100, place), p.stderr)
                    self.assertEqual(status, 100)
                    self.assertEqual(p.mode(), p.mode_before)


if __name__ == "__main__":
    harness.main()

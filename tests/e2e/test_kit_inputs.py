"""tablife-kit against inputs a hostile user gives it: files that never end or
are far larger than any pattern, files that cannot be read, numbers far out
of range, values too long or too strange to echo, names that look like
options. Each ends at once, reads no more than its format's limit, and says
what is wrong with the value as it was given."""

import errno
import fcntl
import functools
import os
import re
import struct
import subprocess
import threading
import unittest

import harness
from harness import PATTERN_SKIP, PLANE_BYTES, read, temp_dir, write
from test_faults import fault_env
from test_kit import GLIDER, GLIDER_RLE, pattern_file

# Long enough for a run that reads its limit, far too short for one that
# reads a device to its end.
TIMEOUT = 20
F_GETPIPE_SZ = 1032


kit = functools.partial(harness.kit, stdin=subprocess.DEVNULL, timeout=TIMEOUT)


def stated_limits(cwd):
    """The read limits 'pattern --help' states: text, BMP and P4 PBM."""
    text = " ".join(kit("pattern", "--help", cwd=cwd).stdout.decode().split())
    m = re.search(r"([\d,]+) bytes of RLE, plaintext or P1 PBM, ([\d,]+) bytes of BMP, ([\d,]+) bytes of P4 PBM", text)
    assert m, text
    return [int(g.replace(",", "")) for g in m.groups()]


def bytes_read(log):
    """What the fault shim saw the program take from its file."""
    with open(log) as f:
        return max(int(line.split()[0]) for line in f)


def glider_bmp():
    """A 3 x 3 top-down 1-bit BMP of the glider, black (palette 0) live."""
    rows = [b"\x40", b"\x20", b"\xe0"]
    pixels = b"".join(r + b"\0\0\0" for r in rows)
    palette = b"\xff\xff\xff\0" + b"\0\0\0\0"  # 0 white, 1 black
    offset = 14 + 40 + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
            struct.pack("<IiiHHIIiiII", 40, 3, -3, 1, 1, 0, len(pixels), 0, 0, 2, 0) + palette + pixels)


def full_screen_bmp32():
    """The largest BMP a writer makes of the screen: 640 x 480 at 32 bits
    with a V5 header, a checkerboard of black and white."""
    width, height = 640, 480
    black, white = b"\0\0\0\0", b"\xff\xff\xff\0"
    even = (black + white) * (width // 2)
    odd = (white + black) * (width // 2)
    pixels = b"".join(even if y % 2 == 0 else odd for y in range(height))
    offset = 14 + 124
    v5 = struct.pack("<IiiHHIIiiII", 124, width, height, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    v5 += struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0) + b"BGRs" + bytes(36 + 12) + struct.pack("<IIII", 4, 0, 0, 0)
    assert len(v5) == 124
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + v5 + pixels


def full_screen_rle():
    """The whole screen, a checkerboard, in RLE as a careless writer puts it:
    a count on every cell, CR LF every 70 characters, comments before."""
    body = "1$".join(("1o1b" if y % 2 == 0 else "1b1o") * 320 for y in range(480))
    lines = [body[i:i + 70] for i in range(0, len(body), 70)]
    return "".join("#C a comment of some length, as pattern collections write them\r\n" for _ in range(200)) + \
        "x = 640, y = 480, rule = B3/S23\r\n" + "\r\n".join(lines) + "!\r\n"


class EndlessFifo:
    """A FIFO that a thread fills with `head` and then `filler` for as long
    as anyone reads it."""

    def __init__(self, path, head, filler=b"", endless=True):
        os.mkfifo(path)
        self.path, self.head, self.filler, self.endless = path, head, filler, endless
        self.written = 0
        self.pipe_size = 0
        self.thread = threading.Thread(target=self._write, daemon=True)
        self.thread.start()

    def _write(self):
        try:
            with open(self.path, "wb", buffering=0) as f:
                self.pipe_size = fcntl.fcntl(f.fileno(), F_GETPIPE_SZ)
                self.written += f.write(self.head)
                while self.endless:
                    self.written += f.write(self.filler)
        except OSError:  # the reader has gone: EPIPE
            pass

    def close(self):
        # A reader that never came would leave the thread in its open.
        try:
            os.close(os.open(self.path, os.O_RDONLY | os.O_NONBLOCK))
        except OSError:
            pass
        self.thread.join(10)
        assert not self.thread.is_alive(), "the FIFO's writer did not stop"


class InputLimitTest(unittest.TestCase):
    def test_endless_and_huge_inputs_stop_at_their_formats_limit(self):
        # Each source gives an input and, once the kit is done, the most it
        # can have read: what the shim saw it take from a file or device, or
        # what went into a FIFO less the pipe-full (and one write) the kit
        # never saw. None may be more than one byte past the limit.
        def shim_counted(name, env_name, size=None):
            def make(d):
                if size is not None:  # all of it a hole, but the first bytes
                    with open(os.path.join(d, name), "wb") as f:
                        f.write(GLIDER_RLE.encode())
                        f.truncate(size)
                log = os.path.join(d, "reads.log")
                return fault_env(env_name, log=log), lambda: bytes_read(log)
            return make

        def fifo(name, head, filler):
            def make(d):
                writer = EndlessFifo(os.path.join(d, name), head, filler)

                def taken():
                    writer.close()
                    return writer.written - writer.pipe_size - len(filler)
                return None, taken
            return make

        with temp_dir() as d:
            text, bmp, _ = stated_limits(d)
        huge = 10 << 30
        rows = [
            ("/dev/zero", shim_counted("/dev/zero", "zero"), "/dev/zero goes on past %d bytes" % text, text),
            ("endless.rle", fifo("endless.rle", b"x = 3, y = 3\n", b"#C more\n" * 512),
             "endless.rle goes on past %d bytes" % text, text),
            ("endless", fifo("endless", b"BM", bytes(4096)), "endless goes on past %d bytes; no BMP" % bmp, bmp),
            ("huge.rle", shim_counted("huge.rle", "huge.rle", huge), "huge.rle is %d bytes; no RLE file" % huge, text),
        ]
        for name, make, message, limit in rows:
            with self.subTest(name), temp_dir() as d:
                write(d, "1.bmp", "kept")
                env, taken = make(d)
                try:
                    r = kit("pattern", name, "-o", "1.bmp", cwd=d, env=env)
                finally:
                    most = taken()
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(read(d, "1.bmp"), b"kept", "the output was written")
                self.assertLessEqual(most, limit + 1)

    def test_a_fifo_that_ends_is_read_whole(self):
        with temp_dir() as d:
            writer = EndlessFifo(os.path.join(d, "short.rle"), GLIDER_RLE.encode(), endless=False)
            try:
                r = kit("pattern", "short.rle", "-o", "1.bmp", "--at", "10,20", cwd=d)
            finally:
                writer.close()
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(read(d, "1.bmp"), pattern_file([(20 + y, 10 + x) for y, x in GLIDER]))

    def test_the_limits_the_help_states_hold_to_the_byte(self):
        # A valid file padded to its format's limit reads; one byte more is
        # refused. RLE ignores what follows '!', BMP and PBM what follows
        # their pixels.
        with temp_dir() as d:
            text, bmp, p4 = stated_limits(d)
        expected = pattern_file([(20 + y, 10 + x) for y, x in GLIDER])
        formats = [("g.rle", GLIDER_RLE.encode(), text), ("g.bmp", glider_bmp(), bmp),
                   ("g.pbm", b"P4\n3 3\n\x40\x20\xe0", p4)]
        for name, content, limit in formats:
            for size in (limit, limit + 1):
                with self.subTest(name, size=size), temp_dir() as d:
                    write(d, name, content + bytes(size - len(content)))
                    r = kit("pattern", name, "-o", "1.bmp", "--at", "10,20", cwd=d)
                    if size == limit:
                        self.assertEqual(r.returncode, 0, r.stderr)
                        self.assertEqual(read(d, "1.bmp"), expected)
                    else:
                        self.assertEqual(r.returncode, 2)
                        self.assertIn("%s is %d bytes" % (name, size), r.stderr.decode())
        # The largest files writers make of the whole screen are far inside.
        for name, content in [("full.bmp", full_screen_bmp32()), ("full.rle", full_screen_rle())]:
            with self.subTest(name), temp_dir() as d:
                write(d, name, content)
                r = kit("pattern", name, "-o", "1.bmp", "--allow-halo", cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                plane = read(d, "1.bmp")[PATTERN_SKIP:]
                self.assertEqual(sum(bin(b).count("1") for b in plane), 640 * 480 // 2)

    def test_read_failures_say_why(self):
        eio = fault_env("g.rle", fault="read:1:%d" % errno.EIO)
        cases = [
            (["pattern", "dir.rle", "-o", "1.bmp"], None, "cannot read dir.rle: Is a directory"),
            (["export", "dir.rle", "-o", "out.png"], None, "cannot read dir.rle: Is a directory"),
            (["pattern", "g.rle", "-o", "1.bmp"], eio, "cannot read g.rle: Input/output error"),
        ]
        for argv, env, message in cases:
            with self.subTest(argv), temp_dir() as d:
                write(d, "g.rle", GLIDER_RLE)
                os.mkdir(os.path.join(d, "dir.rle"))
                r = kit(*argv, cwd=d, env=env)
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(sorted(os.listdir(d)), ["dir.rle", "g.rle"])
        # An interrupted read and reads of a few bytes at a time are no
        # failure.
        with temp_dir() as d:
            write(d, "g.rle", GLIDER_RLE)
            want = kit("pattern", "g.rle", cwd=d).stdout
            r = kit("pattern", "g.rle", cwd=d,
                    env=fault_env("g.rle", fault="read:2:%d" % errno.EINTR, once=True, chunk=5))
            self.assertEqual((r.returncode, r.stdout), (0, want), r.stderr)


class MessageTest(unittest.TestCase):
    # (files, arguments, what the message must say). Each is refused with
    # status 2, writes nothing, and says it in a few lines with no control
    # character a terminal would act on.
    LONG_RULE = "B3/S23" + "x" * 100000
    CASES = [
        # Numbers as given, with the real reason.
        ({}, ["pattern", "g.rle", "--at", "100001,5"], "--at column 100001 lies outside columns 0 to 639"),
        ({}, ["pattern", "g.rle", "--at", "99999999999999999999999,5"],
         "--at column 99999999999999999999999 lies outside"),
        ({}, ["pattern", "g.rle", "--at", "5,-1"], "--at row -1 lies outside rows 1 to 478"),
        ({}, ["pattern", "g.rle", "--at", "5,x"], "not '5,x'"),
        ({"r.rle": "x = 3, y = 3\n99999999o!\n"}, ["pattern", "r.rle"], "reaches column 99999999,"),
        ({"r.rle": "x = 3, y = 3\n99999999$o!\n"}, ["pattern", "r.rle"], "reaches row 100000000,"),
        ({"r.rle": "x = 3, y = 3\n%so!\n" % ("9" * 30)}, ["pattern", "r.rle"],
         "the run count %s is more than the world's 640 columns" % ("9" * 30)),
        ({"r.rle": "x = 99999999999, y = 3\no!\n"}, ["pattern", "r.rle"], "99999999999 x 3 cells"),
        ({"r.pbm": "P1 3 99999999999\n"}, ["pattern", "r.pbm"], "3 x 99999999999 cells"),
        ({"r.bmp": b"BM" + struct.pack("<IHHI", 0, 0, 0, 54) +
          struct.pack("<IiiHHIIiiII", 40, 3, -2 ** 31, 1, 24, 0, 0, 0, 0, 0, 0)},
         ["pattern", "r.bmp"], "3 x 2147483648 cells"),
        ({}, ["pattern", "random:-0.5"], "the density -0.5 is not between 0 and 1"),
        ({}, ["pattern", "random:0.5:-3"], "the seed -3 is negative"),
        ({}, ["run", "-n", "99999999999999999999"], "more generations than a run can count"),
        # Long or strange values cut short and made harmless.
        ({}, ["rule", LONG_RULE], 'invalid rule "%s... (100006 characters)": \'x\' at position 7' % LONG_RULE[:60]),
        ({}, ["rule", "B3/S23\x1b[2J"], r'invalid rule "B3/S23\x1B[2J"'),
        ({}, ["run", "-n", "1", "--kernel", "k" * 5000], "unknown kernel '%s... (5000 characters)'" % ("k" * 60)),
        ({}, ["pattern", "-x.rle"], "unknown option '-x.rle' (a name that begins with '-' goes after '--')"),
    ]

    def test_values_are_shown_as_given_with_the_real_reason(self):
        for files, argv, message in self.CASES:
            with self.subTest(message[:60]), temp_dir() as d:
                write(d, "g.rle", GLIDER_RLE)
                for name, content in files.items():
                    write(d, name, content)
                before = sorted(os.listdir(d))
                r = kit(*argv, "-o", "out", cwd=d)
                err = r.stderr.decode()
                self.assertEqual(r.returncode, 2, err[:500])
                self.assertIn(message, err)
                self.assertLess(len(err), 600, err[:500])
                self.assertFalse(re.search(r"[\x00-\x09\x0b-\x1f\x7f]", err), err)
                self.assertEqual(sorted(os.listdir(d)), before)

    def test_a_long_rule_in_a_pattern_is_noted_short_and_numbers_written_oddly_still_read(self):
        with temp_dir() as d:
            write(d, "g.rle", GLIDER_RLE.replace("rule = B3/S23", "rule = B3/S23" + "9" * 5000))
            r = kit("pattern", "g.rle", "-o", "1.bmp", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("... (5006 characters); a pattern file holds no rule", r.stderr.decode())
            self.assertLess(len(r.stderr), 300)
            # ".5" is a number; "+0.5e0" too.
            soups = [kit("pattern", soup, cwd=d) for soup in ("random:.5:3", "random:+0.5e0:3", "random:0.5:3")]
            self.assertEqual([r.returncode for r in soups], [0, 0, 0], soups[0].stderr)
            self.assertEqual({r.stdout for r in soups}, {soups[2].stdout})
            self.assertEqual(len(soups[0].stdout), PATTERN_SKIP + PLANE_BYTES)


class OptionsEndTest(unittest.TestCase):
    def test_double_dash_ends_the_options(self):
        # (arguments, status, what stderr says or the pattern file written)
        glider = pattern_file([(20 + y, 10 + x) for y, x in GLIDER])
        rows = [
            (["pattern", "-o", "1.bmp", "--at", "10,20", "--", "-x.rle"], 0, glider),
            (["pattern", "-o", "1.bmp", "--at", "10,20", "--", "--help"], 0, glider),
            # A name after '--', read as the RLE it is.
            (["export", "-o", "out.pbm", "--", "-x.rle"], 0, None),
            (["rule", "-o", "life.txt", "--", "B3/S23"], 0, None),
            # After '--' an option is a name too.
            (["pattern", "--", "-x.rle", "-o", "1.bmp"], 2, "exactly one INPUT"),
        ]
        for argv, status, want in rows:
            with self.subTest(argv), temp_dir() as d:
                write(d, "-x.rle", GLIDER_RLE)
                write(d, "--help", GLIDER_RLE)
                r = kit(*argv, cwd=d)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(r.stdout, b"")
                if isinstance(want, bytes):
                    self.assertEqual(read(d, "1.bmp"), want)
                elif want:
                    self.assertIn(want, r.stderr.decode())
                    self.assertFalse(os.path.exists(os.path.join(d, "1.bmp")))


if __name__ == "__main__":
    harness.parse_args()
    if not harness.ARGS.kit:
        raise SystemExit("no --kit binary given")
    unittest.main(verbosity=2)

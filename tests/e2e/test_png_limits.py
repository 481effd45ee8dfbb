"""tablife-kit on a 179-byte PNG whose text chunk claims 2 GB (tEXt or
zTXt), as a file, gzip-compressed and on standard input: refused with the
chunk named, holding little memory while it decides. The address-space
limit is generous, as after `ulimit -v 4000000`, so that a 2 GB buffer
would still be set aside and show in the resident peak; a tight one must
give the same refusal, not an out-of-memory one."""

import gzip
import os
import resource
import struct
import subprocess
import unittest
import zlib

import harness
from harness import temp_dir, write
from test_display_faults import sanitized

TIMEOUT = 60
CLAIMED = 0x7FFFFFF0
# The kit's own peak reading a small pattern is a few MB (an ASan build's a
# few tens); the fault was 2.1 GB.
RESIDENT_BOUND_MB = 200


def chunk(kind, data, length=None):
    return (struct.pack(">I", len(data) if length is None else length) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def claiming_png(kind):
    """A 3 x 3 glider PNG with a `kind` chunk before the image data whose head
    claims CLAIMED bytes: 179 bytes in all."""
    header = struct.pack(">IIBBBBB", 3, 3, 1, 0, 0, 0, 0)
    rows = b"\x00\xa0\x00\xc0\x00\x00"
    text = b"Comment\x00" + (b"\x00" if kind == b"zTXt" else b"") + b"x" * (87 if kind == b"zTXt" else 88)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(kind, text, CLAIMED) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


class ClaimingPngTest(unittest.TestCase):
    def run_kit(self, d, args, stdin_path, address_space):
        """The kit under an address-space limit; its status, standard error and
        resident peak in MB."""
        def limits():
            if address_space and not sanitized(harness.ARGS.kit):
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        with open(stdin_path, "rb") as stdin:
            p = subprocess.Popen([os.path.abspath(harness.ARGS.kit), *args], cwd=d, stdin=stdin,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limits)
            try:
                _, err = p.communicate(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                p.kill()
                p.communicate()
                raise
        # The peak of this child alone: wait4 would need the pid before
        # communicate reaps it, so compare the children's peak, which only
        # grows, against the bound (every earlier child was bounded too).
        peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        return p.returncode, err.decode(errors="replace"), peak_kb / 1024

    def test_refused_at_once_with_little_memory(self):
        with temp_dir() as d:
            empty = write(d, "empty", b"")
            for kind in (b"tEXt", b"zTXt"):
                png = claiming_png(kind)
                self.assertEqual(len(png), 179)
                plain = write(d, "big.png", png)
                packed = write(d, "big.png.gz", gzip.compress(png))
                cases = [
                    ("a file", ["pattern", plain, "-o", "out.bmp"], empty),
                    ("gzipped", ["pattern", packed, "-o", "out.bmp"], empty),
                    ("standard input", ["pattern", "-", "-o", "out.bmp"], plain),
                    ("standard input, gzipped", ["pattern", "-", "-o", "out.bmp"], packed),
                ]
                for name, args, stdin_path in cases:
                    for address_space in (4_000_000 * 1024, 300_000 * 1024):
                        with self.subTest(kind=kind.decode(), input=name, ulimit_v=address_space // 1024):
                            status, err, peak_mb = self.run_kit(d, args, stdin_path, address_space)
                            self.assertEqual(status, 2, err)
                            self.assertIn("the %s chunk claims %d bytes" % (kind.decode(), CLAIMED), err)
                            self.assertLess(peak_mb, RESIDENT_BOUND_MB, err)
                            self.assertFalse(os.path.exists(os.path.join(d, "out.bmp")))


if __name__ == "__main__":
    harness.main()

"""Helpers for the end-to-end tests: the built binaries in temporary
directories, under a pseudo-terminal, with no display or in a real window
under Xvfb."""

import argparse
import contextlib
import fcntl
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

ARGS = None

PATTERN_SKIP = 61
ROW_BYTES = 80
PLANE_BYTES = 480 * 80


def parse_args():
    """Takes --tablife/--kit/--source off argv, leaving unittest's own."""
    global ARGS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tablife", required=True)
    parser.add_argument("--kit", default="")
    parser.add_argument("--source", default="")
    ARGS, rest = parser.parse_known_args()
    sys.argv = [sys.argv[0]] + rest
    return ARGS


def main():
    parse_args()
    unittest.main(verbosity=2)


def life_table_text(birth=(3,), survive=(2, 3)):
    """A rule table in the file's layout for a Life-like rule, written out
    independently of the kit: entry v as 2v, CR LF."""
    lines = []
    for index in range(32768):
        def cell(row, col):
            return (index >> (5 * row + 4 - col)) & 1
        entry = 0
        for col in (1, 2, 3):
            n = sum(cell(r, col + dc) for r in range(3) for dc in (-1, 0, 1)) - cell(1, col)
            live = cell(1, col)
            entry = entry << 1 | int((n in survive) if live else (n in birth))
        lines.append(str(2 * entry))
    return "\r\n".join(lines) + "\r\n"


_LIFE = None


def life_table():
    global _LIFE
    if _LIFE is None:
        _LIFE = life_table_text()
    return _LIFE


def plane_with(cells):
    """480 x 80 bytes with the given (screen row, column) cells live."""
    plane = bytearray(PLANE_BYTES)
    for row, col in cells:
        plane[row * ROW_BYTES + col // 8] |= 0x80 >> (col % 8)
    return plane


def write_run_files(directory, plane=None, table=None):
    with open(os.path.join(directory, "life.txt"), "w", newline="") as f:
        f.write(life_table() if table is None else table)
    with open(os.path.join(directory, "1.bmp"), "wb") as f:
        f.write(bytes(PATTERN_SKIP) + bytes(plane if plane is not None else bytearray(PLANE_BYTES)))


@contextlib.contextmanager
def temp_dir():
    d = tempfile.mkdtemp(prefix="tablife-e2e-")
    try:
        yield d
    finally:
        shutil.rmtree(d, ignore_errors=True)


def headless_env(**extra):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["SDL_VIDEODRIVER"] = "offscreen"
    env.update(extra)
    return env


def kit(*args, cwd, timeout=120, **kw):
    """tablife-kit with `args` in `cwd`; its standard output and error are
    captured unless `kw` says otherwise."""
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([os.path.abspath(ARGS.kit), *args], cwd=cwd, timeout=timeout, **kw)


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


def write(directory, name, data):
    """Writes `data` (text as UTF-8) to a file and returns its path."""
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    return path


def rle_body_cells(lines):
    """The live cells (row, column) of the RLE body in `lines`, from the top
    left of its box, up to the first '!'."""
    cells, x, y, n = set(), 0, 0, ""
    for ch in "".join(lines):
        if ch.isdigit():
            n += ch
            continue
        k, n = int(n or 1), ""
        if ch in "b.":
            x += k
        elif ch in "oA":
            cells.update((y, x + i) for i in range(k))
            x += k
        elif ch == "$":
            x, y = 0, y + k
        elif ch == "!":
            break
    return cells


def run_detached(argv, cwd, env, timeout=60, **kw):
    """Runs with no controlling terminal: console text goes to stdout."""
    return subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          start_new_session=True, timeout=timeout, **kw)


class PtyProcess:
    """A process whose controlling terminal is a fresh pseudo-terminal.
    `setup` runs in the child once the terminal is its own, before the
    program starts (limits, ignored signals); `stdout` sends standard output
    elsewhere than the terminal; `before` gets the terminal's name before the
    program starts."""

    def __init__(self, argv, cwd, env, setup=None, stdout=None, before=None):
        self.master, self.slave = pty.openpty()
        self.mode_before = termios.tcgetattr(self.slave)
        if before:
            before(os.ttyname(self.slave))
        slave = self.slave

        def make_controlling():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if setup:
                setup()

        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave if stdout is None else stdout,
                                     stderr=subprocess.PIPE, preexec_fn=make_controlling, close_fds=True)
        self.output = b""

    def mode(self):
        return termios.tcgetattr(self.slave)

    def wait_for_key_mode(self, timeout=10):
        """Until the program has put the terminal into single-key mode."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.mode()[3] & termios.ICANON:
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.01)
        return False

    def send(self, data):
        os.write(self.master, data)

    def read_available(self, wait=0.0):
        while True:
            ready, _, _ = select.select([self.master], [], [], wait)
            if not ready:
                return self.output
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return self.output
            if not chunk:
                return self.output
            self.output += chunk
            wait = 0.0

    def wait(self, timeout=30):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.read_available(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            raise AssertionError("the program did not end within %s s" % timeout)
        self.read_available(0.05)
        self.stderr = self.proc.stderr.read()
        return self.proc.returncode

    def pending_input(self):
        """What is still queued on the terminal for whatever runs next."""
        attrs = termios.tcgetattr(self.slave)
        raw = list(attrs)
        raw[3] &= ~(termios.ICANON | termios.ECHO)
        raw[6] = list(attrs[6])
        raw[6][termios.VMIN] = 0
        raw[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        try:
            data = b""
            while True:
                chunk = os.read(self.slave, 100)
                if not chunk:
                    return data
                data += chunk
        finally:
            termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.master, self.slave):
            with contextlib.suppress(OSError):
                os.close(fd)


# ImageMagick's own convert, not a stand-in earlier on PATH.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


class Xvfb:
    """A private X server for the window tests."""

    def __init__(self, width=1024, height=768):
        self.display = None
        self.proc = None
        if not shutil.which("Xvfb"):
            return
        # Xvfb picks a free display itself and says which (-displayfd), so
        # that servers started at once by tests run in parallel never share
        # one.
        read_end, write_end = os.pipe()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                                 "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if number.strip().isdigit() and proc.poll() is None:
            self.display = ":%d" % int(number)
            self.proc = proc
            return
        proc.kill()
        proc.wait()

    def env(self):
        env = dict(os.environ)
        env.pop("SDL_VIDEODRIVER", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display
        return env

    def xdotool(self, *args, timeout=20):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True, timeout=timeout)

    def find_window(self, timeout=20):
        r = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^tablife", timeout=timeout)
        ids = r.stdout.split()
        return ids[0] if ids else None

    def press_until_ended(self, proc, window, *keys, timeout=20):
        """Presses `keys` in `window` until `proc` ends; returns what
        communicate() gives. A key pressed while the window is still being
        set up can be lost, as on any X server, so on a crowded machine the
        keys go again each second and a test waits for the end, not for the
        first press."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.xdotool("windowfocus", "--sync", window, timeout=5)
                self.xdotool("key", "--window", window, *keys, timeout=5)
            except subprocess.TimeoutExpired:
                pass
            try:
                return proc.communicate(timeout=max(0.1, min(1.0, deadline - time.monotonic())))
            except subprocess.TimeoutExpired:
                if time.monotonic() >= deadline:
                    raise

    def screenshot_grey(self, window, height=480):
        """The top 640 x `height` pixels of the window as grey levels 0 to
        255, row by row."""
        xwd = subprocess.run(["xwd", "-silent", "-id", window], env=self.env(), capture_output=True, timeout=20)
        return subprocess.run([CONVERT, "xwd:-", "-crop", "640x%d+0+0" % height, "+repage", "-colorspace", "gray",
                               "-depth", "8", "gray:-"], input=xwd.stdout, capture_output=True, timeout=20).stdout

    def screenshot_plane(self, window):
        """The window's 640 x 480 content as plane bytes (white = set)."""
        gray = self.screenshot_grey(window)
        assert len(gray) == 640 * 480, len(gray)
        plane = bytearray(PLANE_BYTES)
        for i, value in enumerate(gray):
            if value >= 128:
                plane[i // 8] |= 0x80 >> (i % 8)
        return bytes(plane)

    def save_png(self, window, path):
        xwd = subprocess.run(["xwd", "-silent", "-id", window], env=self.env(), capture_output=True, timeout=20)
        subprocess.run([CONVERT, "xwd:-", path], input=xwd.stdout, check=True, timeout=20)

    def request_close(self, window):
        """Asks the window to close as a window manager's close button does:
        a WM_DELETE_WINDOW client message."""
        import ctypes
        import ctypes.util

        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

        dpy = x11.XOpenDisplay(self.display.encode())
        assert dpy, "cannot open " + self.display
        try:
            event = ClientMessage()
            event.type = 33  # ClientMessage
            event.window = int(window)
            event.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            event.format = 32
            event.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            assert x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
            x11.XFlush(dpy)
        finally:
            x11.XCloseDisplay(dpy)

    def close(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()


class XvfbTestCase(unittest.TestCase):
    """Tests that share one Xvfb, `self.x`; skipped where Xvfb is missing."""

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()
        if not cls.x.display:
            raise unittest.SkipTest("Xvfb is not installed")

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

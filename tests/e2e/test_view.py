"""tablife-kit view as a user meets it: the built kit in a real window under
Xvfb, driven with xdotool; what it shows and saves is checked against
`tablife-kit run` of the same files and generation count."""

import functools
import os
import re
import signal
import subprocess
import time
import unittest

import harness
from harness import CONVERT, PATTERN_SKIP, ROW_BYTES, plane_with, temp_dir, write_run_files, XvfbTestCase
from test_display_faults import sanitized

WIDTH, HEIGHT = 640, 478  # the window at one pixel a cell: the world rows
RING = WIDTH * HEIGHT     # the world's cells in reading order, a ring
MAX_SIDE = 8192           # no window is set larger, either way
TITLE = re.compile(r"^tablife-kit view: generation ([\d,]+), population ([\d,]+), ([\d,]+) gen/s(.*)$")
LINE = re.compile(rb"^generations=(\d+) seconds=[\d.]+ rate=[\d.]+ population=(\d+) kernel=(\S+)\n$")
GLIDER_RLE = "x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n"


kit = functools.partial(harness.kit, timeout=300)


def ring_bits(plane):
    """The world rows 1 to 478 of 480 x 80 bytes as 0/1, in reading order."""
    return [(byte >> (7 - b)) & 1 for byte in plane[ROW_BYTES:ROW_BYTES * 479] for b in range(8)]


def world_after(d, generations, *pattern_args):
    """The world rows after `generations` of `tablife-kit run`, and its line."""
    r = kit("run", *pattern_args, "-n", str(generations), "-o", "after.bmp", cwd=d)
    assert r.returncode == 0, r.stderr
    with open(os.path.join(d, "after.bmp"), "rb") as f:
        return ring_bits(f.read()[PATTERN_SKIP:]), LINE.match(r.stdout)


def wrapped(ring, dx, dy):
    """The window at one pixel a cell with the view moved dx cells right and
    dy down: pixel (x, y) shows ring cell (y + dy) * 640 + x + dx."""
    return [ring[((y + dy) * WIDTH + x + dx) % RING] for y in range(HEIGHT) for x in range(WIDTH)]


class ViewCase(XvfbTestCase):
    """The view in a window, and what it shows."""

    def start(self, d, *args):
        out = open(os.path.join(d, "view.out"), "wb")
        err = open(os.path.join(d, "view.err"), "wb")
        proc = subprocess.Popen([os.path.abspath(harness.ARGS.kit), "view", *args], cwd=d, env=self.x.env(),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err, start_new_session=True)

        def stop():
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            out.close()
            err.close()

        self.addCleanup(stop)
        self.proc, self.out_path, self.err_path = proc, out.name, err.name
        r = self.x.xdotool("search", "--sync", "--onlyvisible", "--name", "^tablife-kit view")
        ids = r.stdout.split()
        self.assertTrue(ids, "no window appeared")
        self.window = ids[-1]
        self.x.xdotool("windowfocus", "--sync", self.window)

    def errors(self):
        with open(self.err_path, "rb") as f:
            return f.read()

    def key(self, *keys):
        self.x.xdotool("key", "--window", self.window, *keys)

    def title(self):
        name = self.x.xdotool("getwindowname", self.window).stdout.strip()
        m = TITLE.match(name)
        self.assertTrue(m, "title %r" % name)
        return (int(m.group(1).replace(",", "")), int(m.group(2).replace(",", "")),
                int(m.group(3).replace(",", "")), m.group(4))

    def wait_for(self, what, condition, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            value = what()
            if condition(value):
                return value
            if time.monotonic() > deadline:
                self.fail("gave up waiting; last %r" % (value,))
            time.sleep(0.05)

    def screenshot(self):
        """The window's pixels as grey levels 0 to 255, row by row."""
        grey = self.x.screenshot_grey(self.window, HEIGHT)
        self.assertEqual(len(grey), WIDTH * HEIGHT)
        return grey

    def shown(self):
        return [int(v >= 128) for v in self.screenshot()]

    def assert_shows(self, expected, what):
        deadline = time.monotonic() + 10
        while True:
            got = self.shown()
            if got == expected:
                return
            if time.monotonic() > deadline:
                wrong = sum(a != b for a, b in zip(got, expected))
                self.fail("%s: %d of %d pixels differ" % (what, wrong, len(expected)))
            time.sleep(0.1)

    def drag_select(self, x0, y0, x1, y1):
        # As a hand does it: Shift is down before the button, up after it.
        self.x.xdotool("mousemove", "--window", self.window, str(x0), str(y0))
        self.x.xdotool("keydown", "shift")
        time.sleep(0.2)
        self.x.xdotool("mousedown", "1")
        self.x.xdotool("mousemove", "--window", self.window, str(x1), str(y1))
        time.sleep(0.2)
        self.x.xdotool("mouseup", "1")
        time.sleep(0.2)
        self.x.xdotool("keyup", "shift")

    def quit(self, key="q"):
        self.key(key)
        self.assertEqual(self.proc.wait(timeout=20), 0, self.errors())
        with open(self.out_path, "rb") as f:
            return f.read()

    def at_start(self):
        """The generation of the first title: a view starts paused at 0."""
        generation, _, _, rest = self.wait_for(self.title, lambda t: t[3].endswith(", paused"))
        self.assertEqual(generation, 0)
        return generation

    def paused_generation(self):
        """Pauses, and the generation the title then stands still at."""
        self.key("space")
        generation = self.wait_for(self.title, lambda t: t[3].endswith(", paused"))[0]
        time.sleep(0.5)
        self.assertEqual(self.title()[0], generation, "the generation moved while paused")
        return generation


class ViewTest(ViewCase):
    def test_pause_step_restart_speed_save_and_quit(self):
        with temp_dir() as d:
            self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
            self.assertEqual(kit("pattern", "random:0.3:7", "-o", "1.bmp", cwd=d).returncode, 0)
            self.start(d, "--run")
            self.wait_for(self.title, lambda t: t[0] > 0)
            g = self.paused_generation()
            world, _ = world_after(d, g)
            self.assert_shows(world, "paused at %d" % g)

            # N and Tab step one generation each: the title, the picture and
            # the population follow run -n of the same count.
            for step, key in ((1, "n"), (2, "Tab")):
                self.key(key)
                generation, population, _, _ = self.wait_for(self.title, lambda t: t[0] != g + step - 1)
                self.assertEqual(generation, g + step)
                world, line = world_after(d, g + step)
                self.assertEqual(population, int(line.group(2)))
                self.assert_shows(world, "after %s" % key)

            # S saves what is shown, under a fresh name every time.
            self.key("s")
            self.key("s")
            first, second = (os.path.join(d, "view-%d%s.png" % (g + 2, suffix)) for suffix in ("", "-2"))
            self.wait_for(lambda: os.path.exists(second), bool)
            for path in (first, second):
                grey = subprocess.run([CONVERT, path, "-depth", "8", "gray:-"], capture_output=True,
                                      timeout=20).stdout
                self.assertEqual([int(v >= 128) for v in grey], world, path)
            self.assertIn(first.encode(), self.wait_for(self.errors, lambda e: e.count(b"saved") == 2))

            # R goes back to generation 0, paused or not.
            self.key("r")
            self.wait_for(self.title, lambda t: t[0] == 0)
            start, _ = world_after(d, 0)
            self.assert_shows(start, "after R")

            # Slowest: one step a second; five faster, one generation a
            # frame, about 60 a second.
            self.key(*["minus"] * 25)
            self.wait_for(self.title, lambda t: ", 1 step a second" in t[3])
            self.key("space")
            before = self.title()[0]
            time.sleep(2.5)
            self.assertIn(self.title()[0] - before, (2, 3))
            self.key("space")
            self.key(*["plus"] * 5)
            self.wait_for(self.title, lambda t: ", at most 1 a frame" in t[3])
            self.key("space")
            before, at = self.title()[0], time.monotonic()
            time.sleep(2)
            rate = (self.title()[0] - before) / (time.monotonic() - at)
            self.assertGreater(rate, 5)
            self.assertLess(rate, 75)
            self.key(*["plus"] * 20)
            self.wait_for(self.title, lambda t: "at most" not in t[3] and t[2] > 1000)

            g = self.paused_generation()
            world, line = world_after(d, g)
            out = self.quit()
            m = LINE.match(out)
            self.assertTrue(m, out)
            self.assertEqual((int(m.group(1)), m.group(2), m.group(3)), (g, line.group(2), line.group(3)))

    def test_the_view_wraps_across_the_twisted_seam(self):
        with temp_dir() as d:
            self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
            self.assertEqual(kit("pattern", "random:0.4:11", "-o", "1.bmp", cwd=d).returncode, 0)
            self.start(d)
            g = self.at_start()
            world, _ = world_after(d, g)
            # Arrows move 32 pixels, a drag as far as the pointer goes; the
            # left edge shows the end of the row above, the top the last rows.
            # The arrows pan while paused too; the right button drags.
            self.key("Left")
            self.assert_shows(wrapped(world, -32, 0), "one Left")
            self.key("Up")
            self.assert_shows(wrapped(world, -32, -32), "Left and Up")
            self.key("Down", "Down")
            self.assert_shows(wrapped(world, -32, 32), "then Down twice")
            self.x.xdotool("mousemove", "--window", self.window, "300", "200")
            self.x.xdotool("mousedown", "3")
            self.x.xdotool("mousemove", "--window", self.window, "340", "150")
            self.x.xdotool("mouseup", "3")
            self.assert_shows(wrapped(world, -72, 82), "after a drag")
            self.key("Right", "Right")
            self.assert_shows(wrapped(world, -8, 82), "then Right twice")
            # F: home, the world as at start.
            self.key("f")
            self.assert_shows(world, "after F")
            self.quit("Escape")

    def test_zoom_shows_a_cell_as_a_square_of_its_size(self):
        blocks = [(r, c) for r in (239, 240) for c in (319, 320)] + [(r, c) for r in (100, 101) for c in (99, 100)]
        with temp_dir() as d:
            write_run_files(d, plane_with(blocks))
            self.start(d)
            self.at_start()

            def squares():
                """The runs of white pixels (first, length) across and down
                the middle block's first lit row and column, or None."""
                grey = self.screenshot()
                white = lambda x, y: grey[y * WIDTH + x] >= 128
                # Column 321 lies in a cell at every zoom, not on a grid line.
                row = next((y for y in range(HEIGHT) if white(WIDTH // 2 + 1, y)), None)
                if row is None:
                    return None
                column = next(x for x in range(WIDTH) if white(x, row))
                return runs([white(x, row) for x in range(WIDTH)]), runs([white(column, y) for y in range(HEIGHT)])

            def runs(line):
                found, start = [], None
                for i, on in enumerate(line + [False]):
                    if on and start is None:
                        start = i
                    elif not on and start is not None:
                        found.append((start, i - start))
                        start = None
                return found

            # Two live cells side by side in each direction: one square of 2z
            # below 4 pixels a cell, then two of z - 1 with a grid line between.
            for zoom in (2, 4, 8, 16):
                self.key("z")
                expected = [2 * zoom] if zoom < 4 else [zoom - 1, zoom - 1]
                across, down = self.wait_for(squares, lambda s: s is not None and [n for _, n in s[0]] == expected
                                             and [n for _, n in s[1]] == expected)
                if zoom >= 4:
                    self.assertEqual(across[1][0] - across[0][0], zoom)
            self.key("z")  # no further than 16
            time.sleep(0.3)
            self.assertEqual([n for _, n in squares()[0]], [15, 15])
            self.key("x", "x", "x", "x")
            self.assert_shows(ring_bits(plane_with(blocks)), "back at one pixel a cell")

            # The wheel zooms about the pointer: the block under it, cells 99
            # and 100 of rows and columns, becomes pixels 98 to 101 of both.
            self.x.xdotool("mousemove", "--window", self.window, "100", "100")
            self.x.xdotool("click", "4")
            under = {(x, y) for x in range(98, 102) for y in range(98, 102)}
            grey = self.wait_for(self.screenshot, lambda g: all(g[y * WIDTH + x] >= 128 for x, y in under))
            # Both blocks in sight, at two pixels a cell.
            self.assertEqual(sum(v >= 128 for v in grey), 2 * 4 * 4)
            self.quit()

    def test_each_press_of_s_saves_a_file_of_its_own(self):
        with temp_dir() as d:
            write_run_files(d, plane_with([(200, 300), (200, 301), (200, 302)]))
            self.start(d)
            g = self.at_start()
            names = ["view-%d.png" % g] + ["view-%d-%d.png" % (g, n) for n in range(2, 12)]
            # Ten presses as fast as the server takes them: a release and the
            # next press come within the same millisecond.
            self.x.xdotool("key", "--delay", "0", *["s"] * 10)
            self.wait_for(self.errors, lambda e: e.count(b"saved") >= 10)
            # Held down, the key repeats; that is still one press.
            self.x.xdotool("keydown", "s")
            time.sleep(1.5)
            self.x.xdotool("keyup", "s")
            self.wait_for(self.errors, lambda e: e.count(b"saved") >= 11)
            time.sleep(0.5)
            self.assertEqual(sorted(n for n in os.listdir(d) if n.startswith("view-")), sorted(names))
            self.assertEqual(self.errors().count(b"saved"), 11)
            self.quit()

    def test_a_window_sized_past_any_screen_is_set_back(self):
        with temp_dir() as d:
            write_run_files(d)
            self.start(d)
            self.x.xdotool("windowsize", self.window, "20000", "20000")
            time.sleep(1.5)
            self.assertIsNone(self.proc.poll(), self.errors())
            geometry = self.x.xdotool("getwindowgeometry", self.window).stdout
            width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
            self.assertLessEqual(max(width, height), MAX_SIDE, geometry)
            # A frame of the largest window is 256 MB; one of 20000 x 20000, 1.5 GB.
            # (A sanitizer keeps shadow memory of its own for every frame.)
            if not sanitized(harness.ARGS.kit):
                with open("/proc/%d/status" % self.proc.pid) as f:
                    peak = int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1)) * 1024
                self.assertLess(peak, 2 * MAX_SIDE * MAX_SIDE * 4, "resident at most %d MB" % (peak >> 20))
            self.assertTrue(LINE.match(self.quit()))

    def test_ctrl_c_a_kill_or_the_close_button_end_the_view_as_q_does(self):
        for how in ("SIGINT", "SIGTERM", "close button"):
            with self.subTest(how), temp_dir() as d:
                write_run_files(d)
                self.start(d, "--run")
                self.wait_for(self.title, lambda t: t[0] > 0)
                if how == "close button":
                    self.x.request_close(self.window)
                else:
                    self.proc.send_signal(getattr(signal, how))
                self.assertEqual(self.proc.wait(timeout=20), 0, self.errors())
                with open(self.out_path, "rb") as f:
                    self.assertTrue(LINE.match(f.read()))

    def test_no_display_is_status_1_with_the_reason(self):
        cases = [("no DISPLAY", {}), ("a display nobody serves", {"DISPLAY": ":199"})]
        for name, extra in cases:
            with self.subTest(name), temp_dir() as d:
                write_run_files(d)
                env = dict(os.environ)
                for variable in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
                    env.pop(variable, None)
                env.update(extra)
                r = subprocess.run([os.path.abspath(harness.ARGS.kit), "view"], cwd=d, env=env,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stdout, b"")
                # Before it, SDL's Wayland probe may have said something of its own.
                self.assertRegex(r.stderr, rb"(^|\n)tablife-kit: no display: [^\n]+\n$")

    def test_an_imported_pattern_is_placed_as_pattern_places_it(self):
        with temp_dir() as d:
            write_run_files(d)
            with open(os.path.join(d, "glider.rle"), "w") as f:
                f.write(GLIDER_RLE)
            self.assertEqual(kit("pattern", "glider.rle", "--at", "10,20", "-o", "placed.bmp", cwd=d).returncode, 0)
            self.start(d, "--pattern", "glider.rle", "--at", "10,20", "--run")
            g = self.paused_generation()
            world, _ = world_after(d, g, "--pattern", "placed.bmp")
            self.assert_shows(world, "the glider at %d" % g)
            # A pattern file itself goes in as the program reads it.
            self.quit()
            self.start(d, "--pattern", "placed.bmp", "--run")
            g = self.paused_generation()
            world, _ = world_after(d, g, "--pattern", "placed.bmp")
            self.assert_shows(world, "the pattern file at %d" % g)
            self.quit()


def rle_world(text):
    """The live cells of an RLE the kit wrote, as ring cells: its #CXRLE Pos
    is the Golly cell of its box's top left, (-320, -239) the first cell."""
    lines = text.splitlines()
    pos = next(l for l in lines if l.startswith("#CXRLE Pos="))
    x0, y0 = map(int, pos.split("=", 1)[1].split(","))
    body = [l for l in lines if not l.startswith("#") and not l.startswith("x ")]
    return {((y0 + 239 + r) * WIDTH + x0 + 320 + c) % RING for r, c in harness.rle_body_cells(body)}


def live(ring):
    return {i for i, v in enumerate(ring) if v}


class ViewEditTest(ViewCase):
    """Editing as a Golly user does it: draw, undo, copy and paste through the
    clipboard, go to a generation, find the cycle, the help."""

    def xclip(self, *args, **kw):
        return subprocess.run(["xclip", "-selection", "clipboard", *args], env=self.x.env(), capture_output=True,
                              timeout=20, **kw)

    def click(self, x, y):
        self.x.xdotool("mousemove", "--window", self.window, str(x), str(y))
        self.x.xdotool("click", "1")

    def test_a_click_draws_undo_takes_it_back_and_q_writes_the_world(self):
        with temp_dir() as d:
            write_run_files(d)
            harness.write(d, "glider.rle", GLIDER_RLE)
            self.assertEqual(kit("pattern", "glider.rle", "-o", "placed.bmp", cwd=d).returncode, 0)
            glider, _ = world_after(d, 0, "--pattern", "placed.bmp")
            self.start(d, "--pattern", "glider.rle", "-o", "out.rle")
            self.assertEqual(self.at_start(), 0)
            # A click makes the cell under the pointer live; a second one
            # elsewhere, then undo, leaves the first alone.
            self.click(100, 100)
            self.wait_for(self.title, lambda t: t[1] == 6)
            self.click(200, 150)
            self.wait_for(self.title, lambda t: t[1] == 7)
            self.key("ctrl+z")
            self.wait_for(self.title, lambda t: t[1] == 6)
            expected = list(glider)
            expected[100 * WIDTH + 100] = 1
            self.assert_shows(expected, "the glider and the first cell")
            # A click on a live cell makes a dead stroke.
            self.click(100, 100)
            self.wait_for(self.title, lambda t: t[1] == 5)
            self.key("ctrl+shift+z")  # nothing to redo after a change: no change
            self.key("ctrl+z")
            self.wait_for(self.title, lambda t: t[1] == 6)
            self.quit()
            with open(os.path.join(d, "out.rle")) as f:
                self.assertEqual(rle_world(f.read()), live(expected))

    def test_g_goes_to_a_generation_and_until_cycle_pauses_at_the_cycle(self):
        with temp_dir() as d:
            self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
            self.assertEqual(kit("pattern", "random:0.3:7", "-o", "1.bmp", cwd=d).returncode, 0)
            self.start(d)
            self.at_start()
            self.key("g", "1", "0", "0", "0", "Return")
            generation, population, _, rest = self.wait_for(self.title, lambda t: t[0] == 1000 and
                                                           t[3].endswith(", paused"))
            world, line = world_after(d, 1000)
            self.assertEqual(population, int(line.group(2)))
            self.assert_shows(world, "at generation 1000")
            # Escape cancels the prompt and leaves the view as it was.
            self.key("g", "5", "Escape")
            time.sleep(0.5)
            self.assertEqual(self.title()[0], 1000)
            self.quit()

            r = kit("run", "--until-cycle", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            transient, period = re.match(rb"transient=(\d+) period=(\d+)", r.stdout).groups()
            self.start(d, "--until-cycle")
            title = self.wait_for(self.title, lambda t: "period" in t[3] and t[3].endswith(", paused"), timeout=60)
            self.assertIn(", transient %s, period %s" % (format(int(transient), ","), format(int(period), ",")),
                          title[3])
            self.assertEqual(title[0], int(transient))
            self.quit()

    def test_c_pauses_at_the_cycle_run_until_cycle_finds(self):
        with temp_dir() as d:
            self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
            self.assertEqual(kit("pattern", "random:0.3:7", "-o", "1.bmp", cwd=d).returncode, 0)
            r = kit("run", "--until-cycle", cwd=d)
            self.assertEqual(r.returncode, 0, r.stderr)
            transient, period = map(int, re.match(rb"transient=(\d+) period=(\d+)", r.stdout).groups())
            self.assertGreater(transient, 100)
            # From generation 0 as run finds it; from 100 the transient is
            # counted from there, and the world still stops where it repeats.
            for start_keys, since in (((), 0), (("g", "1", "0", "0", "Return"), 100)):
                with self.subTest(since=since):
                    self.start(d)
                    self.at_start()
                    if start_keys:
                        self.key(*start_keys)
                        self.wait_for(self.title, lambda t: t[0] == since and t[3].endswith(", paused"))
                    self.key("c")
                    title = self.wait_for(self.title, lambda t: "period" in t[3] and t[3].endswith(", paused"),
                                          timeout=60)
                    self.assertIn(", transient %s, period %s" % (format(transient - since, ","), format(period, ",")),
                                  title[3])
                    self.assertEqual(title[0], transient)
                    self.assert_shows(world_after(d, transient)[0], "at the cycle")
                    self.quit()

    def test_brackets_set_a_step_of_2_to_the_k_that_n_takes(self):
        with temp_dir() as d:
            self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
            self.assertEqual(kit("pattern", "random:0.3:3", "-o", "1.bmp", cwd=d).returncode, 0)
            self.start(d)
            self.at_start()
            generation = 0
            # k up three times, down once, down past 0 (no step shown there).
            for keys, k in ((("bracketright",) * 3, 3), (("bracketleft",), 2), (("bracketleft",) * 3, 0)):
                self.key(*keys)
                shown = ", step 2^%d" % k if k else ""
                self.wait_for(self.title, lambda t: (", step" not in t[3]) if not k else shown in t[3])
                self.key("n")
                generation += 2 ** k
                _, population, _, rest = self.wait_for(self.title, lambda t: t[0] == generation and
                                                       t[3].endswith(", paused"))
                world, line = world_after(d, generation)
                self.assertEqual(population, int(line.group(2)))
                self.assert_shows(world, "after a step of 2^%d" % k)
            self.quit()

    def test_undo_takes_back_a_run_and_r(self):
        # Each from generation 5: what changes the world there, then Ctrl+Z
        # back to generation 5 and its world; redo forward again.
        def run(case):
            case.key("space")
            case.wait_for(case.title, lambda t: t[0] > 50)
            return case.paused_generation()

        def restart(case):
            case.key("r")
            case.wait_for(case.title, lambda t: t[0] == 0)
            return 0

        for name, change in (("a run", run), ("R", restart)):
            with self.subTest(name), temp_dir() as d:
                self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
                self.assertEqual(kit("pattern", "random:0.3:7", "-o", "1.bmp", cwd=d).returncode, 0)
                self.start(d, "-o", "out.rle")
                self.at_start()
                self.key(*["n"] * 5)
                self.wait_for(self.title, lambda t: t[0] == 5)
                after = change(self)
                self.key("ctrl+z")
                _, population, _, _ = self.wait_for(self.title, lambda t: t[0] == 5 and t[3].endswith(", paused"))
                world, line = world_after(d, 5)
                self.assertEqual(population, int(line.group(2)))
                self.assert_shows(world, "undone to generation 5")
                self.key("ctrl+y")
                self.wait_for(self.title, lambda t: t[0] == after)
                self.assert_shows(world_after(d, after)[0], "redone to generation %d" % after)
                self.key("ctrl+z")
                self.wait_for(self.title, lambda t: t[0] == 5)
                self.quit()
                with open(os.path.join(d, "out.rle")) as f:
                    self.assertEqual(rle_world(f.read()), live(world))

    def test_a_colours_by_age_and_shift_s_saves_those_colours(self):
        with temp_dir() as d:
            write_run_files(d)
            harness.write(d, "glider.rle", GLIDER_RLE)
            self.assertEqual(kit("pattern", "glider.rle", "--at", "100,100", "-o", "placed.bmp", cwd=d).returncode, 0)
            worlds = [live(world_after(d, g, "--pattern", "placed.bmp")[0]) for g in range(9)]
            self.start(d, "--pattern", "placed.bmp")
            self.at_start()
            self.key("a")
            for g in range(1, 9):  # a frame of every generation
                self.key("n")
                self.wait_for(self.title, lambda t: t[0] == g)
            trail = set().union(*worlds) - worlds[8]
            self.assertTrue(trail)

            def classes(grey):
                return {i: ("live" if v >= 128 else "dim" if v > 0 else "dead") for i, v in enumerate(grey)}

            def expected(i):
                return "live" if i in worlds[8] else "dim" if i in trail else "dead"

            want = {i: expected(i) for i in range(WIDTH * HEIGHT)}
            grey = self.wait_for(self.screenshot, lambda g: classes(g) == want)
            # Newborn and old cells in two shades, both light.
            self.assertEqual(len({grey[i] for i in worlds[8]}), 2)

            # S stays the plain 1-bit picture; Shift+S is what the window shows.
            self.key("s", "shift+s")
            plain, coloured = (os.path.join(d, name) for name in ("view-8.png", "view-8-2.png"))
            self.wait_for(lambda: os.path.exists(coloured), bool)
            self.wait_for(self.errors, lambda e: b"in the window's colours" in e)
            for path, depth, colour_type in ((plain, 1, 0), (coloured, 8, 2)):
                with open(path, "rb") as f:
                    header = f.read(26)
                self.assertEqual((header[24], header[25]), (depth, colour_type), path)
            saved = subprocess.run([CONVERT, coloured, "-colorspace", "gray", "-depth", "8", "gray:-"],
                                   capture_output=True, timeout=20).stdout
            self.assertEqual(saved, bytes(grey))

            # A off: black and white again; an edit starts the history over.
            self.key("a")
            self.assert_shows([int(i in worlds[8]) for i in range(WIDTH * HEIGHT)], "colour by age off")
            self.assertEqual(set(self.screenshot()), {0, 255})
            self.key("a")
            self.click(500, 400)
            self.wait_for(self.title, lambda t: t[1] == 6)
            grey = self.wait_for(self.screenshot, lambda g: not any(0 < v < 128 for v in g))
            self.assertEqual({i for i, v in enumerate(grey) if v}, worlds[8] | {400 * WIDTH + 500})
            self.quit()

    def test_h_shows_the_help_and_any_key_closes_it(self):
        with temp_dir() as d:
            write_run_files(d, plane_with([(200, 300), (200, 301), (200, 302)]))
            self.start(d)
            self.at_start()
            before = self.x.screenshot_grey(self.window, HEIGHT)
            for key in ("h", "question"):
                self.key(key)
                self.wait_for(lambda: self.x.screenshot_grey(self.window, HEIGHT), lambda g: g != before)
                self.key("a")
                self.wait_for(lambda: self.x.screenshot_grey(self.window, HEIGHT), lambda g: g == before)
            self.quit()


class ViewClipboardTest(ViewCase):
    """The clipboard through xclip, each case on an X server of its own: the
    xclip that owns the clipboard lives until its server ends."""

    def setUp(self):
        self.x = harness.Xvfb()
        self.addCleanup(self.x.close)
        if not self.x.display:
            self.skipTest("Xvfb is not installed")

    def xclip(self, *args, **kw):
        return subprocess.run(["xclip", "-selection", "clipboard", *args], env=self.x.env(), capture_output=True,
                              timeout=20, **kw)

    def test_copy_puts_the_world_on_the_clipboard_and_paste_puts_a_block_at_the_pointer(self):
        with temp_dir() as d:
            self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
            self.assertEqual(kit("pattern", "random:0.2:5", "-o", "1.bmp", cwd=d).returncode, 0)
            world, _ = world_after(d, 0)
            self.start(d, "-o", "out.rle")
            self.at_start()
            self.key("ctrl+c")
            copied = self.wait_for(lambda: self.xclip("-o").stdout, lambda t: t.startswith(b"#CXRLE Pos="))
            self.assertIn(b"rule = B3/S23:T640,478+1", copied)
            harness.write(d, "copied.rle", copied)
            self.assertEqual(kit("pattern", "copied.rle", "-o", "copied.bmp", cwd=d).returncode, 0)
            with open(os.path.join(d, "copied.bmp"), "rb") as f:
                self.assertEqual(ring_bits(f.read()[PATTERN_SKIP:]), world)
            # A block, and a text that is no pattern: refused, nothing changes.
            self.x.xdotool("mousemove", "--window", self.window, "300", "200")
            subprocess.run(["xclip", "-selection", "clipboard"], input=b"no pattern here\n", env=self.x.env(),
                           timeout=20)
            population = self.title()[1]
            self.key("ctrl+v")
            time.sleep(0.5)
            self.assertEqual(self.title()[1], population)
            subprocess.run(["xclip", "-selection", "clipboard"], input=b"x = 2, y = 2, rule = B36/S23\n2o$2o!\n",
                           env=self.x.env(), timeout=20)
            self.key("ctrl+v")
            expected = list(world)
            for r, c in ((200, 300), (200, 301), (201, 300), (201, 301)):
                expected[r * WIDTH + c] = 1
            self.assert_shows(expected, "the block pasted at the pointer")
            self.quit()
            with open(os.path.join(d, "out.rle")) as f:
                text = f.read()
            self.assertEqual(rle_world(text), live(expected))
            self.assertIn("rule = B3/S23:", text)  # the pasted block's rule was not applied


    def test_shift_drag_selects_and_ctrl_x_or_delete_clears_just_that(self):
        with open(harness.ARGS.kit, "rb") as f:
            if b"__tsan_init" in f.read():
                # Under ThreadSanitizer the window's key and mouse events,
                # which reach the viewer by two paths, have come out of order
                # for a Shift+drag sent at once; the release, clang and
                # AddressSanitizer runs check it.
                self.skipTest("Shift+drag timing under ThreadSanitizer")
        # At one pixel a cell, pixel (x, y) is cell (y, x); the rectangle
        # takes both corners in.
        box = {r * WIDTH + c for r in range(100, 141) for c in range(100, 151)}
        for key, selected, on_clipboard in (("ctrl+x", True, True), ("Delete", True, False)):
            with self.subTest(key=key, selected=selected), temp_dir() as d:
                self.assertEqual(kit("rule", "B3/S23", "-o", "life.txt", cwd=d).returncode, 0)
                self.assertEqual(kit("pattern", "random:0.3:9", "-o", "1.bmp", cwd=d).returncode, 0)
                world = live(world_after(d, 0)[0])
                self.start(d, "-o", "out.rle")
                self.at_start()
                subprocess.run(["xclip", "-selection", "clipboard"], input=b"untouched\n", env=self.x.env(), timeout=20)
                if selected:
                    self.drag_select(100, 100, 150, 140)
                gone = box if selected else set()
                self.key(key)
                self.wait_for(self.title, lambda t: t[1] == len(world - gone))
                self.assertEqual(self.title()[0], 0)
                # The view owns what it cut while it runs.
                clipboard = self.wait_for(lambda: self.xclip("-o").stdout.decode(),
                                          lambda t: t.startswith("#CXRLE") == on_clipboard)
                if on_clipboard:
                    self.assertEqual(rle_world(clipboard), world & box)
                else:
                    time.sleep(0.5)
                    self.assertEqual(self.xclip("-o").stdout.decode(), "untouched\n")
                self.quit()
                with open(os.path.join(d, "out.rle")) as f:
                    self.assertEqual(rle_world(f.read()), world - gone)


if __name__ == "__main__":
    harness.main()

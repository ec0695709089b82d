#!/usr/bin/python3
"""The settings window of the real program, end to end, under its own Xvfb.

Starts VarnelZuvuz with a fresh HOME and XDG folders, opens the settings with Ctrl+, (after giving
the menu bar strip the keyboard focus), goes to the Memory page with the keyboard, chooses the last
graph ("Level") and turns "Show process list" on, closes the window with Ctrl+W and ends the program
with SIGTERM. The stored settings document "preferences.v1" of defaults.json (JSON under
{"$data": base64}) must then hold both values. A second start must show them: on the Memory page the
two switches that are on are drawn in the accent colour, and the strip draws a level graph (the
uniform track of a bar) where the first start drew text only.

Usage: settings_end_to_end.py <VarnelZuvuz> [<folder for screenshots>]
Exits 0 when every check holds, 1 otherwise (77 when Xvfb or xdotool is missing).
"""

import base64
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

DOCUMENT_KEY = "preferences.v1"
ACCENT = (0x00, 0x7A, 0xFF)
# Waits are stretched by this factor where the machine is slow or busy (scripts/test sets it).
TIME_SCALE = float(os.environ.get("VARNEL_E2E_TIME_SCALE", "1"))


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Screen:
    """An Xvfb server on a free display whose framebuffer is read from its XWD file."""

    def __init__(self, folder):
        self.folder = folder
        # A display number the server reported can still be unusable when another test's server on
        # that number is ending beside this one (seen once in many runs): such a server is replaced.
        # The server never resets (-noreset): a reset when the probe below disconnects, its last
        # client, could refuse the program connecting at that moment.
        for _ in range(3):
            self.start()
            if self.answers():
                return
            self.stop()
        fail("Xvfb started but its display never answered")

    def answers(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if subprocess.run(["xwininfo", "-root", "-display", self.display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return True
            time.sleep(0.2)
        return False

    def start(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             "-noreset", "-fbdir", self.folder], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def rows(self, first=0, last=None):
        """(width, height, rows) of the screen now: the rows from `first` up to `last` (the last row when
        none), each as bytes of r, g, b per pixel."""
        with open(os.path.join(self.folder, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        header = struct.unpack(">25I", data[:100])
        header_size, width, height = header[0], header[4], header[5]
        byte_order, bits, stride, colours = header[7], header[11], header[12], header[19]
        if bits != 32:
            fail("unexpected screen depth %d" % bits)
        start = header_size + colours * 12
        # Where red, green and blue are in a pixel's four bytes.
        at = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
        rows = []
        for y in range(first, height if last is None else min(last, height)):
            line = data[start + y * stride:start + y * stride + width * 4]
            row = bytearray(len(line) // 4 * 3)
            for k in range(3):
                row[k::3] = line[at[k]::4]
            rows.append(bytes(row))
        return width, height, rows

    def save(self, path):
        width, height, rows = self.rows()
        raw = b"".join(b"\0" + row for row in rows)

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Program:
    def __init__(self, executable, screen, home):
        self.screen = screen
        environment = dict(os.environ)
        environment.update({
            "DISPLAY": screen.display, "QT_QPA_PLATFORM": "xcb", "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_RUNTIME_DIR": os.path.join(home, "run"),
            # Qt and the fonts keep caches for the process's life; leaks are not this test's matter.
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            environment.pop(name, None)
        environment["LANG"] = "C.UTF-8"
        os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.environment = environment
        self.process = subprocess.Popen([executable], env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.strip = self.wait_for_window(lambda name, size: 24 <= size[1] <= 48 and size[0] > 600, "the strip")

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.environment, check=True, capture_output=True)

    def windows(self):
        """(id, name, (width, height), (x, y)) of the top-level windows."""
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=self.environment, capture_output=True,
                              text=True).stdout
        found = []
        for line in tree.splitlines():
            parts = line.split()
            if len(parts) < 3 or not parts[0].startswith("0x") or '"' not in line:
                continue
            name = line.split('"')[1]
            geometry = line.rsplit(")", 1)[-1].split()[0] if ")" in line else parts[-2]
            size, x, y = geometry.split("+")[0], geometry.split("+")[1], geometry.split("+")[2]
            width, height = (int(v) for v in size.split("x"))
            found.append((parts[0], name, (width, height), (int(x), int(y))))
        return found

    def wait_for_window(self, accept, what, timeout=30):
        deadline = time.monotonic() + timeout * TIME_SCALE
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                fail("the program ended while waiting for %s: %s" % (what, self.output()))
            for window in self.windows():
                if accept(window[1], window[2]):
                    return window
            time.sleep(0.2)
        fail("no window for %s" % what)

    def focus(self, window, timeout=30):
        """Gives `window` the keyboard; a window listed but not yet mapped refuses it, so this tries again."""
        deadline = time.monotonic() + timeout * TIME_SCALE
        while True:
            done = subprocess.run(["xdotool", "windowfocus", window], env=self.environment, capture_output=True)
            if done.returncode == 0:
                return
            if time.monotonic() >= deadline:
                fail("window %s never took the keyboard: %s" % (window, done.stderr.decode(errors="replace")))
            time.sleep(0.2)

    def keys(self, *keys):
        self.xdotool("key", "--delay", "120", *keys)
        time.sleep(0.8)

    def open_settings(self):
        self.focus(self.strip[0])
        time.sleep(0.3)
        self.keys("ctrl+comma")
        window = self.wait_for_window(lambda name, size: size[0] == 720 and size[1] >= 520, "the settings window")
        self.focus(window[0])
        time.sleep(0.5)
        return window

    def terminate(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30 * TIME_SCALE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the program did not end within %d s of SIGTERM" % (30 * TIME_SCALE))
        if self.process.returncode != 0:
            fail("the program ended with %d: %s" % (self.process.returncode, self.output()))

    def output(self):
        return self.process.stdout.read().decode(errors="replace") if self.process.stdout else ""


def accent_blobs(screen, window):
    """The number of separate accent-coloured areas of a switch's size in the window's detail column
    (right of the 200-point sidebar): the switches that are on."""
    (x0, y0), (width, height) = window[3], window[2]
    _, _, rows = screen.rows(y0, y0 + height)
    # Per channel, a byte 1 where the channel is near the accent's; a pixel is marked where all three are.
    near = [bytes(int(abs(value - ACCENT[k]) < 12) for value in range(256)) for k in range(3)]
    marked = set()
    for y, row in enumerate(rows, y0):
        part = row[(x0 + 200) * 3:(x0 + width) * 3]
        hits = part[0::3].translate(near[0])
        hits = int.from_bytes(hits, "big") & int.from_bytes(part[1::3].translate(near[1]), "big") \
            & int.from_bytes(part[2::3].translate(near[2]), "big")
        if not hits:
            continue
        hits = hits.to_bytes(len(part) // 3, "big")
        at = hits.find(1)
        while at >= 0:
            marked.add((x0 + 200 + at, y))
            at = hits.find(1, at + 1)
    blobs = 0
    while marked:
        stack = [marked.pop()]
        area = 0
        while stack:
            x, y = stack.pop()
            area += 1
            for neighbour in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if neighbour in marked:
                    marked.remove(neighbour)
                    stack.append(neighbour)
        # A switch's capsule, not the thin focus ring or an edge pixel.
        if area >= 150:
            blobs += 1
    return blobs


def when_shown(measure, expected, timeout=20):
    """Measures the screen until it shows `expected`, or until `timeout` seconds (scaled) have passed:
    what was measured last. A page or the strip draws its state a moment after the input or the
    start that set it, later on a busy machine."""
    deadline = time.monotonic() + timeout * TIME_SCALE
    while True:
        value = measure()
        if expected(value) or time.monotonic() > deadline:
            return value
        time.sleep(0.3)


def level_bar_rows(screen):
    """The most consecutive rows of the strip that hold a run of at least 16 pixels of one colour
    plainly other than the strip's own (the items' grounds differ from it by a shade), not the grey of the other applications' stand-in squares: the track
    of a level graph. Text never draws such a run."""
    width, _, rows = screen.rows(0, 24)
    rows = [list(zip(row[0::3], row[1::3], row[2::3])) for row in rows]
    background = rows[2][2]
    best = current = 0
    for y in range(24):
        row = rows[y]
        found = False
        run = 1
        for x in range(1, width):
            run = run + 1 if row[x] == row[x - 1] else 1
            r, g, b = row[x]
            square = abs(r - 130) < 8 and abs(g - 130) < 8 and abs(b - 130) < 8
            distinct = sum(abs(c - d) for c, d in zip(row[x], background)) > 24
            if run >= 16 and distinct and not square:
                found = True
                break
        current = current + 1 if found else 0
        best = max(best, current)
    return best


def stored_preferences(home):
    path = os.path.join(home, "config", "com.ostrand.VarnelZuvuz", "defaults.json")
    if not os.path.exists(path):
        fail("no defaults.json was written")
    with open(path, encoding="utf-8") as f:
        defaults = json.load(f)
    value = defaults.get(DOCUMENT_KEY)
    if not isinstance(value, dict) or "$data" not in value:
        fail("%s is not stored as data: %r" % (DOCUMENT_KEY, value))
    return json.loads(base64.b64decode(value["$data"]))


def memory_settings(document):
    modules = document.get("modules") if isinstance(document, dict) else None
    for module in modules or []:
        if module.get("kind") == "memory":
            return module
    fail("the stored document has no memory module: %r" % document)


def go_to_memory_page(program, window):
    """Down through the sidebar, which holds the focus on "General" (then Menu Bar, Performance, the
    "Modules" header, CPU, Memory), one key at a time until the window's title names the Memory
    page: each key waits for the page it shows, so a key that reaches the window late is never
    followed by one too many."""
    def title():
        return next((name for wid, name, _, _ in program.windows() if wid == window[0]), "")

    for _ in range(8):
        shown = title()
        if shown.startswith("Memory"):
            return
        program.keys("Down")
        # The header between Performance and CPU shows no page of its own: the title stays.
        when_shown(title, lambda now: now != shown, timeout=3)
    fail("the settings window never showed the Memory page (its title: %r)" % title())


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None or shutil.which("xwininfo") is None:
        print("SKIP: Xvfb, xdotool or xwininfo missing")
        return 77
    executable = sys.argv[1]
    pictures = sys.argv[2] if len(sys.argv) > 2 else None
    if pictures:
        os.makedirs(pictures, exist_ok=True)
        print("screenshots: " + pictures)
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as framebuffer:
        screen = Screen(framebuffer)
        try:
            first = Program(executable, screen, home)
            time.sleep(3)
            strip_before = level_bar_rows(screen)
            window = first.open_settings()
            go_to_memory_page(first, window)
            # "Show in menu bar" is on.
            before = when_shown(lambda: accent_blobs(screen, window), lambda blobs: blobs == 1)
            # Tab: "Show in menu bar", "Icon", "Graph"; End chooses the last graph, "Level".
            first.keys("Tab", "Tab", "Tab", "End")
            # Tab: "Text", "Value", "Use colors", "Show process list"; Space turns it on.
            first.keys("Tab", "Tab", "Tab", "Tab", "space")
            after = when_shown(lambda: accent_blobs(screen, window), lambda blobs: blobs == 2)
            if pictures:
                screen.save(os.path.join(pictures, "first-start.png"))
            first.keys("ctrl+w")
            first.terminate()
            if (before, after) != (1, 2):
                fail("the Memory page showed %d then %d switches on, not 1 then 2" % (before, after))

            memory = memory_settings(stored_preferences(home))
            if memory.get("menuBar", {}).get("graph") != "meter":
                fail("the stored memory graph is %r, not \"meter\"" % memory.get("menuBar", {}).get("graph"))
            if memory.get("showsProcesses") is not True:
                fail("the stored memory process list is %r, not true" % memory.get("showsProcesses"))

            second = Program(executable, screen, home)
            strip_after = when_shown(lambda: level_bar_rows(screen), lambda rows: rows >= 4)
            window = second.open_settings()
            go_to_memory_page(second, window)
            shown = when_shown(lambda: accent_blobs(screen, window), lambda blobs: blobs == 2)
            if pictures:
                screen.save(os.path.join(pictures, "second-start.png"))
            second.keys("ctrl+w")
            second.terminate()
            if shown != 2:
                fail("after a restart the Memory page shows %d switches on, not 2" % shown)
            if not (strip_after >= 4 > strip_before):
                fail("the strip's level track went from %d to %d rows; a level graph draws one of at least 4"
                     % (strip_before, strip_after))
        finally:
            screen.stop()
    print("PASS: graph \"meter\" and the process list stored, shown again after a restart, drawn in the strip")
    return 0


if __name__ == "__main__":
    sys.exit(main())

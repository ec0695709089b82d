"""Drives the real VarnelZuvuz program from outside, as a user at an X display would.

A `Session` starts, for itself alone: an Xvfb server on a free display, a private session bus (with,
on request, a fake desktop portal answering the appearance's `color-scheme`), a fresh HOME with its
own XDG folders, and the program. It finds the program's windows by title, class, role and window
type, clicks, hovers, drags, scrolls, types and presses keys through `xdotool`, reads screenshots
and pixels (decoded here, saved as PNG), reads the stored settings file, and ends everything it
started (`stop()`, also on `with` exit). Windows and pixels are read through Xlib on a connection of
its own, as `xwininfo`, `xprop` and `xwd` read them: a poll costs requests, not processes.

Every wait is one-sided: `wait_until` polls a condition until a generous deadline (scaled by
VARNEL_E2E_TIME_SCALE, default 1), so a loaded machine makes a scenario slower, never wrong.

Only Debian's /usr/bin/python3 and its standard library are needed here; the fake portal needs
python3-dbus and python3-gi; the tools are Xvfb (xvfb), xdotool, xwd, xwininfo and xprop (x11-apps,
x11-utils) and dbus-daemon, and libX11 and libXtst, which ctypes loads.
"""

import array
import base64
import collections
import ctypes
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

HERE = os.path.dirname(os.path.abspath(__file__))
IDENTIFIER = "com.ostrand.VarnelZuvuz"
TIME_SCALE = float(os.environ.get("VARNEL_E2E_TIME_SCALE", "1"))


MODULE_KINDS = ["cpu", "memory", "network", "disks", "battery", "sensors", "weather"]


def preferences_document(enabled=("cpu", "memory", "network", "battery"), appearance="system", **members):
    """The stored preferences (the "preferences.v1" document) of a new user, with the modules in
    `enabled` shown, the appearance preference ("system", "light", "dark") and any top-level member
    replaced by `members`. Weather stays off unless asked for: it would fetch from the network."""
    texts = {"network": "rates", "battery": "percent", "sensors": "none", "weather": "none"}
    modules = []
    for kind in MODULE_KINDS:
        modules.append({
            "kind": kind, "isEnabled": kind in enabled,
            "menuBar": {"showsIcon": False, "graph": "meter" if kind == "battery" else "none",
                        "text": texts.get(kind, "labeled"), "colored": False, "labeled": "both",
                        "coresGrouped": False, "rateScale": "automatic", "showsStatus": False,
                        "memoryValue": "pressure"},
            "processCount": 5, "showsProcesses": kind == "network", "showsPerformance": False, "isApart": False,
            "keepsBackgroundHistory": True, "cardOrder": []})
    document = {"modules": modules, "updateInterval": 2.0, "appearance": appearance, "launchAtLogin": False,
                "networkUnit": "bytes", "barPrecision": "stable", "lookUpPublicAddress": False,
                "cpuSplitClusters": True, "popoverInterval": 2.0, "barMode": "perModule"}
    document.update(members)
    return document


def encode_data(document):
    """A data value of the settings file: {"$data": base64 of the compact JSON}."""
    raw = json.dumps(document, separators=(",", ":")).encode()
    return {"$data": base64.b64encode(raw).decode()}


def decode_data(value):
    return json.loads(base64.b64decode(value["$data"]))


class DriverError(AssertionError):
    """A step of a scenario that did not happen within its wait, or a tool that failed."""


def wait_until(condition, timeout=20.0, interval=0.1, message="condition", detail=None):
    """Polls `condition()` until it answers a true value, which is returned; raises DriverError after
    `timeout` seconds (times VARNEL_E2E_TIME_SCALE), its message followed by what `detail()`, when
    given, then answers (what the condition saw last, where the program stood)."""
    deadline = time.monotonic() + timeout * TIME_SCALE
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            failure = f"timed out after {timeout * TIME_SCALE:.0f} s waiting for {message}"
            raise DriverError(f"{failure}; {detail()}" if detail else failure)
        time.sleep(interval)


def process_report(pid):
    """What a process the driver waited for in vain was doing: the processor time it used, each
    thread's name, state and the kernel function it sleeps in (threads alike counted together), and
    the machine's load. A program busy all along was slow; one whose threads all sleep waited."""
    def first_line(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.readline().strip()
        except OSError:
            return ""

    def state_fields(path):
        return first_line(path).rpartition(")")[2].split()

    fields = state_fields(f"/proc/{pid}/stat")
    if len(fields) < 13:
        return f"pid {pid} is gone"
    used = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    threads = collections.Counter()
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        tasks = []
    for task in tasks:
        folder = f"/proc/{pid}/task/{task}"
        state = (state_fields(f"{folder}/stat") or ["?"])[0]
        wchan = first_line(f"{folder}/wchan")
        threads[f"{first_line(folder + '/comm')} {state} {wchan if wchan not in ('', '0') else '-'}"] += 1
    listed = "; ".join(f"{count} × {thread}" for thread, count in sorted(threads.items()))
    load = first_line("/proc/loadavg")
    return f"pid {pid} used {used:.1f} s of processor time; threads: {listed}; load average {load}"


def settle(seconds=0.5):
    """A short pause for the program to draw after an input (no condition to wait for)."""
    time.sleep(seconds * TIME_SCALE)


# Images.


class Image:
    """An RGB picture: `width`, `height` and `pixels` (bytes, 3 per pixel, rows top down).

    A look at many pixels is cheapest as a `mask` (where a test holds, one byte per pixel), whose
    rows and columns are read by slices: the test runs once per colour, not once per pixel."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels
        self._words = None

    def pixel(self, x, y):
        """(r, g, b) at (x, y), image coordinates."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise DriverError(f"pixel ({x}, {y}) outside a {self.width}x{self.height} image")
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])

    def crop(self, x, y, width, height):
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + width, self.width), min(y + height, self.height)
        rows = [self.pixels[(row * self.width + x0) * 3:(row * self.width + x1) * 3] for row in range(y0, y1)]
        return Image(max(x1 - x0, 0), max(y1 - y0, 0), b"".join(rows))

    def words(self):
        """The pixels as one number each (an array), for counting colours at C speed."""
        if self._words is None:
            packed = bytearray(self.width * self.height * 4)
            for k in range(3):
                packed[k::4] = self.pixels[k::3]
            self._words = array.array("I")
            self._words.frombytes(packed)
        return self._words

    def mask(self, test):
        """Where `test(r, g, b)` holds, as a `Mask` of this picture's size."""
        words = self.words()
        holds = {word: 1 if test(*word.to_bytes(4, sys.byteorder)[:3]) else 0 for word in set(words)}
        return Mask(self.width, self.height, bytes(map(holds.__getitem__, words)))

    def require(self, x0, y0, x1, y1):
        """Raises DriverError unless columns [x0, x1) and rows [y0, y1) are inside the picture (or empty)."""
        _require_inside(self, x0, y0, x1, y1)

    def rows_where(self, test, x0=0, x1=None, minimum=3):
        """The y of every row holding at least `minimum` pixels in [x0, x1) for which `test(r, g, b)`
        holds, top down."""
        x1 = self.width if x1 is None else min(x1, self.width)
        return self.mask(test).rows(x0, x1, minimum)

    def save_png(self, path):
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        stride = self.width * 3
        raw = b"".join(b"\0" + self.pixels[row * stride:(row + 1) * stride] for row in range(self.height))
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


def _require_inside(picture, x0, y0, x1, y1):
    if x0 < x1 and y0 < y1 and not (0 <= x0 and x1 <= picture.width and 0 <= y0 and y1 <= picture.height):
        raise DriverError(f"columns [{x0}, {x1}) and rows [{y0}, {y1}) reach outside a "
                          f"{picture.width}x{picture.height} image")


class Mask:
    """Where a test holds in a picture (`Image.mask`): `bits`, one byte per pixel, 1 where it holds, 0
    elsewhere, rows top down."""

    def __init__(self, width, height, bits):
        self.width, self.height, self.bits = width, height, bits

    def require(self, x0, y0, x1, y1):
        """Raises DriverError unless columns [x0, x1) and rows [y0, y1) are inside the picture (or empty)."""
        _require_inside(self, x0, y0, x1, y1)

    def holds(self, x, y):
        self.require(x, y, x + 1, y + 1)
        return self.bits[y * self.width + x] == 1

    def count(self, x0, y0, x1, y1):
        """How many pixels of columns [x0, x1) and rows [y0, y1) hold."""
        self.require(x0, y0, x1, y1)
        return sum(self.bits[y * self.width + x0:y * self.width + x1].count(1) for y in range(y0, y1))

    def rows(self, x0=0, x1=None, minimum=1, y0=0, y1=None):
        """The y of every row in [y0, y1) holding at least `minimum` pixels in [x0, x1), top down."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        self.require(x0, y0, x1, y1)
        w, bits = self.width, self.bits
        if minimum <= 1:
            return [y for y in range(y0, y1) if 1 in bits[y * w + x0:y * w + x1]]
        return [y for y in range(y0, y1) if bits[y * w + x0:y * w + x1].count(1) >= minimum]

    def columns(self, y0=0, y1=None, minimum=1, x0=0, x1=None):
        """The x of every column in [x0, x1) holding at least `minimum` pixels in rows [y0, y1), left
        to right."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        self.require(x0, y0, x1, y1)
        w, bits = self.width, self.bits
        if minimum <= 1:
            return [x for x in range(x0, x1) if 1 in bits[y0 * w + x:y1 * w + x:w]]
        return [x for x in range(x0, x1) if bits[y0 * w + x:y1 * w + x:w].count(1) >= minimum]


def decode_xwd(data):
    """The picture of an XWD file (ZPixmap, TrueColor, 24 or 32 bits per pixel), as `xwd` writes it."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise DriverError(f"unsupported XWD picture: format {pixmap_format}, {bits_per_pixel} bits per pixel")
    start = header_size + fields[19] * 12
    return decode_pixels(memoryview(data)[start:], width, height, byte_order, bits_per_pixel, bytes_per_line,
                         fields[14:17])


def decode_pixels(data, width, height, byte_order, bits_per_pixel, bytes_per_line, masks):
    """The picture of ZPixmap pixel data (24 or 32 bits per pixel; `byte_order` 0 for least
    significant byte first; `masks` of red, green and blue), rows `bytes_per_line` apart."""
    step = bits_per_pixel // 8
    if height and len(data) < (height - 1) * bytes_per_line + width * step:
        raise DriverError(f"picture cut short: {len(data)} bytes for {width}x{height}")
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    out = bytearray(width * height * 3)
    order = "little" if byte_order == 0 else "big"
    if all(mask == 0xFF << shift and shift % 8 == 0 for mask, shift in zip(masks, shifts)):
        # Each channel is one byte of a pixel: copied a whole row (or picture) at a time by slices.
        at = [shift // 8 if order == "little" else step - 1 - shift // 8 for shift in shifts]
        if bytes_per_line == width * step:
            body = data[:height * bytes_per_line]
            for k in range(3):
                out[k::3] = body[at[k]::step]
        else:
            stride = width * 3
            for row in range(height):
                line = data[row * bytes_per_line:row * bytes_per_line + width * step]
                for k in range(3):
                    out[row * stride + k:(row + 1) * stride:3] = line[at[k]::step]
        return Image(width, height, bytes(out))
    for row in range(height):
        line = bytes(data[row * bytes_per_line:row * bytes_per_line + width * step])
        for column in range(width):
            value = int.from_bytes(line[column * step:(column + 1) * step], order)
            at = (row * width + column) * 3
            for k in range(3):
                out[at + k] = (value & masks[k]) >> shifts[k]
    return Image(width, height, bytes(out))


# Windows.


class Window:
    """A top-level X window as found: id, geometry in root coordinates, name, class, role, types,
    states."""

    def __init__(self, wid, x, y, width, height, name="", wm_class=(), role="", types=(), states=()):
        self.id, self.x, self.y, self.width, self.height = wid, x, y, width, height
        self.name, self.wm_class, self.role, self.types, self.states = name, tuple(wm_class), role, tuple(types), tuple(states)
        self.override_redirect = False  # a menu or tooltip: the window manager leaves it alone

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def right(self):
        return self.x + self.width

    def center(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def __repr__(self):
        return (f"Window({self.id:#x} {self.name!r} role={self.role!r} {self.width}x{self.height}+{self.x}+{self.y}"
                f" types={list(self.types)} states={list(self.states)})")


def _property_values(text):
    """The comma-separated atoms of an `xprop` line `NAME(ATOM) = A, B`."""
    if "=" not in text:
        return []
    return [part.strip() for part in text.split("=", 1)[1].split(",") if part.strip()]


class Session:
    """One run of the program on its own display, bus and HOME. Use as a context manager."""

    def __init__(self, program, arguments=(), screen=(1440, 900), portal_scheme=None, artifacts=None,
                 home=None, environment=None, preferences=None, settings=None, window_manager=None,
                 before_program=None, launcher=(), bus_log=False, accessibility=False):
        """`portal_scheme`: none for no desktop portal on the session bus, else the `color-scheme` it
        answers (0 no preference, 1 dark, 2 light). `preferences`: a preferences document (see
        `preferences_document`) stored before the start; `settings`: other stored keys and values. `artifacts`: the folder screenshots and the
        program's standard error go to. `home`: an existing HOME to reuse (a restart), else a new
        temporary one removed by `stop()`. `window_manager`: a window manager's command started on the
        display before the program (none: no window manager). `before_program`: called with the
        session once the display, bus and window manager run, before the program starts (to start a
        panel); the program's strip is then not waited for. `launcher`: a command the program is run
        through (which execs it, so that the program keeps its pid). `bus_log`: the bus's messages,
        one line each without their arguments (`dbus-monitor --profile`), go to bus.log among the
        artifacts. `accessibility`: the session bus and an accessibility bus are open to every user,
        and the program publishes its widgets over AT-SPI, for `accessible_names()` to read."""
        self.program = program
        self.arguments = list(arguments)
        self.screen = screen
        self.portal_scheme = portal_scheme
        self.artifacts = artifacts or tempfile.mkdtemp(prefix="varnel-e2e-artifacts-")
        os.makedirs(self.artifacts, exist_ok=True)
        self.own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="varnel-e2e-home-")
        self.environment = dict(environment or {})
        self.preferences = preferences
        self.extra_settings = dict(settings or {})
        self.window_manager = window_manager
        self.before_program = before_program
        self.launcher = list(launcher)
        self.bus_log = bus_log
        self.accessibility = accessibility
        self.accessibility_bus = None
        self.clients = []
        self.xvfb = self.bus = self.portal = self.app = None
        self.display = None
        self.bus_address = None
        self.stderr_path = None
        self.exit_seconds = None
        self.last_opened = None  # the module whose dropdown open_popover() last opened

    # Folders and settings.

    def folder(self, kind):
        return {"config": os.path.join(self.home, ".config"), "data": os.path.join(self.home, ".local", "share"),
                "cache": os.path.join(self.home, ".cache"), "runtime": os.path.join(self.home, "runtime")}[kind]

    @property
    def settings_path(self):
        return os.path.join(self.folder("config"), IDENTIFIER, "defaults.json")

    def settings(self):
        """The stored settings as the program last wrote them; {} when there is no file yet."""
        try:
            with open(self.settings_path, encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def write_settings(self, values):
        """Stores settings before a start (the program reads them once at launch)."""
        os.makedirs(os.path.dirname(self.settings_path), mode=0o700, exist_ok=True)
        with open(self.settings_path, "w", encoding="utf-8") as f:
            json.dump(values, f)

    # Start and stop.

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            try:
                self.screenshot("failure")
            except Exception:  # the display may be what failed
                pass
        self.stop()
        return False

    def base_environment(self):
        for kind in ("config", "data", "cache", "runtime"):
            os.makedirs(self.folder(kind), mode=0o700, exist_ok=True)
        env = {"HOME": self.home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
               "XDG_CONFIG_HOME": self.folder("config"), "XDG_DATA_HOME": self.folder("data"),
               "XDG_CACHE_HOME": self.folder("cache"), "XDG_RUNTIME_DIR": self.folder("runtime"),
               # No system bus: the program's system sources answer "present".
               "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.home, "no-system-bus")}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        # The X keyboard library reads its keymap names with strndup past their terminator, which
        # strict string checks report as an overflow at start; the program's own code is checked
        # with them by its in-process tests.
        if "ASAN_OPTIONS" in env:
            options = [o for o in env["ASAN_OPTIONS"].split(":") if o and not o.startswith("strict_string_checks=")]
            env["ASAN_OPTIONS"] = ":".join(options + ["strict_string_checks=0"])
        return env

    def start_display(self):
        read_end, write_end = os.pipe()
        width, height = self.screen
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            deadline = time.monotonic() + 30 * TIME_SCALE
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                piece = pipe.read(1)
                if not piece:
                    break
                number += piece
        if not number.strip():
            raise DriverError("Xvfb did not report a display")
        self.display = ":" + number.decode().strip()

    def open_bus_config(self, name, activation=False):
        """A session bus's configuration that every user may connect to (the program may run as
        another user than the driver); answers its file. With `activation` the bus starts the
        services installed for a session when they are first asked for, as `dbus-daemon --session`
        does: the desktop's settings daemon (xfconfd, which xfce4-panel and xfconf-query reach by
        name only) among them."""
        config = os.path.join(self.home, name + ".conf")
        services = "<standard_session_servicedirs/>" if activation else ""
        with open(config, "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd"><busconfig>'
                    f'<type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>{services}'
                    '<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>'
                    '<allow receive_sender="*"/></policy></busconfig>')
        return config

    def start_bus(self):
        # With accessibility the bus is open to every user: the program may run as another one. It
        # starts the session's services as the standard session bus does.
        kind = ["--config-file", self.open_bus_config("session-bus", activation=True)] if self.accessibility \
            else ["--session"]
        self.bus = subprocess.Popen(["dbus-daemon", *kind, "--nofork", "--nopidfile", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.base_environment())
        self.bus_address = self.bus.stdout.readline().decode().strip()
        if not self.bus_address:
            raise DriverError("dbus-daemon did not report an address")
        if self.bus_log:
            with open(os.path.join(self.artifacts, "bus.log"), "w") as log:
                self.clients.append(subprocess.Popen(["dbus-monitor", "--address", self.bus_address, "--profile"],
                                                     stdout=log, stderr=subprocess.STDOUT, env=self.base_environment()))
        if self.accessibility:
            self.start_accessibility_bus()
        if self.portal_scheme is not None:
            env = self.base_environment() | {"DBUS_SESSION_BUS_ADDRESS": self.bus_address}
            self.portal = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_portal.py"),
                                            str(self.portal_scheme)], env=env, stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            line = self.portal.stdout.readline().decode().strip()
            if line != "ready":
                raise DriverError(f"the fake portal did not start: {line!r}")

    def start_accessibility_bus(self):
        """The accessibility bus, open to every user, and on the session bus the launcher's stand-in
        that names it (fake_accessibility_bus.py)."""
        self.accessibility_bus = subprocess.Popen(
            ["dbus-daemon", "--config-file", self.open_bus_config("accessibility-bus"), "--nofork", "--nopidfile",
             "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.clients.append(self.accessibility_bus)
        self.accessibility_address = self.accessibility_bus.stdout.readline().decode().strip()
        if not self.accessibility_address:
            raise DriverError("the accessibility bus did not report an address")
        launcher = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_accessibility_bus.py"),
                                     self.accessibility_address],
                                    env=self.base_environment() | {"DBUS_SESSION_BUS_ADDRESS": self.bus_address},
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.clients.append(launcher)
        if launcher.stdout.readline().decode().strip() != "ready":
            raise DriverError("the accessibility bus launcher's stand-in did not start")

    def accessible_names(self, limit=4000):
        """The names of the program's accessible objects over AT-SPI (each window, then its
        descendants, depth first), as a screen reader reads them; needs `accessibility`."""
        import dbus  # Debian's python3-dbus
        bus = dbus.bus.BusConnection(self.accessibility_address)
        names = []
        try:
            senders = [n for n in bus.list_names() if n.startswith(":") and n != bus.get_unique_name()]
            pending = [(sender, "/org/a11y/atspi/accessible/root") for sender in senders]
            while pending and len(names) < limit:
                sender, path = pending.pop()
                try:
                    node = bus.get_object(sender, path, introspect=False)
                    name = node.Get("org.a11y.atspi.Accessible", "Name",
                                    dbus_interface="org.freedesktop.DBus.Properties", timeout=5)
                    children = node.GetChildren(dbus_interface="org.a11y.atspi.Accessible", timeout=5)
                except dbus.exceptions.DBusException:
                    continue
                if name:
                    names.append(str(name))
                pending.extend((str(child[0]), str(child[1])) for child in reversed(children))
        finally:
            bus.close()
        return names

    def accessible_places(self, names=(), roles=(), limit=4000):
        """Where the program's accessible objects named one of `names` or of one of `roles` ("check
        box", "combo box"…) stand, as a screen reader finds them over AT-SPI: each as its name, its
        role's name and its (x, y, width, height) on the screen, depth first as `accessible_names`
        walks; only the visible ones (a page not shown keeps its widgets, hidden), wherever they stand,
        inside a scrolled page's view or out of it. Needs `accessibility`."""
        import dbus  # Debian's python3-dbus
        found = []
        bus = dbus.bus.BusConnection(self.accessibility_address)
        try:
            senders = [n for n in bus.list_names() if n.startswith(":") and n != bus.get_unique_name()]
            pending = [(sender, "/org/a11y/atspi/accessible/root") for sender in senders]
            visited = 0
            while pending and visited < limit:
                sender, path = pending.pop()
                visited += 1
                try:
                    node = bus.get_object(sender, path, introspect=False)
                    name = str(node.Get("org.a11y.atspi.Accessible", "Name",
                                        dbus_interface="org.freedesktop.DBus.Properties", timeout=5))
                    role = str(node.GetRoleName(dbus_interface="org.a11y.atspi.Accessible", timeout=5))
                    if (name in names or role in roles) and \
                            node.GetState(dbus_interface="org.a11y.atspi.Accessible", timeout=5)[0] & 1 << 30:
                        # 0: screen coordinates.
                        extents = node.GetExtents(dbus.UInt32(0), dbus_interface="org.a11y.atspi.Component",
                                                  timeout=5)
                        found.append((name, role, tuple(int(v) for v in extents)))
                    children = node.GetChildren(dbus_interface="org.a11y.atspi.Accessible", timeout=5)
                except dbus.exceptions.DBusException:
                    continue
                pending.extend((str(child[0]), str(child[1])) for child in reversed(children))
        finally:
            bus.close()
        return found

    def stored_preferences(self):
        """The preferences document the program stored last; none before its first save."""
        value = self.settings().get("preferences.v1")
        return decode_data(value) if value else None

    def start(self):
        if self.preferences is not None or self.extra_settings:
            values = self.settings() | self.extra_settings
            if self.preferences is not None:
                values["preferences.v1"] = encode_data(self.preferences)
            self.write_settings(values)
        self.start_display()
        self.start_bus()
        if self.window_manager:
            manager = self.start_client(self.window_manager)

            # Ready once it has named itself and published its client list: openbox does the second a
            # moment after the first, and until then `wmctrl -l` fails. On a busy machine its start
            # (fonts, themes) can take most of a minute.
            def ready():
                if manager.poll() is not None:
                    raise DriverError(f"the window manager ended with status {manager.returncode} as it started")
                return self.x("wmctrl", "-m", check=False).startswith("Name:") and self.window_manager_lists()

            wait_until(ready, 60, 0.2, "the window manager")
        if self.before_program:
            self.before_program(self)
        env = self.base_environment() | {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        env |= self.environment
        self.stderr_path = os.path.join(self.artifacts, "program-stderr.txt")
        self.stderr_file = open(self.stderr_path, "wb")
        self.app = subprocess.Popen([*self.launcher, self.program, *self.arguments], env=env,
                                    stdout=subprocess.DEVNULL, stderr=self.stderr_file, cwd=self.home)
        if not self.before_program:
            self.wait_for_strip()
        return self

    def start_client(self, command, environment=None):
        """Starts another program on the display and the session bus (ended by `stop()`); answers it."""
        env = self.base_environment() | {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        env |= environment or {}
        client = subprocess.Popen(list(command), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  cwd=self.home)
        self.clients.append(client)
        return client

    def set_portal_scheme(self, scheme):
        """Changes the portal's `color-scheme` and emits its SettingChanged signal."""
        self.portal.stdin.write(f"scheme {scheme}\n".encode())
        self.portal.stdin.flush()
        line = self.portal.stdout.readline().decode().strip()
        if line != f"ok scheme {scheme}":
            raise DriverError(f"the fake portal answered {line!r}")

    def quit_program(self, timeout=60.0):
        """Sends SIGTERM and waits for the end; answers (status, seconds from the signal to the end)."""
        begun = time.monotonic()
        self.app.send_signal(signal.SIGTERM)
        try:
            status = self.app.wait(timeout=timeout * TIME_SCALE)
        except subprocess.TimeoutExpired:
            self.app.kill()
            self.app.wait()
            raise DriverError(f"the program did not end within {timeout * TIME_SCALE:.0f} s of SIGTERM")
        self.exit_seconds = time.monotonic() - begun
        return status, self.exit_seconds

    def restart(self, arguments=None):
        """Ends the program (SIGTERM, in order) and starts it again with the same HOME, display and bus."""
        self.quit_program()
        if arguments is not None:
            self.arguments = list(arguments)
        env = self.base_environment() | {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}
        env |= self.environment
        self.app = subprocess.Popen([*self.launcher, self.program, *self.arguments], env=env,
                                    stdout=subprocess.DEVNULL, stderr=self.stderr_file, cwd=self.home)
        # The strip of the program that ended may linger for a moment.
        wait_until(lambda: self.strip() is not None and self.app.poll() is None, 60, message="the strip again")
        return self

    def stop(self):
        """Ends everything this session started, the program first (SIGTERM, then SIGKILL)."""
        if self.app is not None and self.app.poll() is None:
            try:
                self.quit_program(timeout=30)
            except DriverError:
                pass
        if self.display is not None:
            _Display.forget(self.display)
        for process in (*reversed(self.clients), self.portal, self.bus, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if getattr(self, "stderr_file", None):
            self.stderr_file.close()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def stderr_text(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    # X tools.

    def window_manager_lists(self):
        """Whether the window manager publishes its client list (`wmctrl -l` succeeds)."""
        env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin", "HOME": self.home}
        return subprocess.run(["wmctrl", "-l"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=30 * TIME_SCALE).returncode == 0

    def x(self, *command, check=True, timeout=30):
        env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin", "HOME": self.home}
        done = subprocess.run(list(command), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout * TIME_SCALE)
        if check and done.returncode != 0:
            raise DriverError(f"{' '.join(command)}: status {done.returncode}: {done.stderr.decode().strip()}")
        return done.stdout.decode("utf-8", errors="replace")

    def windows(self):
        """The program's mapped top-level windows, in `xwininfo -root -tree`'s order: from the top of
        the stacking order down."""
        if self.app is None or self.app.poll() is not None:
            return []
        x = _Display.of(self.display)
        found = []
        # The whole tree: a window manager puts the top-level windows in frames of its own.
        for wid in x.tree():
            # The program's mapped windows, by _NET_WM_PID.
            if x.numbers(wid, "_NET_WM_PID")[:1] != [self.app.pid]:
                continue
            attributes = x.attributes(wid)
            if attributes is None or attributes.map_state != _Display.IS_VIEWABLE:
                continue
            at = x.absolute(wid, attributes)
            if at is None:
                continue
            names = x.strings(wid, "_NET_WM_NAME") or x.strings(wid, "WM_NAME")
            window = Window(wid, at[0], at[1], attributes.width, attributes.height, names[0] if names else "",
                            x.strings(wid, "WM_CLASS"), (x.strings(wid, "WM_WINDOW_ROLE") or [""])[0],
                            x.atoms(wid, "_NET_WM_WINDOW_TYPE"), x.atoms(wid, "_NET_WM_STATE"))
            window.override_redirect = bool(attributes.override_redirect)
            found.append(window)
        return found

    def viewable(self, window):
        """Whether `window` (found before) is mapped and viewable now (`xwininfo`'s "IsViewable")."""
        attributes = _Display.of(self.display).attributes(window.id)
        return attributes is not None and attributes.map_state == _Display.IS_VIEWABLE

    def find(self, role=None, name=None, wm_class=None, predicate=None):
        """The mapped window of the program matching every given test that is lowest in the stacking
        order (`windows()` lists from the top down); none when there is none."""
        for window in reversed(self.windows()):
            if role is not None and window.role != role:
                continue
            if name is not None and name not in window.name:
                continue
            if wm_class is not None and wm_class not in window.wm_class:
                continue
            if predicate is not None and not predicate(window):
                continue
            return window
        return None

    def wait_for(self, timeout=20.0, message=None, **tests):
        return wait_until(lambda: self.find(**tests), timeout, 0.2, message or f"a window {tests}")

    def wait_gone(self, timeout=20.0, message=None, **tests):
        return wait_until(lambda: self.find(**tests) is None, timeout, 0.2, message or f"no window {tests}")

    # The program's own windows, by the roles it gives them.

    def strip(self):
        return self.find(role="VarnelStrip")

    def wait_for_strip(self, timeout=60.0):
        def shown():
            if self.app.poll() is not None:
                raise DriverError(f"the program ended with status {self.app.returncode} before its strip showed")
            return self.strip()

        return wait_until(shown, timeout, 0.2, "the strip window", lambda: process_report(self.app.pid))

    def status_items(self):
        """The program's status items, {name: (left x, width)} in screen pixels, as the strip window
        lists them in its _VARNEL_STATUS_ITEMS property; a module's item is named after the module
        ("cpu"), the combined item "combined"."""
        strip = self.strip()
        if strip is None:
            raise DriverError("no strip window")
        values = _Display.of(self.display).strings(strip.id, "_VARNEL_STATUS_ITEMS")
        items = {}
        for line in (values[0] if values else "").split(";"):
            parts = line.split()
            if len(parts) == 3:
                items[parts[0].split(".")[-1]] = (int(parts[1]), int(parts[2]))
        return items

    def item_center(self, module):
        """The centre of the module's status item once it stands where it stays: it and the items to
        its right (which push it left as they widen) have drawn their first figures, and two reads
        half a second apart agree. Until its first figures an item keeps a narrow starting width, for
        as long as a busy machine takes to read them."""
        previous = {}

        def steady():
            nonlocal previous
            items = self.status_items()
            agreed = module in items and items == previous
            previous = items
            return agreed and self.items_drawn(items, items[module][0]) and items

        left, width = wait_until(steady, 30, 0.5, f"the {module} status item drawn in a steady place")[module]
        strip = self.strip()
        return left + width // 2, strip.y + strip.height // 2

    def items_drawn(self, items, left=0):
        """Whether each status item in `items` ({name: (left x, width)}) from x `left` rightwards shows
        a picture (more than the strip's flat background, or before its first frame the screen's
        black)."""
        strip = self.strip()
        if strip is None:
            return False
        for x, width in items.values():
            if x >= left and width > 0:
                picture = self.capture((x, strip.y, width, strip.height))
                if len(set(picture.words())) <= 1:
                    return False
        return True

    def open_popover(self, module, timeout=30):
        """Clicks the module's status item and answers the dropdown's window once it shows. On a busy
        machine the items can still be taking their places when they seem steady (the program was
        not given the processor between two reads): where the module's item no longer lies under
        the click once the dropdown shows, another item's dropdown opened; it is closed and the
        module's item clicked again where it now is."""
        self.last_opened = module
        found = []
        for _ in range(3):
            x, y = self.item_center(module)
            self.click(x, y)
            popover = wait_until(self.popover, timeout, 0.2, f"the {module} dropdown")
            left, width = self.status_items().get(module, (0, 0))
            if left <= x < left + width:
                return popover
            found.append(f"clicked at x {x}, the item then at {left}..{left + width}")
            self.close_popover()
        raise DriverError(f"the {module} status item moved under each click: {'; '.join(found)}")

    def close_popover(self):
        """Closes an open dropdown with Escape (after the side panel, if one is open) and waits until
        it is gone; then lets the toggle guard's 0.3 s pass."""
        for _ in range(3):
            if self.popover() is None:
                break
            self.key("Escape")
            try:
                wait_until(lambda: self.popover() is None, 5, 0.2, "the dropdown to close")
            except DriverError:
                continue
        if self.popover() is not None:
            raise DriverError("the dropdown did not close on Escape")
        settle(0.4)

    def popover(self):
        return self.find(role="VarnelPopover")

    def side_panel(self):
        return self.find(role="VarnelSidePanel")

    def settings_window(self):
        """The settings window: the program's one normal window."""
        return self.find(predicate=is_settings_window)

    def click_footer_settings(self, popover):
        """Scrolls the dropdown to its end and clicks the footer's "Settings" (its right end) until the
        settings window shows. The click waits for the dropdown's frame to stand still: a dropdown
        still growing with its first figures can move the button between the place read and the
        click, and a click that lands below a dropdown that shrank closes it without opening the
        settings. A dropdown that closed with no settings window following is opened again (the
        module last opened) and its footer clicked once more."""
        missed = []
        for _ in range(3):
            popover = self.popover()
            if popover is None:
                if not missed or self.find(predicate=is_settings_window) is not None:
                    return
                popover = self.open_popover(self.last_opened)
            self.scroll(popover.x + popover.width // 2, popover.y + popover.height // 2, 40)
            try:
                # The footer's last rows hold no figures: they stand still once the content does.
                popover = self.picture_at_rest(self.popover, 10, looks=3, message="the dropdown still after the wheel",
                                               reading=lambda p: p.crop(0, p.height - 44, p.width, 44).pixels)[0]
            except DriverError:
                popover = self.popover()  # still changing: the click is aimed where it is now
            if popover is None:
                continue
            x, y = popover.right - 45, popover.bottom - 22
            self.click(x, y)
            try:
                wait_until(lambda: self.popover() is None, 10, 0.2, "the dropdown closed by its footer's Settings")
            except DriverError:
                missed.append(f"the click at {x},{y} left the dropdown open")
                continue
            try:
                wait_until(lambda: self.find(predicate=is_settings_window), 30, 0.2, "the settings window")
                return
            except DriverError:
                missed.append(f"the click at {x},{y} closed the dropdown, and no settings window showed")
        raise DriverError(f"three clicks at the footer's Settings opened no settings window: {'; '.join(missed)}")

    def popover_at_rest(self, timeout=10):
        """The open dropdown once its frame is the same in two looks half a second apart; none when it
        closed."""
        last = [None]

        def still():
            popover = self.popover()
            if popover is None:
                return "closed"
            frame = (popover.x, popover.y, popover.width, popover.height)
            settled = frame == last[0]
            last[0] = frame
            return popover if settled else None

        found = wait_until(still, timeout, 0.5, "the dropdown's frame at rest")
        return None if found == "closed" else found

    def menu(self):
        """An open menu of the program (an override-redirect popup)."""
        return self.find(predicate=lambda w: w.override_redirect and w.height > 30)

    def wait_for_menu(self, what="the menu", timeout=20.0):
        """The program's menu or pop-up list (an override-redirect popup) once it is mapped, drawn and
        in its place: keys and clicks sent before then reach the window under it."""
        menu = wait_until(self.menu, timeout, 0.1, f"{what} to show")
        self.drawn(menu, timeout)
        return self.picture_at_rest(self.menu, timeout=timeout, message=f"{what} drawn and still")[0]

    def wait_for_menu_gone(self, what="the menu", timeout=20.0):
        wait_until(lambda: self.menu() is None, timeout, 0.1, f"{what} to close")

    def picture_at_rest(self, area, timeout=20.0, interval=0.3, looks=2, before=None, message=None, reading=None):
        """`area` (a window, an (x, y, width, height) rectangle, or a function answering one, asked
        afresh at each look) and its picture once `looks` looks in a row, `interval` seconds apart
        (times the time scale), find the same place and the same picture, which is not `before`'s
        (an `Image`, when given: what showed before the input whose effect is awaited). A scroll, a
        page or a list still coming moves between looks. The interval stays below the 2 s rounds of
        the figures, which may change between two readings far apart; where live figures or graphs
        fill the area, `reading(picture)` answers what is compared instead of all of its pixels (where
        its cards stand). Answers (area, picture)."""
        seen = []
        reading = reading or (lambda picture: picture.pixels)

        def still():
            found = area() if callable(area) else area
            if found is None:
                seen.clear()
                return None
            place = (found.x, found.y, found.width, found.height) if isinstance(found, Window) else tuple(found)
            picture = self.capture(found)
            if before is not None and picture.pixels == before.pixels:
                seen.clear()
                return None
            value = (place, reading(picture))
            if seen and seen[-1] != value:
                seen.clear()
            seen.append(value)
            return len(seen) >= looks and (found, picture)

        return wait_until(still, timeout, interval * TIME_SCALE, message or f"the picture of {area} at rest")

    def picture_changed(self, area, before, timeout=20.0, message=None):
        """The picture of `area` (a window or a rectangle) once it differs from `before` (an `Image` of
        it taken before the input whose effect is awaited); answers it."""
        return wait_until(lambda: (picture := self.capture(area)).pixels != before.pixels and picture, timeout, 0.1,
                          message or f"the picture of {area} to change")

    def focused(self, window):
        """Whether the keyboard focus is in `window` (itself or a window inside it)."""
        return _Display.of(self.display).focus_within(window.id)

    def wait_focused(self, window, what=None, timeout=20.0):
        """Waits until `window` has the keyboard focus: keys sent before then go to the window that
        had it."""
        wait_until(lambda: self.focused(window), timeout, 0.1, f"the keyboard focus in {what or window}")

    # Input.

    def hover(self, x, y):
        # The server keeps the pointer on the screen; xdotool's --sync waits until the pointer has
        # left the place it stood at, and where it already stands at the target it waits out its
        # 15 s before giving up: no move is asked for then (a second click on the same item).
        x = min(max(int(x), 0), self.screen[0] - 1)
        y = min(max(int(y), 0), self.screen[1] - 1)
        if _Display.of(self.display).pointer() == (x, y):
            return
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        self.hover(x, y)
        self.x("xdotool", "click", str(button))

    def right_click(self, x, y):
        self.click(x, y, 3)

    def scroll(self, x, y, notches):
        """Turns the wheel over (x, y): positive notches scroll down, negative up."""
        self.hover(x, y)
        if notches:
            self.x("xdotool", "click", "--repeat", str(abs(notches)), "--delay", "15", "5" if notches > 0 else "4")

    def glide(self, path, speed, rate=125):
        """Moves the pointer along `path` (points, the first where the pointer is put first) at
        `speed` pixels a second, as a hand moves a mouse: one motion event every 1/`rate` s (a mouse
        reports at 125 Hz), each where the pointer is by then, the last at the path's end. Answers
        the seconds the glide took (more than the path asks on a busy machine: events are then
        further apart, never closer)."""
        display = _Display.of(self.display)
        points = [(float(x), float(y)) for x, y in path]
        lengths = [((b[0] - a[0]) ** 2 + (b[1] - a[1]) ** 2) ** 0.5 for a, b in zip(points, points[1:])]
        total = sum(lengths)
        display.move_pointer(*points[0])
        begun = time.monotonic()
        while True:
            travelled = min((time.monotonic() - begun) * speed, total)
            at, leg = travelled, 0
            while leg < len(lengths) - 1 and at > lengths[leg]:
                at -= lengths[leg]
                leg += 1
            a, b = points[leg], points[min(leg + 1, len(points) - 1)]
            share = at / lengths[leg] if lengths and lengths[leg] else 1.0
            display.move_pointer(a[0] + (b[0] - a[0]) * share, a[1] + (b[1] - a[1]) * share)
            if travelled >= total:
                return time.monotonic() - begun
            time.sleep(1.0 / rate)

    def drag(self, start, end, steps=12, pause=0.03):
        """Presses the left button at `start`, moves to `end` in steps, releases there."""
        self.hover(*start)
        self.x("xdotool", "mousedown", "1")
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step / steps
            y = start[1] + (end[1] - start[1]) * step / steps
            self.hover(x, y)
            time.sleep(pause * TIME_SCALE)
        settle(0.2)
        self.x("xdotool", "mouseup", "1")

    def key(self, *keys):
        """Presses key combinations in the X names xdotool takes ("Escape", "ctrl+Tab", "Down")."""
        self.x("xdotool", "key", "--delay", "50", *keys)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "30", text)

    # Pictures.

    def capture(self, area=None):
        """The whole screen now, or its part in `area` (a window, or x, y, width and height): the same
        picture as the whole screen's `crop`, read alone."""
        x = _Display.of(self.display)
        width, height = self.screen
        x0, y0, x1, y1 = 0, 0, width, height
        if area is not None:
            left, top, wide, high = (area.x, area.y, area.width, area.height) if isinstance(area, Window) else area
            x0, y0 = max(left, 0), max(top, 0)
            x1, y1 = min(left + wide, width), min(top + high, height)
            if x1 <= x0 or y1 <= y0:
                return Image(max(x1 - x0, 0), max(y1 - y0, 0), b"")
        for attempt in range(3):
            if x.other_depth_within(x0, y0, x1, y1):
                # The root's picture leaves a window of another depth than the screen's (a translucent
                # side panel) undefined, in Xvfb black; `xwd -root` reads such windows one by one. A
                # window mapped or unmapped while it reads ends it with an X error (BadDrawable): the
                # next attempt, a moment later, sees the screen settled.
                env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin"}
                done = subprocess.run(["xwd", "-root", "-silent"], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60 * TIME_SCALE)
                if done.returncode == 0:
                    return decode_xwd(done.stdout).crop(x0, y0, x1 - x0, y1 - y0)
                time.sleep(0.2 * TIME_SCALE)
                continue
            image = x.image(x0, y0, x1 - x0, y1 - y0)
            if image is not None:
                return image
            time.sleep(0.2 * TIME_SCALE)
        raise DriverError(f"the screen's picture ({x1 - x0}x{y1 - y0}+{x0}+{y0}) failed three times")

    def drawn(self, window, timeout=10.0):
        """The picture of `window` (just mapped) once the program has drawn in it: until its first
        frame reaches the server, a new window shows the screen's black, one flat colour."""
        return wait_until(lambda: (picture := self.capture(window)) and len(set(picture.words())) > 1 and picture,
                          timeout, 0.02, f"a first frame in {window}")

    def screenshot(self, name, window=None):
        """Saves the screen (or one window's part of it) as `<artifacts>/<name>.png`; answers the image
        saved."""
        image = self.capture(window)
        image.save_png(os.path.join(self.artifacts, name + ".png"))
        return image

    def window_screenshot(self, name, window):
        """Saves one window's own picture (`xwd -id`), for windows that a capture of the root window
        shows black (the deletion's confirmation dialog); answers the image."""
        env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin"}
        data = subprocess.run(["xwd", "-id", hex(window.id), "-silent"], env=env, stdout=subprocess.PIPE,
                              check=True, timeout=60 * TIME_SCALE).stdout
        image = decode_xwd(data)
        image.save_png(os.path.join(self.artifacts, name + ".png"))
        return image

    def pixel(self, x, y):
        x, y = int(x), int(y)
        if not (0 <= x < self.screen[0] and 0 <= y < self.screen[1]):
            raise DriverError(f"pixel ({x}, {y}) outside a {self.screen[0]}x{self.screen[1]} image")
        return self.capture((x, y, 1, 1)).pixel(0, 0)

    def watch_windows(self):
        """Starts recording the structure events of the display's windows (see `WindowEvents`)."""
        return WindowEvents(self)


class WindowEvents:
    """The structure events of the display's top-level windows as they happen (`xev` on the root
    window): each window's creation, mapping and every change of its geometry, so that a scenario
    sees the shape a window was mapped in, and every shape it took after, however short."""

    def __init__(self, session):
        import threading
        env = {"DISPLAY": session.display, "PATH": "/usr/bin:/bin"}
        # xev writes through stdio: line-buffered, or a pipe would hold its events back.
        self._process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._events = []  # (kind, window id, width or None, height or None)
        self._block = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # A window mapped before xev selects its events would go unseen, and xev says nothing when it
        # has: windows of the driver's own are made (and at once destroyed) until xev reports one.
        display = _Display.of(session.display)
        deadline = time.monotonic() + 30 * TIME_SCALE
        while True:
            made = display.touch()
            seen_by = time.monotonic() + 0.2
            while time.monotonic() < seen_by and not any(w == made for _, w, _, _ in self._all()):
                time.sleep(0.01)
            if any(w == made for _, w, _, _ in self._all()):
                break
            if time.monotonic() > deadline:
                self.stop()
                raise DriverError("xev reported no window of the root's for 30 s")

    def _read(self):
        # xev starts each event with a blank line: an event's lines are complete when the next one
        # starts, or, for the last one, as soon as they are read (xev writes an event at once).
        for line in self._process.stdout:
            with self._lock:
                if not line.strip():
                    self._close_block()
                else:
                    self._block.append(line.strip())

    def _close_block(self):
        if self._block:
            event = self._parse(" ".join(self._block))
            if event:
                self._events.append(event)
        self._block = []

    @staticmethod
    def _parse(text):
        kind = text.split(" ", 1)[0]
        if kind not in ("CreateNotify", "MapNotify", "ConfigureNotify", "UnmapNotify"):
            return None
        words = text.replace(",", " ").split()
        # The first "window" is the root the events are reported to; the second the window itself.
        wid = int(words[words.index("window", words.index("window") + 1) + 1], 16)
        if "width" not in words:
            return (kind, wid, None, None)
        return (kind, wid, int(words[words.index("width") + 1]), int(words[words.index("height") + 1]))

    def _all(self):
        with self._lock:
            events = list(self._events)
            if self._block:
                last = self._parse(" ".join(self._block))
                if last:
                    events.append(last)
        return events

    def mapped(self, wid):
        """Whether the window was mapped."""
        return any(kind == "MapNotify" and w == wid for kind, w, _, _ in self._all())

    def shapes_while_mapped(self, wid):
        """The sizes (width, height) the window had from its first mapping on: the one it was mapped
        with, then each it was configured to."""
        shapes, size, seen = [], None, False
        for kind, w, width, height in self._all():
            if w != wid:
                continue
            if kind in ("CreateNotify", "ConfigureNotify"):
                size = (width, height)
                if seen and (not shapes or shapes[-1] != size):
                    shapes.append(size)
            elif kind == "MapNotify" and not seen:
                seen = True
                shapes.append(size)
        return shapes

    def stop(self):
        self._process.kill()
        self._process.wait()


class _WindowAttributes(ctypes.Structure):
    """Xlib's XWindowAttributes."""
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("window_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _ImageFunctions(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in ("create_image", "destroy_image", "get_pixel", "put_pixel",
                                                      "sub_image", "add_pixel")]


class _XImage(ctypes.Structure):
    """Xlib's XImage."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
                ("f", _ImageFunctions)]


class _Display:
    """One display through Xlib, on one connection kept open: its window tree, geometry, properties
    and screen, and its pointer. A look at the windows costs a few requests, not the processes of
    `xwininfo` and `xprop` for each window, which a scenario polling for a window would start by the
    thousand; a motion of the pointer (through the XTEST extension) costs a request and a flush, not
    a process as `xdotool` would, so paths of many small steps keep their pace.

    It answers what those tools print: the tree in `xwininfo -root -tree`'s order (depth first, each
    parent's children from the top of the stacking order down), "Absolute upper-left" coordinates
    as `xwininfo` computes them, properties as their atoms' names or as strings."""

    _opened = {}
    _x11 = None
    _xtst = None
    _on_error = None
    IS_VIEWABLE = 2

    def __init__(self, display):
        cls = type(self)
        if cls._x11 is None:
            x11 = ctypes.CDLL("libX11.so.6")
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
            x11.XDefaultRootWindow.restype = ctypes.c_ulong
            x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
            x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
            x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                  ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
            x11.XInternAtom.restype = ctypes.c_ulong
            x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            x11.XGetAtomName.restype = ctypes.c_void_p
            x11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            x11.XGetWindowProperty.argtypes = [
                ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
            x11.XFree.argtypes = [ctypes.c_void_p]
            x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                          ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint)]
            x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.c_int)]
            x11.XGetImage.restype = ctypes.POINTER(_XImage)
            x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            # A window that goes away between two requests answers BadWindow: the request then fails
            # and is answered as the tools answer it (nothing), where Xlib's own handler would end
            # the driver.
            handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
            cls._on_error = handler_type(lambda connection, event: 0)
            x11.XSetErrorHandler.argtypes = [handler_type]
            x11.XSetErrorHandler(cls._on_error)
            cls._x11 = x11
        self._connection = cls._x11.XOpenDisplay(display.encode())
        if not self._connection:
            raise DriverError(f"cannot open display {display}")
        self.root = cls._x11.XDefaultRootWindow(self._connection)
        self._atoms, self._names = {}, {}

    @classmethod
    def of(cls, display):
        if display not in cls._opened:
            cls._opened[display] = cls(display)
        return cls._opened[display]

    @classmethod
    def forget(cls, display):
        """Closes the display's connection, if one was opened (before the display ends)."""
        windows = cls._opened.pop(display, None)
        if windows is not None:
            cls._x11.XCloseDisplay(windows._connection)

    def move_pointer(self, x, y):
        cls = type(self)
        if cls._xtst is None:
            xtst = ctypes.CDLL("libXtst.so.6")
            xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_ulong]
            cls._x11.XFlush.argtypes = [ctypes.c_void_p]
            cls._xtst = xtst
        cls._xtst.XTestFakeMotionEvent(self._connection, -1, int(round(x)), int(round(y)), 0)
        cls._x11.XFlush(self._connection)

    def touch(self):
        """Makes a 1×1 window of the root's, never mapped, and destroys it; answers its id."""
        x11 = type(self)._x11
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        window = x11.XCreateSimpleWindow(self._connection, self.root, 0, 0, 1, 1, 0, 0, 0)
        x11.XDestroyWindow(self._connection, window)
        x11.XFlush(self._connection)
        return window

    def focus_within(self, window):
        """Whether the keyboard focus is on `window` or on a window inside it; where the focus follows
        the pointer (PointerRoot, with no window manager to set it), whether the pointer is over it."""
        POINTER_ROOT = 1
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        self._x11.XGetInputFocus(self._connection, ctypes.byref(focus), ctypes.byref(revert))
        if focus.value == POINTER_ROOT:
            attributes = self.attributes(window)
            at = attributes and self.absolute(window, attributes)
            if not at:
                return False
            x, y = self.pointer()
            return at[0] <= x < at[0] + attributes.width and at[1] <= y < at[1] + attributes.height
        return focus.value == window or focus.value in self.tree(window)

    def pointer(self):
        """Where the pointer stands on the screen, (x, y)."""
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        x, y, wx, wy, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()
        self._x11.XQueryPointer(self._connection, self.root, ctypes.byref(root), ctypes.byref(child), ctypes.byref(x),
                                ctypes.byref(y), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        return x.value, y.value

    def tree(self, window=None):
        """Every window below `window` (the root), in `xwininfo -root -tree`'s order."""
        window = self.root if window is None else window
        root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
        children = ctypes.POINTER(ctypes.c_ulong)()
        if not self._x11.XQueryTree(self._connection, window, ctypes.byref(root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
            return []
        listed = [children[i] for i in range(count.value)]
        if children:
            self._x11.XFree(children)
        found = []
        for child in reversed(listed):
            found.append(child)
            found += self.tree(child)
        return found

    def attributes(self, window):
        """The window's XWindowAttributes; none when it is gone."""
        attributes = _WindowAttributes()
        if not self._x11.XGetWindowAttributes(self._connection, window, ctypes.byref(attributes)):
            return None
        return attributes

    def absolute(self, window, attributes):
        """The window's "Absolute upper-left" (x, y) as `xwininfo` gives it; none when it is gone."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self._x11.XTranslateCoordinates(self._connection, window, attributes.root, -attributes.border_width,
                                               -attributes.border_width, ctypes.byref(x), ctypes.byref(y),
                                               ctypes.byref(child)):
            return None
        return x.value, y.value

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self._x11.XInternAtom(self._connection, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        if atom not in self._names:
            pointer = self._x11.XGetAtomName(self._connection, atom)
            self._names[atom] = ctypes.string_at(pointer).decode("latin-1") if pointer else str(atom)
            if pointer:
                self._x11.XFree(pointer)
        return self._names[atom]

    def property(self, window, name):
        """The property's (format, items): bytes for format 8, numbers for 16 and 32; none when the
        window has no such property or is gone."""
        kind, format, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self._x11.XGetWindowProperty(self._connection, window, self.atom(name), 0, 1 << 24, 0, 0,
                                        ctypes.byref(kind), ctypes.byref(format), ctypes.byref(count),
                                        ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        try:
            if kind.value == 0:
                return None
            if format.value == 8:
                return 8, ctypes.string_at(data, count.value) if count.value else b""
            # Xlib hands 32-bit items as C longs, 16-bit ones as shorts.
            item = ctypes.c_ulong if format.value == 32 else ctypes.c_ushort
            return format.value, list((item * count.value).from_address(data.value)) if count.value else []
        finally:
            if data:
                self._x11.XFree(data)

    def other_depth_within(self, x0, y0, x1, y1):
        """Whether a viewable window of another depth than the root's shows in the rectangle."""
        root = self.attributes(self.root)
        if root is None:
            return False
        for window in self.tree():
            attributes = self.attributes(window)
            if attributes is None or attributes.map_state != self.IS_VIEWABLE or attributes.depth == root.depth:
                continue
            at = self.absolute(window, attributes)
            if at is None:
                continue
            left, top = at
            if left < x1 and top < y1 and left + attributes.width > x0 and top + attributes.height > y0:
                return True
        return False

    def image(self, x, y, width, height):
        """The root window's pixels in the rectangle (inside the screen), as `xwd -root` reads them
        (XGetImage, ZPixmap); none when the server refused."""
        ZPIXMAP, ALL_PLANES = 2, (1 << (8 * ctypes.sizeof(ctypes.c_ulong))) - 1
        pointer = self._x11.XGetImage(self._connection, self.root, x, y, width, height, ALL_PLANES, ZPIXMAP)
        if not pointer:
            return None
        got = pointer.contents
        try:
            if got.bits_per_pixel not in (24, 32):
                raise DriverError(f"unsupported screen picture: {got.bits_per_pixel} bits per pixel")
            data = ctypes.string_at(got.data, got.bytes_per_line * got.height)
            return decode_pixels(data, got.width, got.height, got.byte_order, got.bits_per_pixel,
                                 got.bytes_per_line, (got.red_mask, got.green_mask, got.blue_mask))
        finally:
            ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(got.f.destroy_image)(ctypes.cast(pointer, ctypes.c_void_p))

    def strings(self, window, name):
        """A text property's strings (`xprop`'s quoted ones); [] when there is no such property."""
        value = self.property(window, name)
        if value is None or value[0] != 8:
            return []
        pieces = value[1].split(b"\0")
        if len(pieces) > 1 and not pieces[-1]:
            pieces.pop()  # the terminator after the last string
        return [piece.decode("utf-8", errors="replace") for piece in pieces]

    def numbers(self, window, name):
        value = self.property(window, name)
        return [] if value is None or value[0] == 8 else value[1]

    def atoms(self, window, name):
        """An atom list property's names (`xprop`'s comma-separated values)."""
        return [self.atom_name(atom) for atom in self.numbers(window, name)]


def is_settings_window(window):
    """The settings window: the program's one normal, managed window without a role."""
    return not window.role and not window.override_redirect and "_NET_WM_WINDOW_TYPE_NORMAL" in window.types


def colour_distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def is_link_colour(r, g, b):
    """The accent colours of buttons drawn as links ("Show Top Processes"), in light and dark: a
    strongly saturated colour (each module has its own: blue, violet, orange…), unlike text and cards."""
    return max(r, g, b) - min(r, g, b) > 90


def main():
    """A look at the program by hand: starts it, saves a screenshot, lists its windows, stops."""
    program = sys.argv[1]
    with Session(program, sys.argv[2:], artifacts=os.path.abspath("varnel-e2e-look")) as session:
        settle(3)
        for window in session.windows():
            print(window)
        print(session.screenshot("look").width, "screenshot in", session.artifacts)


if __name__ == "__main__":
    main()

"""A desktop to measure a program on: other programs' top-level windows, and a count of the X requests
a client sends (the X server's RECORD extension), per minute and by request.

    top_windows(display, count)  a process holding `count` ordinary top-level windows, mapped
    Requests(display, window)    counts the requests of the client that owns `window` from now on
"""
import ctypes
import os
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))

# Core requests that wait for an answer: each a round trip that reads something of the server.
READS = {3: "GetWindowAttributes", 14: "GetGeometry", 15: "QueryTree", 16: "InternAtom", 17: "GetAtomName",
         20: "GetProperty", 21: "ListProperties", 23: "GetSelectionOwner", 38: "QueryPointer",
         40: "TranslateCoordinates", 43: "GetInputFocus", 73: "GetImage", 98: "QueryExtension"}
NAMES = {1: "CreateWindow", 2: "ChangeWindowAttributes", 4: "DestroyWindow", 8: "MapWindow", 10: "UnmapWindow",
         12: "ConfigureWindow", 18: "ChangeProperty", 19: "DeleteProperty", 25: "SendEvent", 53: "CreatePixmap",
         54: "FreePixmap", 55: "CreateGC", 56: "ChangeGC", 60: "FreeGC", 61: "ClearArea", 62: "CopyArea",
         70: "PolyFillRectangle", 72: "PutImage", 127: "NoOperation"} | READS


def top_windows(display, count):
    """Starts a process that maps `count` top-level windows of 320 x 200 on `display`, named and
    classed like an ordinary program's, spread over the screen; answers it (end it to close them)."""
    return subprocess.Popen([sys.executable, os.path.abspath(__file__), "windows", display, str(count)],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def _hold_windows(display, count):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        sys.exit(f"cannot open display {display}")
    root = x11.XDefaultRootWindow(connection)
    string, cardinal, atom = 31, 6, 4
    wm_class = x11.XInternAtom(connection, b"WM_CLASS", 0)
    pid = x11.XInternAtom(connection, b"_NET_WM_PID", 0)
    kind = x11.XInternAtom(connection, b"_NET_WM_WINDOW_TYPE", 0)
    normal = x11.XInternAtom(connection, b"_NET_WM_WINDOW_TYPE_NORMAL", 0)
    for number in range(count):
        x, y = 40 + (number % 6) * 180, 60 + (number // 6) * 120
        window = x11.XCreateSimpleWindow(connection, root, x, y, 320, 200, 1, 0, 0xE0E0E0)
        x11.XStoreName(connection, window, f"window {number + 1}".encode())
        names = b"other\0Other\0"
        x11.XChangeProperty(connection, window, wm_class, string, 8, 0, names, len(names))
        x11.XChangeProperty(connection, window, pid, cardinal, 32, 0,
                            ctypes.cast(ctypes.pointer(ctypes.c_long(os.getpid())), ctypes.c_char_p), 1)
        x11.XChangeProperty(connection, window, kind, atom, 32, 0,
                            ctypes.cast(ctypes.pointer(ctypes.c_long(normal)), ctypes.c_char_p), 1)
        x11.XMapWindow(connection, window)
    x11.XSync(connection, 0)
    print("ready", flush=True)
    # Holds the windows until ended; no event is asked for, so none is waiting to be read.
    threading.Event().wait()


class _Range8(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ubyte), ("last", ctypes.c_ubyte)]


class _Range16(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ushort), ("last", ctypes.c_ushort)]


class _ExtRange(ctypes.Structure):
    _fields_ = [("ext_major", _Range8), ("ext_minor", _Range16)]


class _Range(ctypes.Structure):
    _fields_ = [("core_requests", _Range8), ("core_replies", _Range8), ("ext_requests", _ExtRange),
                ("ext_replies", _ExtRange), ("delivered_events", _Range8), ("device_events", _Range8),
                ("errors", _Range8), ("client_started", ctypes.c_int), ("client_died", ctypes.c_int)]


class _Intercepted(ctypes.Structure):
    _fields_ = [("id_base", ctypes.c_ulong), ("server_time", ctypes.c_ulong), ("client_seq", ctypes.c_ulong),
                ("category", ctypes.c_int), ("client_swapped", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("data_len", ctypes.c_ulong)]


_INTERCEPT = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_Intercepted))
FROM_CLIENT = 1


class Requests:
    """Counts the requests of the client that owns `window` on `display` through the RECORD
    extension, on two connections of its own (one carries the recorded data, the other starts and
    stops it), until `stop()`. `counts` holds the requests by major opcode (core) or by extension
    major and minor opcode."""

    def __init__(self, display, window):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XQueryExtension.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        xtst = ctypes.CDLL("libXtst.so.6")
        xtst.XRecordAllocRange.restype = ctypes.POINTER(_Range)
        xtst.XRecordCreateContext.restype = ctypes.c_ulong
        xtst.XRecordCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong),
                                              ctypes.c_int, ctypes.POINTER(ctypes.POINTER(_Range)), ctypes.c_int]
        xtst.XRecordEnableContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong, _INTERCEPT, ctypes.c_void_p]
        xtst.XRecordDisableContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XRecordFreeContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XRecordFreeData.argtypes = [ctypes.POINTER(_Intercepted)]
        self.x11, self.xtst = x11, xtst
        self.control = x11.XOpenDisplay(display.encode())
        self.data = x11.XOpenDisplay(display.encode())
        if not self.control or not self.data:
            raise RuntimeError(f"cannot open display {display}")
        self.extensions = {}
        for name in ("MIT-SHM", "RENDER", "XFIXES", "RANDR", "XInputExtension", "SYNC", "Present", "SHAPE",
                     "XKEYBOARD", "BIG-REQUESTS", "XC-MISC", "GLX", "DRI3", "XTEST", "X-Resource", "DAMAGE",
                     "Composite", "XINERAMA", "MIT-SCREEN-SAVER", "DOUBLE-BUFFER", "RECORD"):
            major, event, error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
            if x11.XQueryExtension(self.control, name.encode(), ctypes.byref(major), ctypes.byref(event),
                                   ctypes.byref(error)):
                self.extensions[major.value] = name
        recorded = xtst.XRecordAllocRange()
        recorded.contents.core_requests.first, recorded.contents.core_requests.last = 1, 127
        recorded.contents.ext_requests.ext_major.first, recorded.contents.ext_requests.ext_major.last = 128, 255
        recorded.contents.ext_requests.ext_minor.first, recorded.contents.ext_requests.ext_minor.last = 0, 65535
        clients = (ctypes.c_ulong * 1)(window)
        ranges = (ctypes.POINTER(_Range) * 1)(recorded)
        self.context = xtst.XRecordCreateContext(self.control, 0, clients, 1, ranges, 1)
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XFree(recorded)
        if not self.context:
            raise RuntimeError("the X server refused a RECORD context")
        x11.XSync(self.control, 0)
        self.counts = {}
        self._callback = _INTERCEPT(self._intercepted)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _intercepted(self, _closure, data):
        got = data.contents
        if got.category == FROM_CLIENT and got.data_len > 0:
            major = got.data[0]
            key = major if major < 128 else (major, got.data[1])
            self.counts[key] = self.counts.get(key, 0) + 1
        self.xtst.XRecordFreeData(data)

    def _run(self):
        self.xtst.XRecordEnableContext(self.data, self.context, self._callback, None)

    def stop(self):
        """Ends the count; answers the counts."""
        self.xtst.XRecordDisableContext(self.control, self.context)
        self.x11.XFlush(self.control)
        self._thread.join(timeout=10)
        counts = dict(self.counts)
        if not self._thread.is_alive():
            self.xtst.XRecordFreeContext(self.control, self.context)
            self.x11.XCloseDisplay(self.data)
        self.x11.XCloseDisplay(self.control)
        return counts

    def name(self, key):
        if isinstance(key, tuple):
            return f"{self.extensions.get(key[0], key[0])}:{key[1]}"
        return NAMES.get(key, str(key))


def reads(counts):
    """How many of the counted requests wait for an answer from the server (core requests)."""
    return sum(n for key, n in counts.items() if not isinstance(key, tuple) and key in READS)


if __name__ == "__main__" and sys.argv[1:2] == ["windows"]:
    _hold_windows(sys.argv[2], int(sys.argv[3]))

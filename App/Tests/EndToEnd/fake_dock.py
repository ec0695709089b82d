#!/usr/bin/python3
"""A desktop panel's stand-in on the display at DISPLAY: a window of the dock type across the top of
the screen, reserving its height there (_NET_WM_STRUT_PARTIAL), mapped at once.

Usage: fake_dock.py WIDTH HEIGHT

Commands on standard input, one per line:
  height <n>    the dock's new height, reserved too
  unmap, map    hides or shows it
Lines on standard output: "ready" once it is mapped, "ok <command>" after each command (the server
has it). The dock ends with its standard input.
"""
import ctypes
import os
import sys


def main():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XMapWindow.argtypes = x11.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    width, height = int(sys.argv[1]), int(sys.argv[2])
    display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        sys.exit("cannot open the display")
    atom = lambda name: x11.XInternAtom(display, name.encode(), 0)
    ATOM, CARDINAL, REPLACE = 4, 6, 0
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, width, height, 0, 0, 0x333333)
    x11.XChangeProperty(display, window, atom("_NET_WM_WINDOW_TYPE"), ATOM, 32, REPLACE,
                        (ctypes.c_long * 1)(atom("_NET_WM_WINDOW_TYPE_DOCK")), 1)

    def reserve(rows):
        # left, right, top, bottom, then each edge's start and end: the top across the whole width.
        strut = (ctypes.c_long * 12)(0, 0, rows, 0, 0, 0, 0, 0, 0, width - 1, 0, 0)
        x11.XChangeProperty(display, window, atom("_NET_WM_STRUT_PARTIAL"), CARDINAL, 32, REPLACE, strut, 12)

    # Placed where it asks (a window manager places others as it sees fit): USPosition at 0, 0.
    hints = (ctypes.c_long * 18)(1, 0, 0, width, height)
    x11.XChangeProperty(display, window, atom("WM_NORMAL_HINTS"), atom("WM_SIZE_HINTS"), 32, REPLACE, hints, 18)
    reserve(height)
    x11.XMapWindow(display, window)
    x11.XSync(display, 0)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["height"]:
            x11.XResizeWindow(display, window, width, int(words[1]))
            reserve(int(words[1]))
        elif words == ["unmap"]:
            x11.XUnmapWindow(display, window)
        elif words == ["map"]:
            x11.XMapWindow(display, window)
        x11.XSync(display, 0)
        print("ok " + line.strip(), flush=True)


if __name__ == "__main__":
    main()

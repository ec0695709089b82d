#!/usr/bin/python3
"""A fake desktop portal on the bus at DBUS_SESSION_BUS_ADDRESS: org.freedesktop.portal.Desktop with
the Settings interface, answering only org.freedesktop.appearance's color-scheme.

Usage: fake_portal.py SCHEME   (0 no preference, 1 prefer dark, 2 prefer light)

Commands on standard input, one per line:
  scheme <n>    change color-scheme and emit SettingChanged
Lines on standard output: "ready" once the name is owned, "ok <command>" after each command.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Settings(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, PATH)
        self.scheme = scheme

    def value(self, namespace, key):
        if namespace != NAMESPACE or key != "color-scheme":
            raise dbus.exceptions.DBusException("no such setting",
                                                name="org.freedesktop.portal.Error.NotFound")
        return dbus.UInt32(self.scheme)

    # The older method answers the value inside one more variant, as the portal does.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        return dbus.UInt32(self.value(namespace, key), variant_level=2)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        return self.value(namespace, key)

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        return {NAMESPACE: {"color-scheme": dbus.UInt32(self.scheme)}}

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    def change(self, scheme):
        self.scheme = scheme
        self.SettingChanged(NAMESPACE, "color-scheme", dbus.UInt32(scheme))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = Settings(bus, int(sys.argv[1]))
    name = dbus.service.BusName(NAME, bus)
    loop = GLib.MainLoop()
    pending = b""

    def commands(fd, condition):
        nonlocal pending
        data = os.read(fd, 4096)
        if not data:
            loop.quit()
            return False
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split()
            if len(words) == 2 and words[0] == "scheme":
                settings.change(int(words[1]))
                say("ok " + " ".join(words))
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, commands)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()

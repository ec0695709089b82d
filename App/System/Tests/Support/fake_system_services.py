#!/usr/bin/python3
"""Fake login, power-profile and power-supply services on the bus at DBUS_SYSTEM_BUS_ADDRESS. Its
session is seat0's active one, of the user running it.

Commands on standard input, one per line:
  lock | unlock | inactive | active       change the session's LockedHint or Active
  sleep | wake                            emit the manager's PrepareForSleep(true/false)
  profile <name>                          change ActiveProfile
  warning <n>                             change the display device's WarningLevel
  saver on | saver off                    emit the screen saver's ActiveChanged
  quit
Lines on standard output: "ready" once every name is owned, "inhibitors <n>" whenever the number
of open delay inhibitors changes (a taken one counts until the taker closes its descriptor), and
"ok <command>" after each command was carried out.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

LOGIN = "org.freedesktop.login1"
PROPS = "org.freedesktop.DBus.Properties"
SESSION_PATH = "/org/freedesktop/login1/session/_31"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class PropertyObject(dbus.service.Object):
    def __init__(self, bus, path, interface, values):
        super().__init__(bus, path)
        self.interface = interface
        self.values = values

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != self.interface or name not in self.values:
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return self.values[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.values if interface == self.interface else {}

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def set(self, name, value):
        self.values[name] = value
        self.PropertiesChanged(self.interface, {name: value}, [])


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.open = 0

    @dbus.service.method(LOGIN + ".Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(LOGIN + ".Manager", in_signature="s", out_signature="o")
    def GetSession(self, name):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(LOGIN + ".Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        handed = dbus.types.UnixFd(write_end)  # holds its own duplicate
        os.close(write_end)
        self.open += 1
        say("inhibitors %d" % self.open)

        def closed(fd, condition):
            os.close(fd)
            self.open -= 1
            say("inhibitors %d" % self.open)
            return False

        GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_ERR, closed)
        return handed

    @dbus.service.signal(LOGIN + ".Manager", signature="b")
    def PrepareForSleep(self, start):
        pass


class ScreenSaver(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.ScreenSaver", signature="b")
    def ActiveChanged(self, active):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    names = [dbus.service.BusName(n, bus) for n in
             (LOGIN, "net.hadess.PowerProfiles", "org.freedesktop.UPower")]
    manager = Manager(bus)
    # Seat0's active session, "31": a user's, active, of FAKE_CONSOLE_UID (this process's user by
    # default), whom the helpers take for the user at the console.
    uid = int(os.environ.get("FAKE_CONSOLE_UID", os.getuid()))
    session = PropertyObject(bus, SESSION_PATH, LOGIN + ".Session",
                             {"Id": dbus.String("31"), "LockedHint": dbus.Boolean(False), "Active": dbus.Boolean(True),
                              "User": dbus.Struct((dbus.UInt32(uid), dbus.ObjectPath(f"/org/freedesktop/login1/user/_{uid}")),
                                                  signature="uo"),
                              "Class": dbus.String("user"), "State": dbus.String("active")})
    seat = PropertyObject(bus, "/org/freedesktop/login1/seat/seat0", LOGIN + ".Seat",
                          {"ActiveSession": dbus.Struct((dbus.String("31"), dbus.ObjectPath(SESSION_PATH)),
                                                        signature="so")})
    profiles = PropertyObject(bus, "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles",
                              {"ActiveProfile": dbus.String(os.environ.get("FAKE_PROFILE", "balanced"))})
    device = PropertyObject(bus, "/org/freedesktop/UPower/devices/DisplayDevice", "org.freedesktop.UPower.Device",
                            {"WarningLevel": dbus.UInt32(1)})
    saver = ScreenSaver(bus, "/org/freedesktop/ScreenSaver")
    loop = GLib.MainLoop()

    pending = [b""]

    def commands(source, condition):
        # Several commands may arrive in one read: carry out every complete line.
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            loop.quit()
            return False
        pending[0] += data
        *lines, pending[0] = pending[0].split(b"\n")
        for line in lines:
            if not command(line.decode()):
                loop.quit()
                return False
        return True

    def command(line):
        words = line.split()
        if not words:
            return True
        if words[0] == "quit":
            return False
        verb = words[0]
        if verb in ("lock", "unlock"):
            session.set("LockedHint", dbus.Boolean(verb == "lock"))
        elif verb in ("active", "inactive"):
            session.set("Active", dbus.Boolean(verb == "active"))
        elif verb in ("sleep", "wake"):
            manager.PrepareForSleep(verb == "sleep")
        elif verb == "profile":
            profiles.set("ActiveProfile", dbus.String(words[1]))
        elif verb == "saver":
            saver.ActiveChanged(words[1] == "on")
        elif verb == "warning":
            device.set("WarningLevel", dbus.UInt32(int(words[1])))
        say("ok " + line.strip())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, commands)
    say("ready")
    loop.run()
    del names, seat


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A fake service manager (org.freedesktop.systemd1) on the bus at DBUS_SYSTEM_BUS_ADDRESS.

Its units come from the JSON object in FAKE_UNITS: {"<unit>": {"LoadState": …, "UnitFileState":
…, "FragmentPath": …}}; a unit it does not name is "not-found". With FAKE_DENY set, enabling,
starting, stopping and disabling fail with org.freedesktop.DBus.Error.AccessDenied.

Lines on standard output: "ready" once the name is owned, then one line per call in the order the
calls came: "<Method> <argument>,<argument>…". Commands on standard input: "finish" emits
JobRemoved for every job not yet finished, in order; "quit".
"""
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.systemd1"
MANAGER = "org.freedesktop.systemd1.Manager"
UNIT = "org.freedesktop.systemd1.Unit"
PROPS = "org.freedesktop.DBus.Properties"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def unit_path(name):
    escaped = "".join(c if c.isalnum() else "_%02x" % ord(c) for c in name)
    return "/org/freedesktop/systemd1/unit/" + escaped


class Unit(dbus.service.Object):
    def __init__(self, bus, name, values):
        super().__init__(bus, unit_path(name))
        self.values = {"Id": name, "LoadState": "not-found", "UnitFileState": "", "FragmentPath": ""}
        self.values.update(values)

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != UNIT or name not in self.values:
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.String(self.values[name])


class Manager(dbus.service.Object):
    def __init__(self, bus, units):
        super().__init__(bus, "/org/freedesktop/systemd1")
        self.bus = bus
        self.units = {}
        for name, values in units.items():
            self.units[name] = Unit(bus, name, values)
        self.deny = bool(os.environ.get("FAKE_DENY"))
        self.jobs = []
        self.next_job = 1

    def unit(self, name):
        if name not in self.units:
            self.units[name] = Unit(self.bus, name, {})
        return self.units[name]

    def refuse(self):
        if self.deny:
            raise dbus.exceptions.DBusException("Interactive authentication required.",
                                                name="org.freedesktop.DBus.Error.AccessDenied")

    def job(self, unit):
        path = "/org/freedesktop/systemd1/job/%d" % self.next_job
        self.jobs.append((self.next_job, path, unit))
        self.next_job += 1
        return dbus.ObjectPath(path)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def LoadUnit(self, name):
        return dbus.ObjectPath(self.unit(name).__dbus_object_path__)

    @dbus.service.method(MANAGER, in_signature="")
    def Subscribe(self):
        say("Subscribe")

    @dbus.service.method(MANAGER, in_signature="asbb", out_signature="ba(sss)")
    def EnableUnitFiles(self, files, runtime, force):
        say("EnableUnitFiles " + ",".join(files))
        self.refuse()
        for name in files:
            self.unit(name).values["UnitFileState"] = "enabled"
        return True, []

    @dbus.service.method(MANAGER, in_signature="asb", out_signature="a(sss)")
    def DisableUnitFiles(self, files, runtime):
        say("DisableUnitFiles " + ",".join(files))
        self.refuse()
        for name in files:
            self.unit(name).values["UnitFileState"] = "disabled"
        return []

    @dbus.service.method(MANAGER, in_signature="ss", out_signature="o")
    def StartUnit(self, name, mode):
        say("StartUnit %s,%s" % (name, mode))
        self.refuse()
        return self.job(name)

    @dbus.service.method(MANAGER, in_signature="ss", out_signature="o")
    def StopUnit(self, name, mode):
        say("StopUnit %s,%s" % (name, mode))
        self.refuse()
        return self.job(name)

    @dbus.service.signal(MANAGER, signature="uoss")
    def JobRemoved(self, id, job, unit, result):
        pass

    def finish(self):
        for number, path, unit in self.jobs:
            self.JobRemoved(dbus.UInt32(number), dbus.ObjectPath(path), unit, "done")
        self.jobs = []


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    manager = Manager(bus, json.loads(os.environ.get("FAKE_UNITS", "{}")))
    name = dbus.service.BusName(NAME, bus)
    loop = GLib.MainLoop()

    def command(channel, condition):
        line = sys.stdin.readline()
        if not line or line.strip() == "quit":
            loop.quit()
            return False
        if line.strip() == "finish":
            manager.finish()
            say("ok finish")
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()

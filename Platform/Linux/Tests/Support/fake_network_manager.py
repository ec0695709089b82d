#!/usr/bin/python3
"""A fake NetworkManager on the bus at DBUS_SYSTEM_BUS_ADDRESS: the manager object with its
"Metered" and "State" properties (D-Bus type u), starting at the values of the first and second
arguments (State 70, connected-global, when not given). A third argument "silent" makes the manager
take every question and never answer it.

Commands on standard input, one per line:
  metered <n>     set Metered to n
  state <n>       set State to n and announce it (PropertiesChanged)
  then-state <n>  after the next answer to GetAll, set State to n and announce it
  quit
Lines on standard output: "ready" once the name is owned, "ok <command>" after each command.
With FAKE_NETWORK_MANAGER_LOG naming a file, each question is appended to it as a line
("Get <property>", "GetAll").
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.NetworkManager"
PATH = "/org/freedesktop/NetworkManager"
PROPS = "org.freedesktop.DBus.Properties"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def log(line):
    path = os.environ.get("FAKE_NETWORK_MANAGER_LOG")
    if path:
        with open(path, "a") as file:
            file.write(line + "\n")


class Manager(dbus.service.Object):
    def __init__(self, bus, metered, state, silent):
        super().__init__(bus, PATH)
        self.metered = metered
        self.state = state
        self.silent = silent
        self.unanswered = []
        self.next_state = None

    def properties(self):
        return {"Metered": dbus.UInt32(self.metered), "State": dbus.UInt32(self.state),
                "Version": dbus.String("1.42.4"), "NetworkingEnabled": dbus.Boolean(True)}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v", async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        log("Get " + name)
        if self.silent:
            self.unanswered.append(reply)
            return
        values = self.properties() if interface == NAME else {}
        if name not in values:
            error(dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.UnknownProperty"))
            return
        reply(values[name])

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}", async_callbacks=("reply", "error"))
    def GetAll(self, interface, reply, error):
        log("GetAll")
        if self.silent:
            self.unanswered.append(reply)
            return
        reply(self.properties() if interface == NAME else {})
        if self.next_state is not None:
            self.set_state(self.next_state)
            self.next_state = None

    def set_state(self, state):
        self.state = state
        self.PropertiesChanged(NAME, {"State": dbus.UInt32(state)}, [])

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    manager = Manager(bus, int(sys.argv[1]) if len(sys.argv) > 1 else 0,
                      int(sys.argv[2]) if len(sys.argv) > 2 else 70,
                      len(sys.argv) > 3 and sys.argv[3] == "silent")
    name = dbus.service.BusName(NAME, bus)
    loop = GLib.MainLoop()

    def command(channel, condition):
        line = sys.stdin.readline()
        if not line or line.strip() == "quit":
            loop.quit()
            return False
        words = line.split()
        if words[0] == "metered":
            manager.metered = int(words[1])
        elif words[0] == "state":
            manager.set_state(int(words[1]))
        elif words[0] == "then-state":
            manager.next_state = int(words[1])
        say("ok " + line.strip())
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()

"""A stand-in for the session's accessibility bus launcher: org.a11y.Bus on the session bus names the
accessibility bus (argv[1]) and says that accessibility is on, so that Qt publishes the program's
widgets there over AT-SPI. Prints "ready" once it owns its name."""
import sys
import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

ADDRESS = sys.argv[1]

class Launcher(dbus.service.Object):
    @dbus.service.method("org.a11y.Bus", out_signature="s")
    def GetAddress(self):
        return ADDRESS

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.Boolean(True)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"IsEnabled": dbus.Boolean(True), "ScreenReaderEnabled": dbus.Boolean(True)}

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.a11y.Bus", bus)
Launcher(bus, "/org/a11y/bus")
print("ready", flush=True)
GLib.MainLoop().run()

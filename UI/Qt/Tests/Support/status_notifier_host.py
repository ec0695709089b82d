#!/usr/bin/python3
# A status notifier watcher and host on the bus named by DBUS_SESSION_BUS_ADDRESS, with dbus-python:
# it takes org.kde.StatusNotifierWatcher, tells what reaches it on standard output, one line each,
# and does what its standard input asks, one command a line:
#   host                    registers a host ("host" answers)
#   gone / back             gives up the watcher's name and takes it again ("gone", "back")
#   icon NAME               "icon NAME W H HEX" for each IconPixmap entry, decoded as the protocol says
#   props NAME              "props NAME Category|Id|Title|Status|ToolTip title|ToolTip text|XAyatanaLabel"
#   activate NAME X Y       calls Activate(X, Y) ("activated NAME")
#   menu NAME               AboutToShow(0), then GetLayout(0, -1, []): "menu NAME label|type|enabled|shortcut" per
#                           entry (shortcut: key presses as Mod+key, space-separated), then "menu NAME end"
#   layout NAME             GetLayout(0, -1, []) alone, as a panel asks first: "layout NAME N", N entries
#   click NAME ID           sends the menu's "clicked" event to entry ID ("clicked NAME ID")
#   ping                    "pong"
#   xfconf PROP TYPE VALUE  (with --xfce) sets the panel's setting PROP (TYPE int or uint) and tells of
#                           the change as Xfce's settings daemon does ("xfconf PROP")
#   xfconf-quiet PROP TYPE VALUE   the same without telling of it ("xfconf-quiet PROP")
# With "--xfce ICON_SIZE [TRAY_ICON_SIZE]" it stands for Xfce's panel: its process is named xfce4-panel
# and it serves Xfce's settings (org.xfce.Xfconf) of one 26 px panel of that icon size holding a status
# tray of square items (of its own icon size, if given); "--xfce-not-square" the same with the
# tray's square items off.
# Reports: "ready" once the name is taken; "registered NAME" for each item in the order registered;
# "signal NAME MEMBER" for each signal an item or its menu sends.
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        self.hosts = []
        self.owners = {}

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        name = service if not service.startswith("/") else sender
        self.items.append(name)
        self.owners[self.bus.get_name_owner(name)] = name
        say("registered " + name)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        self.hosts.append(service)
        self.StatusNotifierHostRegistered()

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(bool(self.hosts)),
            "ProtocolVersion": dbus.Int32(0),
        }


class Xfconf(dbus.service.Object):
    def __init__(self, bus, icon_size, tray_icon_size, square):
        super().__init__(bus, "/org/xfce/Xfconf")
        tray = {} if tray_icon_size is None else {"/plugins/plugin-6/icon-size": dbus.Int32(tray_icon_size)}
        self.properties = tray | {
            "/panels": dbus.Array([dbus.Int32(1, variant_level=1)], signature="v"),
            "/panels/panel-1/size": dbus.UInt32(26),
            "/panels/panel-1/icon-size": dbus.UInt32(icon_size),
            "/panels/panel-1/plugin-ids": dbus.Array([dbus.Int32(6, variant_level=1)], signature="v"),
            "/plugins/plugin-6": dbus.String("systray"),
            "/plugins/plugin-6/square-icons": dbus.Boolean(square),
        }

    @dbus.service.method("org.xfce.Xfconf", in_signature="ss", out_signature="a{sv}")
    def GetAllProperties(self, channel, base):
        return self.properties if channel == "xfce4-panel" else {}

    @dbus.service.signal("org.xfce.Xfconf", signature="ssv")
    def PropertyChanged(self, channel, prop, value):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = None
    if len(sys.argv) in (3, 4) and sys.argv[1] in ("--xfce", "--xfce-not-square"):
        with open("/proc/self/comm", "w") as comm:
            comm.write("xfce4-panel")
        settings = Xfconf(bus, int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) == 4 else None,
                          sys.argv[1] == "--xfce")
        settings_name = dbus.service.BusName("org.xfce.Xfconf", bus)
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus)

    def on_signal(*args, **kwargs):
        sender = watcher.owners.get(kwargs["sender"], kwargs["sender"])
        say("signal %s %s" % (sender, kwargs["member"]))

    bus.add_signal_receiver(on_signal, dbus_interface=ITEM, sender_keyword="sender", member_keyword="member")
    bus.add_signal_receiver(on_signal, dbus_interface=MENU, sender_keyword="sender", member_keyword="member")

    def item(service):
        return bus.get_object(service, "/StatusNotifierItem")

    def command(line):
        words = line.split()
        if not words:
            return
        nonlocal name
        if words[0] == "host":
            watcher.RegisterStatusNotifierHost("org.kde.StatusNotifierHost-%d" % os.getpid())
            say("host")
        elif words[0] == "gone":
            watcher.items = []
            bus.release_name(WATCHER)
            name = None
            say("gone")
        elif words[0] == "back":
            name = dbus.service.BusName(WATCHER, bus)
            say("back")
        elif words[0] == "icon":
            pixmaps = item(words[1]).Get(ITEM, "IconPixmap", dbus_interface=dbus.PROPERTIES_IFACE)
            for width, height, data in pixmaps:
                say("icon %s %d %d %s" % (words[1], width, height, bytes(data).hex()))
        elif words[0] == "props":
            props = item(words[1]).GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
            tip = props["ToolTip"]
            fields = [props["Category"], props["Id"], props["Title"], props["Status"], tip[2], tip[3],
                      props["XAyatanaLabel"]]
            say("props %s %s" % (words[1], "|".join(str(f) for f in fields)))
        elif words[0] == "activate":
            item(words[1]).Activate(int(words[2]), int(words[3]), dbus_interface=ITEM)
            say("activated " + words[1])
        elif words[0] == "menu":
            path = item(words[1]).Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
            menu = bus.get_object(words[1], path)
            menu.AboutToShow(0, dbus_interface=MENU)
            revision, (root, properties, children) = menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                                                    dbus_interface=MENU)
            for child in children:
                _, entry, _ = child
                shortcut = " ".join("+".join(str(key) for key in press) for press in entry.get("shortcut", []))
                say("menu %s %s|%s|%s|%s" % (words[1], entry.get("label", ""), entry.get("type", "standard"),
                                             bool(entry.get("enabled", True)), shortcut))
            say("menu %s end" % words[1])
        elif words[0] == "layout":
            path = item(words[1]).Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
            menu = bus.get_object(words[1], path)
            revision, (root, properties, children) = menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                                                    dbus_interface=MENU)
            say("layout %s %d" % (words[1], len(children)))
        elif words[0] == "click":
            path = item(words[1]).Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
            menu = bus.get_object(words[1], path)
            menu.Event(int(words[2]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                       dbus_interface=MENU)
            say("clicked %s %s" % (words[1], words[2]))
        elif words[0] in ("xfconf", "xfconf-quiet") and settings is not None:
            value = (dbus.UInt32 if words[2] == "uint" else dbus.Int32)(int(words[3]))
            settings.properties[words[1]] = value
            if words[0] == "xfconf":
                settings.PropertyChanged("xfce4-panel", words[1], value)
            say(words[0] + " " + words[1])
        elif words[0] == "ping":
            say("pong")

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        try:
            command(line.strip())
        except dbus.DBusException as error:
            say("error " + error.get_dbus_name())
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say("ready")
    loop.run()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A tray host and a notification daemon for the session bus of one end-to-end run.

Owns org.kde.StatusNotifierWatcher and org.freedesktop.Notifications and prints what the shell
sends on standard output, one JSON object per line:

  {"event": "registered", "service": ..., "sender": ...}    an item asked to be shown
  {"event": "tooltip", "service": ..., "text": ...}         the tooltip read, at registration
                                                             and after every NewToolTip signal
  {"event": "layout", "service": ..., "items": [...]}       the menu read, at registration and
                                                             after every LayoutUpdated signal
  {"event": "vanished", "service": ...}                     the item's owner left the bus
  {"event": "notify", "app": ..., "icon": ..., "summary": ..., "body": ..., "id": ...}

Like a real host it answers the registration first and reads the item afterwards, without
blocking: the shell registers from its main thread, where its own D-Bus handlers run. The first
line, "ready", comes once both names are owned.
"""

import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
NOTIFICATIONS = "org.freedesktop.Notifications"

def record(**entry):
    print(json.dumps(entry, ensure_ascii=False), flush=True)


def ignore_error(error):
    record(event="error", text=str(error))


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A service that is a bus name is exported at the usual path; an object path is
        # exported by the sender itself.
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        record(event="registered", service=str(service), sender=str(sender))
        self.items.append(f"{name}{path}")
        self.StatusNotifierItemRegistered(f"{name}{path}")
        GLib.idle_add(self.follow, str(name), str(path), str(sender))

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    def follow(self, name, path, sender):
        # An item may be gone before it is followed (a shell ended just after it registered):
        # that is an event of the record, not a crash of the host.
        try:
            self.follow_item(name, path, sender)
        except dbus.exceptions.DBusException as error:
            ignore_error(error)
        return False

    def follow_item(self, name, path, sender):
        item = self.bus.get_object(name, path, introspect=False)

        def read_tooltip(*_):
            item.Get(ITEM, "ToolTip", dbus_interface=dbus.PROPERTIES_IFACE,
                     reply_handler=lambda tip: record(event="tooltip", service=name, text=str(tip[2])),
                     error_handler=ignore_error)

        def read_menu_at(menu_path):
            menu = self.bus.get_object(name, menu_path, introspect=False)

            def got(revision, layout):
                items = [{"id": int(child[0]), "label": str(child[1].get("label", "")),
                          "enabled": bool(child[1].get("enabled", True))} for child in layout[2]]
                record(event="layout", service=name, revision=int(revision), items=items)

            def read_menu(*_):
                menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU,
                               reply_handler=got, error_handler=ignore_error)

            self.bus.add_signal_receiver(read_menu, "LayoutUpdated", MENU, sender, menu_path)
            read_menu()

        self.bus.add_signal_receiver(read_tooltip, "NewToolTip", ITEM, sender, path)
        read_tooltip()
        item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE,
                 reply_handler=lambda menu_path: read_menu_at(str(menu_path)),
                 error_handler=ignore_error)

        def owner_changed(bus_name, old, new):
            if bus_name == sender and old and not new:
                record(event="vanished", service=name)
                self.items = [i for i in self.items if not i.startswith(name)]

        self.bus.add_signal_receiver(owner_changed, "NameOwnerChanged", "org.freedesktop.DBus",
                                     "org.freedesktop.DBus", "/org/freedesktop/DBus")


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last_id = 0

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        record(event="notify", app=str(app), icon=str(icon), summary=str(summary), body=str(body),
               actions=[str(a) for a in actions], id=self.last_id)
        return dbus.UInt32(self.last_id)

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body", "actions"], signature="s")

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, notification_id, action):
        pass

    # The test's hand on the desktop: a click on a notification, as the daemon reports it.
    @dbus.service.method("org.harbex.Test", in_signature="us", out_signature="")
    def Invoke(self, notification_id, action):
        self.ActionInvoked(notification_id, action)

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("harbex-e2e-notifications", "harbex", "1.0", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = [Watcher(bus), Notifications(bus)]
    names = [dbus.service.BusName(WATCHER, bus, do_not_queue=True),
             dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True)]
    print("ready", flush=True)
    loop = GLib.MainLoop()
    loop.run()
    del keep, names


if __name__ == "__main__":
    main()

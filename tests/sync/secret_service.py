"""A Secret Service of one stored password on the session bus it is given
(org.freedesktop.secrets, the "plain" session algorithm only), for a test
of the desktop keyring lookup. Items match when every attribute asked for
is one of the item's.

Usage: secret_service.py PASSWORD NAME=VALUE...
Prints "ready" once it owns its name; ends on SIGTERM.
"""
import sys

import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

SERVICE = "org.freedesktop.Secret.Service"
ITEM = "/org/freedesktop/secrets/collection/login/1"
SESSION = "/org/freedesktop/secrets/session/1"

password = sys.argv[1]
attributes = dict(pair.split("=", 1) for pair in sys.argv[2:])


class Service(dbus.service.Object):
    @dbus.service.method(SERVICE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, _input):
        if algorithm != "plain":
            raise dbus.exceptions.DBusException("only plain", name="org.freedesktop.DBus.Error.NotSupported")
        return dbus.String("", variant_level=1), dbus.ObjectPath(SESSION)

    @dbus.service.method(SERVICE, in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, asked):
        found = all(attributes.get(k) == v for k, v in asked.items())
        return dbus.Array([dbus.ObjectPath(ITEM)] if found else [], signature="o"), dbus.Array([], signature="o")

    @dbus.service.method(SERVICE, in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        return objects, dbus.ObjectPath("/")

    @dbus.service.method(SERVICE, in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, items, session):
        secret = (dbus.ObjectPath(session), dbus.ByteArray(b""), dbus.ByteArray(password.encode()), "text/plain")
        return dbus.Dictionary({dbus.ObjectPath(i): secret for i in items if i == ITEM}, signature="o(oayays)")

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.Array([], signature="o")

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary({"Collections": dbus.Array([], signature="o")}, signature="sv")


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.secrets", bus)
Service(bus, "/org/freedesktop/secrets")
print("ready", flush=True)
GLib.MainLoop().run()

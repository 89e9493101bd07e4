#!/usr/bin/python3
"""A user run asks the session not to log out while its document has unsaved changes: an edit
from the keyboard inhibits logout for the window, with a reason, and Undo, which leaves nothing
unsaved, lifts it. The session manager is a small one of the test's own, on the run's private
session bus; the application is the real one."""
import json
import os
import subprocess
import sys
import tempfile
import threading
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, home_env, until, xdo, name_of, visible  # noqa: E402
from gi.repository import Gio, GLib  # noqa: E402

APP = sys.argv[1]
INHIBIT_LOGOUT = 1
MANAGER = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="inhibit_cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="inhibit_cookie" direction="in"/>
    </method>
  </interface>
</node>"""

calls = []  # (method, arguments), in the order they came
held = {}   # cookie -> flags
given = []  # the cookies handed out


def called(connection, sender, path, interface, method, args, invocation):
    args = args.unpack()
    calls.append((method, args))
    if method == "Inhibit":
        cookie = 40 + len(calls)
        held[cookie] = args[3]
        given.append(cookie)
        invocation.return_value(GLib.Variant("(u)", (cookie,)))
    else:
        held.pop(args[0], None)
        invocation.return_value(None)


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.register_object("/org/gnome/SessionManager", Gio.DBusNodeInfo.new_for_xml(MANAGER).interfaces[0], called)
owned = threading.Event()
Gio.bus_own_name_on_connection(bus, "org.gnome.SessionManager", Gio.BusNameOwnerFlags.NONE,
                               lambda *a: owned.set(), lambda *a: None)
loop = GLib.MainLoop()
threading.Thread(target=loop.run, daemon=True).start()
check(owned.wait(10), "the session manager's name is ours")

home = tempfile.mkdtemp(prefix="quorvane-inhibit-")
doc = os.path.join(home, "Chair.quorvane")
with open(doc, "w") as f:
    json.dump({"format": "quorvane", "version": 1, "document": {"objects": [{"id": 1, "kind": "box", "x": 9,
                                                                             "y": 9, "size": 20}]}}, f)
app = subprocess.Popen([APP, doc], env=home_env(home, QUORVANE_WEB_DIR=DEMO_PAGE, GTK_USE_PORTAL="0"),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = until(lambda: next((w for w in visible(app.pid) if name_of(w) == "Chair"), None), 60)
    check(main, "the opened document names the window")
    check(not [c for c in calls if c[0] == "Inhibit"], "a clean document inhibits nothing: %r" % calls)

    xdo("windowactivate", "--sync", main)
    xdo("key", "--window", main, "ctrl+a", "Delete")
    check(until(lambda: name_of(main) == "• Chair", 20), "the edit marks the window: %r" % name_of(main))
    inhibit = until(lambda: next((c for c in calls if c[0] == "Inhibit"), None), 10)
    check(inhibit, "the edit asked the session to wait: %r" % calls)
    app_id, xid, reason, flags = inhibit[1]
    check(app_id == "korrin.quorvane" and flags & INHIBIT_LOGOUT, "logout is inhibited for the application: %r"
          % (inhibit,))
    check(xid == int(main), "for its window (%s): %r" % (main, inhibit))
    check("unsaved" in reason, "with a reason a user can read: %r" % reason)
    check(len(held) == 1, "once: %r" % calls)

    xdo("windowactivate", "--sync", main)
    xdo("key", "--window", main, "ctrl+z")
    check(until(lambda: name_of(main) == "Chair", 20), "Undo leaves nothing unsaved: %r" % name_of(main))
    check(until(lambda: not held, 10), "and lifts the inhibition: %r" % calls)
    check(("Uninhibit", (given[0],)) in calls, "with the cookie it was given: %r" % calls)
finally:
    app.kill()
    app.wait()
    loop.quit()
print("ok")

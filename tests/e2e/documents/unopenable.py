#!/usr/bin/python3
"""Files that cannot be opened are named and explained, read through AT-SPI as a user's screen
reader reads them: a missing file given on the command line shows an alert that names it and
says it is not there, and an unreadable one handed to the running application from another
command line says that it may not be read; a recent document moved away after Open Recent listed
it shows the same as a missing one, and Open Recent no longer lists it."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, home_env, until  # noqa: E402
from a11y import application, bridged, children, find, press, registry_answers, role, walk  # noqa: E402

APP = sys.argv[1]


def alert(pid):
    """The texts of the alert the application shows, or None."""
    root = application(pid)
    for window in children(root) if root else []:
        if role(window) in ("alert", "dialog"):
            texts = [n.get_name() for n in walk(window) if role(n) == "label" and n.get_name()]
            if texts:
                return window, texts
    return None


def dismiss(pid, window):
    ok = find(window, "push button")
    check(ok, "the alert has a button")
    press(ok)
    check(until(lambda: not alert(pid), 10), "the button closed the alert")


def recent_item(root, name):
    """File ▸ Open Recent's item of `name`, or None. The submenu is filled as it opens."""
    recent = find(root, "menu", "Open Recent")
    if not recent:
        return None
    press(find(root, "menu", "File"))
    press(recent)
    return until(lambda: find(recent, "menu item", name), 3)


home = tempfile.mkdtemp(prefix="quorvane-unopenable-")
missing = os.path.join(home, "Missing.quorvane")
moved, locked = os.path.join(home, "Moved.quorvane"), os.path.join(home, "Locked.quorvane")
for name in (moved, locked):
    with open(name, "w") as f:
        json.dump({"format": "quorvane", "version": 1, "document": {"objects": []}}, f)
os.chmod(locked, 0)
# Permissions bind root too once it gives up overriding them.
confined = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search"] if os.geteuid() == 0 else []
defaults = os.path.join(home, ".config", "quorvane", "defaults.json")
os.makedirs(os.path.dirname(defaults))
with open(defaults, "w") as f:
    json.dump({"recentDocuments": [pathlib.Path(moved).as_uri()]}, f)

env = bridged(home_env(home, QUORVANE_WEB_DIR=DEMO_PAGE, GTK_USE_PORTAL="0"))
check(registry_answers(), "the accessibility registry answers")
app = subprocess.Popen(confined + [APP, missing], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    shown = until(lambda: alert(app.pid), 60)
    check(shown, "opening a missing file shows an alert")
    window, texts = shown
    check("\u201cMissing.quorvane\u201d could not be opened" in texts, "it names the file: %r" % texts)
    check(any("There is no file at" in t and "moved or deleted" in t for t in texts), "and says why: %r" % texts)
    dismiss(app.pid, window)

    subprocess.run([APP, locked], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    shown = until(lambda: alert(app.pid), 20)
    check(shown, "opening an unreadable file in the running application shows an alert")
    window, texts = shown
    check("\u201cLocked.quorvane\u201d could not be opened" in texts and
          "You do not have permission to read it." in texts, "naming it and why: %r" % texts)
    dismiss(app.pid, window)

    root = application(app.pid)
    item = until(lambda: recent_item(root, "Moved.quorvane"), 30)
    check(item, "Open Recent lists Moved.quorvane")
    os.rename(moved, os.path.join(home, "Elsewhere.quorvane"))
    press(item)
    shown = until(lambda: alert(app.pid), 20)
    check(shown, "Open Recent of the moved file shows an alert")
    window, texts = shown
    check("\u201cMoved.quorvane\u201d could not be opened" in texts and
          any("moved or deleted" in t for t in texts), "naming it and why: %r" % texts)
    check(until(lambda: json.load(open(defaults)).get("recentDocuments", []) == [], 10),
          "the entry is dropped from the recent documents: %r" % json.load(open(defaults)))
    dismiss(app.pid, window)
finally:
    app.kill()
    app.wait()
subprocess.run(["rm", "-rf", home])
print("ok")

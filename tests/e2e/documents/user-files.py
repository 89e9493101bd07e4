#!/usr/bin/env python3
"""A user's files in user runs, driven with xdotool: a document whose name is not UTF-8 is shown
with a valid title, kept byte for byte in the recent documents and the session record, and bound
again after a relaunch; Save over a read-only document shows a sheet and leaves the file as it
is; Save over a file another program rewrote at the same size with its date put back shows the
conflict sheet instead of replacing it."""
import json
import os
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check, until, xdo, name_of, visible  # noqa: E402

APP = sys.argv[1]
WEB = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo-page"))

home = tempfile.mkdtemp(prefix="quorvane-user-files-")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_CACHE_HOME=home + "/.cache", QUORVANE_WEB_DIR=WEB, GTK_USE_PORTAL="0")
# "Plän" in Latin-1: the byte E4 alone is no UTF-8.
doc = os.fsencode(home) + b"/Pl\xe4n.quorvane"
with open(doc, "w") as f:
    json.dump({"format": "quorvane", "version": 1, "document": {"objects": [{"id": 1, "kind": "box", "x": 9,
                                                                             "y": 9, "size": 20}]}}, f)
defaults = os.path.join(home, ".config", "quorvane", "defaults.json")
TITLE = "Pl\ufffdn"


def window_titled(app, title):
    return until(lambda: next((w for w in visible(app.pid) if name_of(w) == title), None), 120)


def sheet_after(app, main, keys):
    """The window that `keys` on the main window brings up, or None. The menus, and so their
    keys, come with the page's menu model, which on a busy machine can come after the window's
    title: keys that bring nothing up in a while are pressed once more."""
    before = set(visible(app.pid))
    for wait in (8, 15):
        xdo("windowactivate", "--sync", main)
        xdo("key", "--window", main, keys)
        sheet = until(lambda: next(iter(set(visible(app.pid)) - before), None), wait)
        if sheet:
            return sheet
    return None


def dismiss(app, sheet):
    xdo("windowactivate", "--sync", sheet)
    xdo("key", "Escape")
    check(until(lambda: sheet not in visible(app.pid), 10), "Escape dismissed the sheet")


def state(path):
    st = os.stat(path)
    return open(path, "rb").read(), st.st_ino


# First run: the document from the command line binds and names the window validly; Ctrl+Q
# keeps the session record.
app = subprocess.Popen([APP, doc], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = window_titled(app, TITLE)
    check(main, "the window is titled with a valid name: %r" % [name_of(w) for w in visible(app.pid)])
    time.sleep(2)  # the page's own autosave reaches its storage
    xdo("windowactivate", "--sync", main)
    xdo("key", "--window", main, "ctrl+q")
    check(until(lambda: app.poll() is not None, 30), "Ctrl+Q quit")
finally:
    if app.poll() is None:
        app.kill()
    app.wait()
stored = json.load(open(defaults))
uri = "file://" + home + "/Pl%E4n.quorvane"
check(stored.get("recentDocuments") == [uri], "recents name the very file: %r" % stored.get("recentDocuments"))
check(stored.get("lastCleanDocument", {}).get("path") == uri, "so does the session record: %r" % stored)

# Second run, the document now read-only: it is bound again, and Save refuses it with a sheet.
os.chmod(doc, 0o444)
app = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = window_titled(app, TITLE)
    check(main, "the restored document is bound to the file again: %r" % [name_of(w) for w in visible(app.pid)])
    before = state(doc)
    sheet = sheet_after(app, main, "ctrl+s")
    check(sheet, "Save over a read-only document shows a sheet")
    dismiss(app, sheet)
    check(state(doc) == before and os.stat(doc).st_mode & 0o777 == 0o444, "the read-only file is untouched")
finally:
    app.kill()
    app.wait()

# Third run, as a new user with an empty drawing so the document opens without a question:
# another program rewrites the file at the same size and puts its date back.
os.chmod(doc, 0o644)
fresh = os.path.join(home, "fresh")
env.update(HOME=fresh, XDG_CONFIG_HOME=fresh + "/.config", XDG_DATA_HOME=fresh + "/.local/share",
           XDG_CACHE_HOME=fresh + "/.cache")
app = subprocess.Popen([APP, doc], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = window_titled(app, TITLE)
    check(main, "the document is bound")
    time.sleep(1)
    st = os.stat(doc)
    text = open(doc, "rb").read()
    theirs = text.replace(b'"x": 9', b'"x": 8')
    check(len(theirs) == len(text) and theirs != text, "a same-size edit")
    with open(doc, "wb") as f:
        f.write(theirs)
    os.utime(doc, ns=(st.st_atime_ns, st.st_mtime_ns))
    check(os.stat(doc).st_mtime_ns == st.st_mtime_ns, "the date is put back")
    sheet = sheet_after(app, main, "ctrl+s")
    check(sheet, "Save over the changed file shows the conflict sheet")
    dismiss(app, sheet)
    check(open(doc, "rb").read() == theirs, "the other program's edit is kept")
    check([n for n in os.listdir(home) if n.startswith(".quorvane-save-")] == [], "nothing left behind")
finally:
    app.kill()
    app.wait()
subprocess.run(["rm", "-rf", home])
print("ok")

#!/usr/bin/env python3
"""User runs, driven with xdotool: a quit remembers the bound file, the next launch binds the
restored document to it again; closing an edited document asks, Escape cancels, and Save
writes the file before the application quits. Each step waits for what it shows, never a clock."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check, home_env, until, xdo, name_of, visible  # noqa: E402

APP = sys.argv[1]
WEB = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo-page"))


home = tempfile.mkdtemp(prefix="quorvane-user-session-")
env = home_env(home, QUORVANE_WEB_DIR=WEB, GTK_USE_PORTAL="0")
first = os.path.join(home, "First.quorvane")
with open(first, "w") as f:
    json.dump({"format": "quorvane", "version": 1, "document": {"objects": [{"id": 1, "kind": "box", "x": 9,
                                                                             "y": 9, "size": 20}]}}, f)
# A document only its owner may read: nothing the application keeps of it may be read by others.
os.chmod(first, 0o600)
defaults = os.path.join(home, ".config", "quorvane", "defaults.json")
copy = os.path.join(home, ".local", "share", "Quorvane", "last-session.quorvane")
storage = os.path.join(home, ".local", "share", "Quorvane", "web", "localstorage")


def autosaved():
    """Whether the page's session record has reached the engine's storage on disk."""
    for folder, _, names in os.walk(storage):
        for name in names:
            try:
                data = pathlib.Path(folder, name).read_bytes()
            except OSError:
                continue
            if any(key in data for key in (b"quorvane.session", "quorvane.session".encode("utf-16-le"))):
                return True
    return False


def window_titled(app, title):
    return until(lambda: next((w for w in visible(app.pid) if name_of(w) == title), None), 60)


# First run: the file from the command line binds; Ctrl+Q quits with nothing to ask.
app = subprocess.Popen([APP, first], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = window_titled(app, "First")
    check(main, "the opened file names the window")
    check(until(autosaved, 30), "the page's autosave reached its storage")
    xdo("windowactivate", "--sync", main)
    xdo("key", "--window", main, "ctrl+q")
    check(until(lambda: app.poll() is not None, 30), "Ctrl+Q quit")
finally:
    if app.poll() is None:
        app.kill()
    app.wait()
record = json.load(open(defaults)).get("lastCleanDocument")
# Paths are kept as file URIs, so any file name comes back byte for byte.
check(record and record["path"] == pathlib.Path(first).as_uri() and record["session"] == pathlib.Path(copy).as_uri(),
      "the quit kept a record: %r" % record)
check(json.load(open(copy))["document"]["objects"][0]["id"] == 1, "the session copy holds the page's document")
modes = {p: os.stat(os.path.join(home, p)).st_mode & 0o777 for p in
         (".local/share/Quorvane", ".local/share/Quorvane/web", ".cache/quorvane", ".cache/quorvane/web")}
check(set(modes.values()) == {0o700}, "the application's folders are closed to others: %r" % modes)
check(os.stat(copy).st_mode & 0o777 == 0o600, "the session copy is the owner's alone")

# Second run: the page restores its autosave, untitled; the application binds it to First again.
app = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = window_titled(app, "First")
    check(main, "the restored document is First again: %r" % [name_of(w) for w in visible(app.pid)])
    check(until(lambda: "lastCleanDocument" not in json.load(open(defaults)), 10), "the record was read once")
    # An edit from the keyboard (Select All, then Delete), then the window's close asks.
    xdo("windowactivate", "--sync", main)
    xdo("key", "--window", main, "ctrl+a", "Delete")
    check(until(lambda: name_of(main) == "• First", 20), "the edit marks the window: %r" % name_of(main))
    before = set(visible(app.pid))
    xdo("windowactivate", "--sync", main)
    xdo("key", "--window", main, "ctrl+w")
    sheet = until(lambda: next(iter(set(visible(app.pid)) - before), None), 20)
    check(sheet, "closing an edited document shows the sheet")
    xdo("windowactivate", "--sync", sheet)
    xdo("key", "Escape")
    check(until(lambda: sheet not in visible(app.pid), 10), "Escape dismissed the sheet")
    # The close asking again below shows the window stayed with its edit.
    check(app.poll() is None and name_of(main) == "• First", "Escape is Cancel: the window stays, still edited")
    xdo("windowactivate", "--sync", main)
    xdo("key", "--window", main, "ctrl+w")
    sheet = until(lambda: next(iter(set(visible(app.pid)) - before), None), 20)
    check(sheet, "a later close asks again")
    xdo("windowactivate", "--sync", sheet)
    xdo("key", "Return")
    check(until(lambda: app.poll() is not None, 30), "Save, then the close quit the application")
finally:
    if app.poll() is None:
        app.kill()
    app.wait()
saved = json.load(open(first))
check(saved["document"]["objects"] == [], "Save wrote the edit to First: %r" % saved["document"])
record = json.load(open(defaults)).get("lastCleanDocument")
check(record and record["path"] == pathlib.Path(first).as_uri(), "the quit after the close remembered the session again")
print("ok")

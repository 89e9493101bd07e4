#!/usr/bin/env python3
"""File ▸ New never saves over the document that was open, driven with xdotool: with Chair bound,
Ctrl+N gives an untitled drawing (the page now reports another document, so the binding is let
go), and Ctrl+S asks where through the Save panel; cancelling it writes nothing, and the name
typed the second time gets the empty drawing while Chair keeps its objects byte for byte."""
import json
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, home_env, until, xdo, name_of, visible  # noqa: E402

APP = sys.argv[1]
home = tempfile.mkdtemp(prefix="quorvane-user-new-")
chair = os.path.join(home, "Chair.quorvane")
with open(chair, "w") as f:
    json.dump({"format": "quorvane", "version": 1, "document": {"objects": [
        {"id": 1, "kind": "box", "x": 9, "y": 9, "size": 20}, {"id": 2, "kind": "box", "x": 50, "y": 9, "size": 20}]}}, f)
kept = open(chair, "rb").read()


def titled(app, title):
    return until(lambda: next((w for w in visible(app.pid) if name_of(w) == title), None), 60)


def save_panel(main):
    xdo("windowfocus", "--sync", main)
    xdo("key", "--window", main, "ctrl+s")
    return until(lambda: (xdo("search", "--onlyvisible", "--name", "^Save$") or [None])[0], 20)


app = subprocess.Popen([APP, chair], env=home_env(home, QUORVANE_WEB_DIR=DEMO_PAGE, GTK_USE_PORTAL="0"),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = titled(app, "Chair")
    check(main, "Chair is open and names the window")
    # The menus, and so their keys, come with the page's menu model, which on a busy machine can
    # come after the window's title: a New that shows nothing in a while is pressed once more.
    for wait in (8, 15):
        xdo("windowfocus", "--sync", main)
        xdo("key", "--window", main, "ctrl+n")
        if until(lambda: name_of(main) == "Untitled", wait):
            break
    check(name_of(main) == "Untitled", "New is an untitled document: %r" % name_of(main))

    panel = save_panel(main)
    check(panel, "the first Save of the new document asks where")
    check(open(chair, "rb").read() == kept, "nothing was written over Chair")
    xdo("windowfocus", "--sync", panel)
    xdo("key", "--window", panel, "Escape")
    check(until(lambda: panel not in xdo("search", "--onlyvisible", "--name", "^Save$"), 10), "Escape closed the panel")
    check(open(chair, "rb").read() == kept and name_of(main) == "Untitled", "a cancelled Save writes nothing")

    panel = save_panel(main)
    check(panel, "Save asks again, the document still untitled")
    target = os.path.join(home, "Empty.quorvane")
    xdo("windowfocus", "--sync", panel)
    xdo("key", "--window", panel, "ctrl+a")
    xdo("type", "--window", panel, "--delay", "20", target)
    xdo("key", "--window", panel, "Return")
    check(until(lambda: name_of(main) == "Empty", 30), "the window is titled after the new file: %r" % name_of(main))
    check(json.load(open(target))["document"]["objects"] == [], "the new file holds the empty drawing")
    check(open(chair, "rb").read() == kept, "Chair keeps its two objects byte for byte")
finally:
    app.kill()
    app.wait()
subprocess.run(["rm", "-rf", home])
print("ok")

#!/usr/bin/env python3
"""A user run saves through the real Save panel: Ctrl+S, a typed name, the file written and the
window titled after it. Driven with xdotool, as a user would."""
import os
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check, home_env, until, xdo, name_of  # noqa: E402

APP = sys.argv[1]
WEB = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo-page"))


home = tempfile.mkdtemp(prefix="quorvane-user-")
env = home_env(home, QUORVANE_WEB_DIR=WEB, GTK_USE_PORTAL="0")
app = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = until(lambda: (xdo("search", "--pid", str(app.pid), "--onlyvisible", "--name", "^Untitled$") or [None])[0], 60)
    check(main, "the window shows the untitled document's name")
    target = os.path.join(home, "Typed.quorvane")
    panel = None
    # The page boots on its own; until its host API is up a save cannot start, so ask again.
    for attempt in range(12):
        xdo("windowactivate", "--sync", main)
        xdo("key", "--window", main, "ctrl+s")
        panel = until(lambda: (xdo("search", "--onlyvisible", "--name", "^Save$") or [None])[0], 5)
        if panel:
            break
        xdo("key", "Escape")
    check(panel, "Ctrl+S opened the Save panel")
    xdo("windowfocus", "--sync", panel)
    xdo("key", "--window", panel, "ctrl+a")
    xdo("type", "--window", panel, "--delay", "20", target)
    xdo("key", "--window", panel, "Return")
    check(until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 30), "the file was written")
    text = open(target, encoding="utf-8").read()
    check(text.startswith('{"format":"quorvane"') and '"thumb":"data:image/png;base64,' in text, "the page's text")
    check(until(lambda: name_of(main) == "Typed", 30), "the window is titled after the file: %r" % name_of(main))
    check([n for n in os.listdir(home) if n.startswith(".quorvane-save-")] == [], "nothing left behind")
finally:
    app.kill()
    app.wait()
print("ok")

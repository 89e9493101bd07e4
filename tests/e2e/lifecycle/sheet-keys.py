#!/usr/bin/env python3
"""The buttons of the sheet that closing an edited document shows answer to their access keys,
driven with xdotool: Alt+C cancels (the window stays, still edited), Alt+D closes without saving
and Alt+S saves before closing."""
import json
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, home_env, until, xdo, name_of, visible  # noqa: E402

APP = sys.argv[1]
work = tempfile.mkdtemp(prefix="quorvane-sheet-keys-")
doc = os.path.join(work, "Chair.quorvane")
CHAIR = {"format": "quorvane", "version": 1, "document": {"objects": [{"id": 1, "kind": "box", "x": 9, "y": 9,
                                                                       "size": 20}]}}


def objects():
    return len(json.load(open(doc))["document"]["objects"])


def run(answers):
    """Opens Chair as a new user, deletes its object from the keyboard and closes the window,
    answering each sheet with the next key of `answers`: (key, whether it closes the window, the
    objects in the file after it)."""
    with open(doc, "w") as f:
        json.dump(CHAIR, f)
    home = tempfile.mkdtemp(dir=work)
    app = subprocess.Popen([APP, doc], env=home_env(home, QUORVANE_WEB_DIR=DEMO_PAGE, GTK_USE_PORTAL="0"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main = until(lambda: next((w for w in visible(app.pid) if name_of(w) == "Chair"), None), 60)
        check(main, "the opened document names the window")
        xdo("windowactivate", "--sync", main)
        xdo("key", "--window", main, "ctrl+a", "Delete")
        check(until(lambda: name_of(main) == "• Chair", 20), "the edit marks the window: %r" % name_of(main))
        before = set(visible(app.pid))
        for key, closes, left in answers:
            xdo("windowactivate", "--sync", main)
            xdo("key", "--window", main, "ctrl+w")
            sheet = until(lambda: next(iter(set(visible(app.pid)) - before), None), 20)
            check(sheet, "closing the edited document shows the sheet")
            xdo("windowactivate", "--sync", sheet)
            xdo("key", key)
            if closes:
                check(until(lambda: app.poll() is not None, 30), "%s closed the window and quit" % key)
            else:
                check(until(lambda: sheet not in visible(app.pid), 20), "%s dismissed the sheet" % key)
                check(app.poll() is None and name_of(main) == "• Chair", "%s kept the window, still edited" % key)
            check(objects() == left, "after %s the file holds %d objects, not %d" % (key, objects(), left))
    finally:
        if app.poll() is None:
            app.kill()
        app.wait()


# Cancel, then Don't Save; and Save.
run([("alt+c", False, 1), ("alt+d", True, 1)])
run([("alt+s", True, 0)])
subprocess.run(["rm", "-rf", work])
print("ok")

#!/usr/bin/python3
"""A user's "Export parts" of a drawing with four objects, driven with xdotool: the batch asks one
question, the first file's Save panel, and its other files land beside the chosen one; a batch
whose panel is cancelled lands nothing and asks nothing more. With QUORVANE_E2E_SHOTS set, a
picture of the screen with the batch's one panel is written there."""
import json
import os
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, home_env, until, xdo  # noqa: E402
from a11y import application, bridged, find, press, registry_answers  # noqa: E402

APP = sys.argv[1]
SHOTS = os.environ.get("QUORVANE_E2E_SHOTS")

home = tempfile.mkdtemp(prefix="quorvane-export-batch-")
# The page's "Export parts" button is pressed through the accessibility tree, as a screen reader would.
env = bridged(home_env(home, QUORVANE_WEB_DIR=DEMO_PAGE, GTK_USE_PORTAL="0"))
drawing = os.path.join(home, "Chair.quorvane")
with open(drawing, "w") as f:
    json.dump({"format": "quorvane", "version": 1, "document": {"objects": [
        {"id": i, "kind": "box", "x": 40 * i, "y": 30, "size": 20} for i in range(1, 5)]}}, f)
out = os.path.join(home, "Parts")
os.makedirs(out)


def panels():
    return xdo("search", "--onlyvisible", "--name", "^Save$")


def shoot(name):
    if not SHOTS:
        return
    os.makedirs(SHOTS, exist_ok=True)
    subprocess.run(["/usr/bin/python3", "-c", """
import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
w = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(w, 0, 0, w.get_width(), w.get_height()).savev(sys.argv[1], "png", [], [])
""", os.path.join(SHOTS, name)], check=False)


def export_button(pid):
    root = application(pid)
    return root and find(root, "push button", "Export parts")


def export_batch(pid):
    """The page's "Export parts"; until the page has booted there is no button to press."""
    for attempt in range(4):
        button = until(lambda: export_button(pid), 120)
        if not button:
            return None
        press(button)
        panel = until(lambda: (panels() or [None])[0], 20)
        if panel:
            return panel
    return None


check(registry_answers(), "the accessibility registry answers")
app = subprocess.Popen([APP, drawing], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = until(lambda: (xdo("search", "--pid", str(app.pid), "--onlyvisible", "--name", "^Chair$") or [None])[0], 90)
    check(main, "the drawing is open")
    panel = export_batch(app.pid)
    check(panel, "the export asked where its first file goes")
    # The page spaces its four downloads 150 ms apart: by now each has asked for its place.
    time.sleep(2)
    check(len(panels()) == 1, "one question for the batch: %d panels" % len(panels()))
    shoot("export-batch-one-question.png")
    xdo("windowfocus", "--sync", panel)
    xdo("key", "--window", panel, "ctrl+a")
    xdo("type", "--window", panel, "--delay", "20", os.path.join(out, "part-1.obj"))
    xdo("key", "--window", panel, "Return")
    names = ["part-%d.obj" % i for i in range(1, 5)]
    check(until(lambda: sorted(n for n in os.listdir(out) if not n.startswith(".")) == names, 30),
          "the batch landed beside the first file: %r" % os.listdir(out))
    check(not panels(), "no panel is left")
    for i, name in enumerate(names, 1):
        check(open(os.path.join(out, name)).read().startswith("o %d box" % i), "%s holds its object" % name)

    # Cancelled, a batch lands nothing and asks nothing more.
    panel = export_batch(app.pid)
    check(panel, "a second batch asks again")
    time.sleep(2)
    check(len(panels()) == 1, "one question for the second batch too")
    xdo("windowfocus", "--sync", panel)
    xdo("key", "--window", panel, "Escape")
    check(until(lambda: not panels(), 10), "the panel went")
    time.sleep(2)
    check(not panels(), "the batch's other files asked nothing")
    check(sorted(n for n in os.listdir(out) if not n.startswith(".")) == names, "nothing more landed: %r"
          % os.listdir(out))
finally:
    app.kill()
    app.wait()
print("ok export batch")

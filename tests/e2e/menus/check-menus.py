#!/usr/bin/env python3
"""Runs the real application under the display on the demo page with the menu gate script and
checks the rendered menu bar, choosing from it, and the Help search popover."""
import json, os, subprocess, sys, tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import e2e  # noqa: E402,F401  (the private home)

quorvane, here = sys.argv[1], os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="menus-e2e-")
log = os.path.join(work, "result.json")
env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"))
subprocess.run([quorvane, "--gate", os.path.join(here, "menus-gate.js"), "--log", log, "--auto", "120"],
               cwd=work, env=env, timeout=240, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
with open(log) as f:
    report = json.load(f)
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

r = report.get("result")
check(isinstance(r, dict), "the gate script gave a result: %s" % report.get("errors"))
if not isinstance(r, dict):
    print("\n".join(failures)); sys.exit(1)

bar, model = r["bar"], r["model"]
titles = [m["title"] for m in bar]
check(titles == ["Quorvane", "File", "Edit", "Curve", "Tools", "View", "Window", "Help"], "top-level menus: %s" % titles)

counts = {}
def walk(items):
    for it in items:
        if isinstance(it, dict):
            if "command" in it:
                counts[it["command"]] = counts.get(it["command"], 0) + 1
            walk(it.get("items", []))
walk(bar)
placed = {i["cmd"] for m in model["menus"] for s in m["sections"] for i in s} | set(model["unplaced"]) | {model["settings"]}
expected = placed - {"Open"} - (set() if r["tavrel"] else {"TavrelApp"})
check(set(counts) == expected, "commands carried: missing %s, extra %s" % (sorted(expected - set(counts)), sorted(set(counts) - expected)))
check(all(n == 1 for n in counts.values()), "each command once: %s" % {k: v for k, v in counts.items() if v != 1})

def menu(title):
    return next((m.get("items", []) for m in bar if m["title"] == title), [])
def entry(title, name):
    return next((i for i in menu(title) if isinstance(i, dict) and i["title"] == name), None)
quorvane_menu = [i if isinstance(i, str) else i["title"] for i in menu("Quorvane")]
check("Hide Others" not in quorvane_menu and "Show All" not in quorvane_menu, "no Hide Others / Show All: %s" % quorvane_menu)
check("Settings…" in quorvane_menu, "Settings… shown")
check((entry("File", "Save As…") or {}).get("key") == "Shift+Ctrl+S", "Save As… is Shift+Ctrl+S: %s" % entry("File", "Save As…"))
check((entry("Window", "Enter Full Screen") or {}).get("key") == "F11", "full screen is F11")
# The desktop's own layout of the application's items, and F1 for Help.
check(not {"Hide Quorvane", "About Quorvane", "Quit Quorvane"} & set(quorvane_menu), "macOS items moved or gone: %s" % quorvane_menu)
check((entry("Help", "Quorvane Help") or {}).get("key") == "F1", "Help is on F1: %s" % entry("Help", "Quorvane Help"))
check(entry("Help", "About Quorvane") is not None, "About is under Help")
check((entry("Help", "Search Commands…") or {}).get("key") == "Shift+F1", "Help has Search Commands… on Shift+F1")
check((entry("Help", "Keyboard Shortcuts") or {}).get("key") == "Ctrl+?", "Help has Keyboard Shortcuts on Ctrl+?")
check([i for i in menu("File") if isinstance(i, dict)][-1].get("title") == "Quit" and
      (entry("File", "Quit") or {}).get("key") == "Ctrl+Q", "Quit ends the File menu on Ctrl+Q")
check(entry("Window", "Maximize") is not None and entry("Window", "Zoom") is None, "the Window menu says Maximize")
for title in ("File", "Edit"):
    leaves = [i for i in menu(title) if isinstance(i, dict)]
    keys = [i.get("mnemonic") for i in leaves]
    check(all(keys) and len(set(keys)) == len(keys), "every %s item has its own access key: %r" %
          (title, [(i["title"], i.get("mnemonic")) for i in leaves]))
check((entry("Curve", "Circle") or {}).get("tip") == "Draw a circle from centre and radius", "Circle's tool tip")
file_titles = [i if isinstance(i, str) else i["title"] for i in menu("File")]
check("Reopen Without Restoring the Session…" not in file_titles, "the alternate stays hidden until Alt is held")
check(r["paths"].get("Circle") == "Curve \u25b8 Circle", "path table: %s" % r["paths"].get("Circle"))

check(r["chooseCircle"] is True, "the rendered Circle item was found")
check(r["circle"]["after"] == "Circle" and r["circle"]["before"] != "Circle", "Circle became active: %s" % r["circle"])
check(r["circle"]["objectsAfter"] == r["circle"]["objectsBefore"] + 1, "Circle drew: %s" % r["circle"])
check(r["chooseMissing"] is False, "a path the bar lacks chooses nothing")

lathe = r["lathe"]
topics = [row["title"] for row in lathe if row["kind"] == "topic"]
check(any(t.startswith("Revolve \u2014 Curve \u25b8 Revolve: ") for t in topics), "Lathe finds Revolve: %s" % lathe)
circ = r["circleSearch"]
check(any(row["kind"] == "menu" and row["title"] == "Circle" and row["detail"] == "Curve \u25b8 Circle" for row in circ),
      "typing circ lists the Circle menu item: %s" % circ)
check(not any(row["kind"] == "topic" and row["title"].startswith("Circle \u2014") for row in circ),
      "a command whose menu title matches is not repeated as a topic: %s" % circ)
check(r["spaces"] == [], "spaces list nothing")
check(r["pickTopic"] is True and r["ringed"], "picking the Revolve topic rings its tool button (%s)" % r["prompt"])
check(r["prompt"].startswith("Here is Revolve"), "page prompt: %s" % r["prompt"])
check(r["pickMenuRow"] is True and r["zoomPrompt"].startswith("Zoomed"), "a menu row runs its item: %s" % r["zoomPrompt"])
check(r["activeAfterZoom"] == "Circle", "Zoom Extents keeps Circle active")
check(not [e for e in report.get("errors", [])], "no errors: %s" % report.get("errors"))

if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("menus e2e: all checks passed")

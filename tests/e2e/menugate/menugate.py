#!/usr/bin/env python3
"""Runs the real application's menu gate on demo-page, with and without a document, and checks the
record it writes."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE as WEB  # noqa: E402

APP, EMPTY_MENU = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="menugate-e2e-")
ENV = dict(os.environ, QUORVANE_WEB_DIR=WEB, HOME=WORK,
           XDG_CONFIG_HOME=os.path.join(WORK, "config"), XDG_DATA_HOME=os.path.join(WORK, "data"))
HOUSE = os.path.join(WORK, "house.quorvane")
with open(HOUSE, "w") as f:
    json.dump({"format": "quorvane", "version": 1, "document": {"objects": [
        {"id": 1, "kind": "box", "x": 10, "y": 10, "size": 20},
        {"id": 2, "kind": "box", "x": 60, "y": 10, "size": 20},
        {"id": 3, "kind": "Circle", "x": 10, "y": 60, "r": 20}]}}, f)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def gate(name, args, env=ENV):
    log = os.path.join(WORK, name + ".json")
    proc = subprocess.run([APP, "--log", log] + args, cwd=WORK, env=env, timeout=240, capture_output=True, text=True)
    if not os.path.exists(log):
        print(proc.stderr[-4000:])
        print("FAILED: %s wrote no result" % name)
        sys.exit(1)
    with open(log) as f:
        return json.load(f)


def menu_record(report, label, objects):
    r = report.get("result")
    check(report["gate"] == "menus", "%s: gate kind %r" % (label, report["gate"]))
    check(report["errors"] == [] and "timedOut" not in report, "%s: errors %r, timed out %r" % (label, report["errors"], report.get("timedOut")))
    if not isinstance(r, dict):
        check(False, "%s: no result" % label)
        return
    check(r["missing"] == [] and r["duplicated"] == [] and r["unknownItems"] == [],
          "%s: missing %r duplicated %r unknown %r" % (label, r["missing"], r["duplicated"], r["unknownItems"]))
    check(r["renderedMismatch"] == [], "%s: the rendered bar differs from its tree: %r" % (label, r["renderedMismatch"]))
    check(r["menus"] == ["Quorvane", "File", "Edit", "Curve", "Tools", "View", "Window", "Help"], "%s: menus %r" % (label, r["menus"]))
    # Everything the page places is offered: each command of its menus once, plus its settings command.
    check(r["offered"] >= 25 and sum(r["perMenu"].values()) >= r["offered"] - 2, "%s: offered %r per menu %r" % (label, r["offered"], r["perMenu"]))
    check(r["unplaced"] == ["Charybdis", "Smooth"], "%s: unplaced %r" % (label, r["unplaced"]))
    check(r["helpMenuIsAppHelp"] is True, "%s: the Help menu is the application's" % label)
    check(r["sample"]["Circle"] == "Curve ▸ Circle" and r["sample"]["Preferences"] == "Quorvane ▸ Settings…"
          and r["sample"]["Primitive"] == "Tools ▸ Box Primitive", "%s: sample %r" % (label, r["sample"]))
    check("—" not in r["sample"].values(), "%s: every sample command has a path: %r" % (label, r["sample"]))
    steps = r["exercise"]
    check([s["cmd"] for s in steps] == ["Circle", "ZoomExtents"] and all(s["ok"] for s in steps), "%s: exercise %r" % (label, steps))
    check(steps[0]["before"]["active"] is None and steps[1]["after"]["status"].startswith("Zoomed"), "%s: steps ran the page's commands %r" % (label, steps))
    check(r["helpAliasMiss"] == [], "%s: help alias misses %r" % (label, r["helpAliasMiss"]))
    check(r["helpRepeatsTitle"] is False, "%s: help repeats the Revolve menu item" % label)
    check(r["helpTitles"][0].startswith("Revolve — Curve ▸ Revolve: ") and r["helpTitles"][1] == "SelEdgeLoop — Edit ▸ Select ▸ Edge Loop",
          "%s: help titles %r" % (label, r["helpTitles"]))
    show = r["showMeButton"]
    check(show.get("result") == "shown" and show.get("shown") is True and show.get("status", "").startswith("Here is Revolve"),
          "%s: show me %r" % (label, show))
    check(r["edit"] == {"objects": objects, "selectAll": objects, "deselect": 0}, "%s: edit %r" % (label, r["edit"]))


# A blank document holds the one circle the exercise drew.
menu_record(gate("blank", ["--gate", "menus"]), "blank", 1)
# The document replaces the drawing (which holds that circle) once the page's question is answered.
menu_record(gate("house", ["--gate", "menus", "--data", HOUSE]), "house", 3)

# The desktop renders the Curve menu empty while the menu tree still holds it: the gate, which
# counts what the user can find, reports Curve's commands missing and cannot choose Circle.
lost = gate("lost", ["--gate", "menus"], dict(ENV, LD_PRELOAD=EMPTY_MENU, QUORVANE_TEST_EMPTY_MENU="Curve")).get("result", {})
curve = {"Point", "Line", "Circle", "Arc", "Angle", "Revolve", "Extrude", "Loft"}
check(curve <= set(lost.get("missing", [])), "lost Curve: missing %r" % lost.get("missing"))
check("Curve \u25b8 Circle: not shown" in lost.get("renderedMismatch", []), "lost Curve: %r" % lost.get("renderedMismatch"))
check((lost.get("exercise") or [{}])[0].get("why") == "no item", "lost Curve: exercise %r" % lost.get("exercise"))

if failures:
    print("\n".join("FAILED: " + f for f in failures))
    sys.exit(1)
print("menu gate: ok")

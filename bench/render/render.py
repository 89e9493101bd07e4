#!/usr/bin/env python3
"""Drawing pages, the app against a bare WebKitGTK window with the engine's default settings, in
interleaved rounds (a fresh process each): how late input reaches the page's handler while the
page draws WebGL every animation frame, and the frames per second of a heavy WebGL scene.

The input comes from XTest, 30 ms apart, in turns of key presses, pointer moves with the button
held (orbiting a viewport is a drag) and pointer moves without (hover); the sender notes the wall
clock just before each event, the page the wall clock of its handler. A move is matched to its
arrival by position, a key press by its key (the last press of it sent before the arrival).

Hover moves are a figure of the engine's, not of input delivery: the engine lets a hover move's
handling finish only with the next rendering update and holds the moves after it until then
(drags and keys are not held), so on a page drawing every frame a hover move waits for the
frame being drawn, on the floor as in the app. They are shown beside the others, without a
target."""
import json
import os
import statistics
import subprocess
import sys
import shutil

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, FLOOR, SENDER, WEB = sys.argv[1:5]
ROUNDS = int(os.environ.get("BENCH_RENDER_ROUNDS", 5))
here = os.path.dirname(os.path.abspath(__file__))
script = os.path.join(here, "render.js")
work = scratch("render-")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB)
SCENES = {"latency": {"mode": "latency", "triangles": 3000, "warmup": 1.5, "seconds": 9,
                      "viewport": json.loads(os.environ.get("BENCH_RENDER_VIEWPORT", "null"))},
          "fps": {"mode": "fps", "triangles": 100000, "warmup": 1.5, "seconds": 5}}


def run(side, scene):
    data = os.path.join(work, "data.json")
    with open(data, "w") as f:
        json.dump(SCENES[scene], f)
    mover, sent = None, ""
    if scene == "latency":
        mover = subprocess.Popen([SENDER, "1500", "30", "20"], stdout=subprocess.PIPE, text=True)
    try:
        if side == "app":
            log = os.path.join(work, "result.json")
            subprocess.run([APP, "--gate", script, "--data", data, "--log", log, "--auto", "90"], env=env, cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            answer = json.load(open(log)).get("result") or {}
        else:
            out = subprocess.run([FLOOR, WEB, script, data], env=env, cwd=work, capture_output=True, text=True,
                                 timeout=120)
            lines = out.stdout.strip().splitlines()
            answer = json.loads(lines[-1]) if lines else {"failed": out.stderr[-500:]}
    finally:
        if mover:
            mover.terminate()
            sent = mover.communicate()[0]
    if "failed" in answer or "fps" not in answer:
        sys.exit("bench-render: the %s's %s round failed: %r" % (side, scene, answer))
    if not mover:
        return answer["fps"], answer
    moves, keys = {}, {0: [], 1: [], 2: [], 3: []}
    for line in sent.splitlines():
        kind, x, y, t = json.loads(line)
        if kind == "key":
            keys[x].append(t)
        else:
            moves[(x, y)] = (kind, t)
    late = {"key": [], "drag": [], "hover": []}
    for kind, x, y, t in answer["arrivals"]:
        if kind == "key":
            before = [s for s in keys.get(x, []) if s <= t]
            if before:
                late["key"].append(t - before[-1])
        elif (x, y) in moves:
            # The sender's turn names the move: a page may see the button of a drag's last move go.
            kind, at = moves[(x, y)]
            late[kind].append(t - at)
    # A side that draws slowly hears fewer hover moves (the engine merges those that wait): fewer
    # samples, each still a move's own delay.
    for kind, values in late.items():
        if len(values) < 5:
            sys.exit("bench-render: the %s heard %d %s events" % (side, len(values), kind))
    return {kind: statistics.median(values) for kind, values in late.items()}, dict(answer, late=late)


def spread(values, unit):
    return "median %.2f %s, round medians %s" % (statistics.median(values), unit,
                                                 " ".join("%.2f" % v for v in values))


KINDS = {"key": "Key press", "drag": "Pointer move with the button held (orbiting)",
         "hover": "Pointer move without a button (hover)"}
results = {"latency": {"app": [], "floor": []}, "fps": {"app": [], "floor": []}}
heard = {side: {kind: 0 for kind in KINDS} for side in ("app", "floor")}
for scene in ("latency", "fps"):
    for i in range(ROUNDS):
        # Each side goes first in every other round.
        for side in (("app", "floor") if i % 2 == 0 else ("floor", "app")):
            value, answer = run(side, scene)
            results[scene][side].append(value)
            for kind, values in answer.get("late", {}).items():
                heard[side][kind] += len(values)
            size = answer["size"]
shutil.rmtree(work, ignore_errors=True)

lat, fps = results["latency"], results["fps"]
fa, ff = statistics.median(fps["app"]), statistics.median(fps["floor"])
print("drawing pages, %d interleaved rounds a side, canvas %s" % (ROUNDS, "x".join(map(str, size))))
print("  input to the page's handler while WebGL draws every frame (%d triangles):" % SCENES["latency"]["triangles"])
for kind, title in KINDS.items():
    app = [r[kind] for r in lat["app"]]
    floor = [r[kind] for r in lat["floor"]]
    la, lf = statistics.median(app), statistics.median(floor)
    print("  %s:" % title)
    print("    app   %s, %d heard" % (spread(app, "ms"), heard["app"][kind]))
    print("    floor %s, %d heard" % (spread(floor, "ms"), heard["floor"][kind]))
    note = "app %s; floor %s" % (spread(app, "ms"), spread(floor, "ms"))
    if kind == "hover":
        print("    ratio %.2f (no target: the engine holds hover moves until its next rendering update)" % (la / lf))
        record("render", "%s to the page while it draws WebGL every frame, vs bare WebKitGTK" % title, la, lf, "ms",
               None, note=note + "; held by the engine until its next rendering update")
        continue
    print("    ratio %.2f (target <= 1.5, and the app's <= 2 ms)" % (la / lf))
    record("render", "%s to the page while it draws WebGL every frame, vs bare WebKitGTK" % title, la, lf, "ms", 1.5,
           note=note)
    record("render", "%s to the page while it draws WebGL every frame, vs 2 ms" % title, la, 2.0, "ms", 1.0)
print("  heavy WebGL scene (%d triangles), frames per second:" % SCENES["fps"]["triangles"])
print("    app   %s" % spread(fps["app"], "fps"))
print("    floor %s" % spread(fps["floor"], "fps"))
print("    ratio %.2f (target >= 0.95)" % (fa / ff))
record("render", "Heavy WebGL scene, frames per second, vs bare WebKitGTK", fa, ff, "fps", 0.95, better="higher",
       note="app %s; floor %s" % (spread(fps["app"], "fps"), spread(fps["floor"], "fps")))

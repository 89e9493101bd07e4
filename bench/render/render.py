#!/usr/bin/env python3
"""Drawing pages, the app against a bare WebKitGTK window with the engine's default settings, in
interleaved rounds (a fresh process each): how late pointer moves reach the page's handler while
the page draws WebGL every animation frame, and the frames per second of a heavy WebGL scene.

The moves come from XTest, each to a point of its own, 30 ms apart; the mover notes the wall clock
just before each, the page the wall clock of its handler; an arrival is matched to its move by
position."""
import json
import os
import statistics
import subprocess
import sys
import shutil

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, FLOOR, MOVER, WEB = sys.argv[1:5]
ROUNDS = int(os.environ.get("BENCH_RENDER_ROUNDS", 5))
here = os.path.dirname(os.path.abspath(__file__))
script = os.path.join(here, "render.js")
work = scratch("render-")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB)
SCENES = {"latency": {"mode": "latency", "triangles": 3000, "warmup": 1.5, "seconds": 6, "viewport": json.loads(os.environ.get("BENCH_RENDER_VIEWPORT", "null"))},
          "fps": {"mode": "fps", "triangles": 100000, "warmup": 1.5, "seconds": 5}}


def run(side, scene):
    data = os.path.join(work, "data.json")
    with open(data, "w") as f:
        json.dump(SCENES[scene], f)
    mover = None
    if scene == "latency":
        mover = subprocess.Popen([MOVER, "650", "30"], stdout=subprocess.PIPE, text=True)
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
            mover.kill()
    if "failed" in answer or "fps" not in answer:
        sys.exit("bench-render: the %s's %s round failed: %r" % (side, scene, answer))
    if not mover:
        return answer["fps"], answer
    sent = {}
    for line in mover.stdout.read().splitlines():
        x, y, t = json.loads(line)
        sent[(x, y)] = t
    late = [t - sent[(x, y)] for x, y, t in answer["arrivals"] if (x, y) in sent]
    # A side that draws slowly hears fewer moves (the engine merges those that wait): fewer samples,
    # each still a move's own delay.
    if len(late) < 5:
        sys.exit("bench-render: the %s saw %d of the pointer moves" % (side, len(late)))
    return statistics.median(late), dict(answer, late=late)


def spread(values, unit):
    return "median %.2f %s, round medians %s" % (statistics.median(values), unit,
                                                 " ".join("%.2f" % v for v in values))


results = {"latency": {"app": [], "floor": []}, "fps": {"app": [], "floor": []}}
seen = {}
heard = {"app": 0, "floor": 0}
for scene in ("latency", "fps"):
    for i in range(ROUNDS):
        # Each side goes first in every other round.
        for side in (("app", "floor") if i % 2 == 0 else ("floor", "app")):
            value, answer = run(side, scene)
            results[scene][side].append(value)
            heard[side] += len(answer.get("late", []))
            seen[side] = answer
shutil.rmtree(work, ignore_errors=True)

lat, fps = results["latency"], results["fps"]
la, lf = statistics.median(lat["app"]), statistics.median(lat["floor"])
fa, ff = statistics.median(fps["app"]), statistics.median(fps["floor"])
print("drawing pages, %d interleaved rounds a side, canvas %s, page clock step %.3f ms (app) %.3f ms (floor)"
      % (ROUNDS, "x".join(map(str, seen["app"]["size"])), seen["app"]["step"], seen["floor"]["step"]))
print("  pointer move to the handler while WebGL draws every frame (%d triangles):" % SCENES["latency"]["triangles"])
print("    app   %s" % spread(lat["app"], "ms"))
print("    floor %s" % spread(lat["floor"], "ms"))
print("    ratio %.2f (target <= 1.5, and the app's <= 2 ms); moves heard: app %d, floor %d"
      % (la / lf, heard["app"], heard["floor"]))
print("  heavy WebGL scene (%d triangles), frames per second:" % SCENES["fps"]["triangles"])
print("    app   %s" % spread(fps["app"], "fps"))
print("    floor %s" % spread(fps["floor"], "fps"))
print("    ratio %.2f (target >= 0.95)" % (fa / ff))
note = "app %s, %d moves heard; floor %s, %d moves heard" % (spread(lat["app"], "ms"), heard["app"],
                                                              spread(lat["floor"], "ms"), heard["floor"])
record("render", "Pointer move to the page while it draws WebGL every frame, vs bare WebKitGTK", la, lf, "ms", 1.5,
       note=note)
record("render", "Pointer move to the page while it draws WebGL every frame, vs 2 ms", la, 2.0, "ms", 1.0)
record("render", "Heavy WebGL scene, frames per second, vs bare WebKitGTK", fa, ff, "fps", 0.95, better="higher",
       note="app %s; floor %s" % (spread(fps["app"], "fps"), spread(fps["floor"], "fps")))

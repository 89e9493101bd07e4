#!/usr/bin/env python3
"""Launch time, from spawning the process to the end of the first page load, read by one script
call on the page's clock as the load finishes, for the app (a gate script) and for the floor
program; medians."""
import os, statistics, subprocess, sys, time, json, shutil
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

app, floor, web = sys.argv[1], sys.argv[2], sys.argv[3]
runs = int(os.environ.get("RUNS", "9"))
work = scratch("launch-")
env = dict(os.environ, QUORVANE_WEB_DIR=web, XDG_CONFIG_HOME=os.path.join(work, "config"),
           XDG_DATA_HOME=os.path.join(work, "data"), XDG_CACHE_HOME=os.path.join(work, "cache"))
script = os.path.join(work, "load-end.js")
with open(script, "w") as f:
    # A script gate starts as the first load finishes: its first statement reads the page's clock.
    f.write("return performance.timeOrigin + performance.now();\n")
ours, base = [], []
for i in range(runs):
    log = os.path.join(work, "r%d.json" % i)
    spawned = time.time()
    subprocess.run([app, "--gate", script, "--log", log], env=env, cwd=work, capture_output=True, timeout=120)
    ended = json.load(open(log)).get("result")
    if not isinstance(ended, (int, float)) or ended < 0:
        sys.exit("bench-launch: the app's gate gave no load time")
    ours.append(ended / 1000 - spawned)
    spawned = time.time()
    out = subprocess.run([floor, web], env=env, capture_output=True, text=True, timeout=120).stdout.split()
    base.append(float(out[-1]) - spawned)
shutil.rmtree(work, ignore_errors=True)
mo, mb = statistics.median(ours), statistics.median(base)
print("launch, spawn to first load's end: quorvane median %.3f s, floor %.3f s, ratio %.2f (target <= 1.05)"
      % (mo, mb, mo / mb))
print("  quorvane:", " ".join("%.3f" % v for v in ours))
print("  floor:   ", " ".join("%.3f" % v for v in base))
record("launch", "Launch, spawn to first load's end, vs bare WebKitGTK", mo, mb, "s", 1.05,
       note="rounds: quorvane %.3f-%.3f s, floor %.3f-%.3f s" % (min(ours), max(ours), min(base), max(base)))

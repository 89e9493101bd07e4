#!/usr/bin/env python3
"""Launch time: a boot gate's "loadedAfter" against the floor program, medians of 5 runs."""
import json, os, statistics, subprocess, sys, tempfile

app, floor, web = sys.argv[1], sys.argv[2], sys.argv[3]
runs = int(os.environ.get("RUNS", "5"))
work = tempfile.mkdtemp(prefix="bench-launch-")
env = dict(os.environ, QUORVANE_WEB_DIR=web)
ours, base = [], []
for i in range(runs):
    log = os.path.join(work, "r%d.json" % i)
    subprocess.run([app, "--gate", "boot", "--log", log], env=env, cwd=work, capture_output=True, timeout=120)
    ours.append(json.load(open(log))["loadedAfter"])
    out = subprocess.run([floor, web], env=env, capture_output=True, text=True, timeout=120).stdout.split()
    base.append(float(out[-1]))
mo, mb = statistics.median(ours), statistics.median(base)
print("launch: quorvane loadedAfter median %.3f s, floor %.3f s, ratio %.2f (target <= 1.2)" % (mo, mb, mo / mb))
print("  quorvane:", " ".join("%.3f" % v for v in ours))
print("  floor:   ", " ".join("%.3f" % v for v in base))

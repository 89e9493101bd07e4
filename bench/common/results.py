"""One row per figure a benchmark measures, gathered by bench/run into one summary.

A row names the figure, our value, the anchor's value (the floor or rival it is measured against),
the unit, and the target for ours / anchor. `better` says which way the ratio should go.
"""
import json
import os


def record(bench, figure, ours, anchor, unit, target, better="lower", note=None, absolute=False):
    """Appends one row to $QUORVANE_BENCH_DIR/<bench>.json (nothing is written without it).
    With `absolute`, the target bounds ours itself, for a figure that has no anchor (a leak)."""
    folder = os.environ.get("QUORVANE_BENCH_DIR")
    ratio = ours / anchor if ours is not None and anchor else None
    measure = ours if absolute else ratio
    row = {"figure": figure, "ours": ours, "anchor": anchor, "unit": unit, "ratio": ratio,
           "target": target, "better": better,
           "met": None if measure is None or target is None else
           (measure <= target if better == "lower" else measure >= target)}
    if note:
        row["note"] = note
    if not folder:
        return row
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, bench + ".json")
    rows = []
    if os.path.exists(path):
        with open(path) as f:
            rows = json.load(f)
    rows = [r for r in rows if r["figure"] != figure] + [row]
    with open(path + ".part", "w") as f:
        json.dump(rows, f, indent=2)
    os.replace(path + ".part", path)
    return row


def scratch(prefix):
    """A scratch folder under the run's folder (build/bench/tmp), never the user's TMPDIR."""
    import tempfile
    base = os.environ.get("QUORVANE_BENCH_DIR")
    if base:
        base = os.path.join(base, "tmp")
        os.makedirs(base, exist_ok=True)
    return tempfile.mkdtemp(prefix=prefix, dir=base)

"""One gate run of the real application on demo-page for the documents' tests: its runtime folder
(where the gate keeps its saves and downloads) is the test's own."""
import json
import os
import subprocess

from e2e import DEMO_PAGE, check

HERE = os.path.dirname(os.path.abspath(__file__))


def run_gate(app, script, work, runtime=None, data=None, auto=100, **env):
    """Runs `script` (a file beside this one); answers the gate's result and the runtime folder."""
    if runtime is None:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
    log = os.path.join(work, "result.json")
    args = [app, "--gate", os.path.join(HERE, script), "--log", log, "--auto", str(auto)]
    if data is not None:
        args[3:3] = ["--data", data]
    run = subprocess.run(args, env=dict(os.environ, QUORVANE_WEB_DIR=DEMO_PAGE, XDG_RUNTIME_DIR=runtime, **env),
                         cwd=work, capture_output=True, text=True, timeout=auto + 100)
    check(os.path.exists(log), "the gate wrote its result: %s" % run.stderr[-3000:])
    return json.load(open(log)), runtime

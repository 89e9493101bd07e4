#!/usr/bin/env python3
"""Scheme throughput: the page fetches a 256 MiB file, then 500 small files, through the app's
quorvane-app, through a bare custom-scheme handler (the floor program), and from nginx on loopback
serving the same folder with its usual types."""
import functools, json, os, shutil, socket, statistics, subprocess, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402
print = functools.partial(print, flush=True)

app = sys.argv[1]
demo = sys.argv[2]
probe = sys.argv[3]
work = scratch("scheme-")
os.chmod(work, 0o755)  # nginx's workers read it as another user
web = os.path.join(work, "web")
shutil.copytree(demo, web, symlinks=True)
data = os.path.join(web, "bench")
os.makedirs(data)
with open(os.path.join(data, "big.bin"), "wb") as f:
    chunk = os.urandom(1 << 20)
    for _ in range(256):
        f.write(chunk)
for i in range(500):
    with open(os.path.join(data, "small-%03d.bin" % i), "wb") as f:
        f.write(os.urandom(8192))

sock = socket.socket()
sock.bind(("127.0.0.1", 0))
port = sock.getsockname()[1]
sock.close()
conf = os.path.join(work, "nginx.conf")
with open(conf, "w") as f:
    f.write("""daemon off; worker_processes 1; pid %(w)s/nginx.pid; error_log %(w)s/error.log;
events { worker_connections 1024; }
http { include /etc/nginx/mime.types; default_type application/octet-stream; access_log off; sendfile on; tcp_nopush on; keepalive_requests 10000;
  client_body_temp_path %(w)s/tmp; proxy_temp_path %(w)s/tmp; fastcgi_temp_path %(w)s/tmp;
  uwsgi_temp_path %(w)s/tmp; scgi_temp_path %(w)s/tmp;
  server { listen 127.0.0.1:%(p)d; root %(r)s;
    add_header Access-Control-Allow-Origin *; add_header Cross-Origin-Resource-Policy cross-origin; } }
""" % {"w": work, "p": port, "r": web})
os.makedirs(os.path.join(work, "tmp"))
nginx = subprocess.Popen(["/usr/sbin/nginx", "-c", conf, "-p", work])

# The same measuring code runs in both pages: fetched relative to the page, so through
# quorvane-app in the gate and from nginx in the probe.
measure = """
async function measure(withBig) {
  const out = {};
  for (const round of [0, 1]) {
    let t = performance.now();
    if (withBig) {
      const big = await (await fetch("bench/big.bin")).arrayBuffer();
      const bigSeconds = (performance.now() - t) / 1000;
      t = performance.now();
      let streamed = 0;
      const reader = (await fetch("bench/big.bin")).body.getReader();
      for (;;) { const { done, value } = await reader.read(); if (done) break; streamed += value.byteLength; }
      const streamSeconds = (performance.now() - t) / 1000;
      t = performance.now();
      const blob = await (await fetch("bench/big.bin")).blob();
      const blobText = (await blob.slice(0, 16).arrayBuffer()).byteLength;
      const blobSeconds = (performance.now() - t) / 1000;
      out.bigMiBps = big.byteLength / 1048576 / bigSeconds;
      out.bigStreamMiBps = streamed / 1048576 / streamSeconds;
      out.bigBlobMiBps = blob.size / 1048576 / blobSeconds;
    }
    // One pass of 500 files lasts some tens of milliseconds, so one pass alone is mostly the
    // machine's noise: nine passes, the first right after any big fetches, and their median.
    let bytes = 0;
    const passes = [];
    for (let pass = 0; pass < 9; pass++) {
      t = performance.now();
      bytes = 0;
      for (let i = 0; i < 500; i += 50) {
        const batch = [];
        for (let j = i; j < i + 50; j++)
          batch.push(fetch("bench/small-" + String(j).padStart(3, "0") + ".bin").then((r) => r.arrayBuffer()));
        for (const b of await Promise.all(batch)) bytes += b.byteLength;
      }
      passes.push((performance.now() - t) / 1000);
    }
    const smallSeconds = passes.sort((a, b) => a - b)[4];
    out.smallFilesPerSecond = 500 / smallSeconds;
    out.bytes = bytes;
  }
  return out;
}
"""
script = os.path.join(work, "fetch.js")
with open(script, "w") as f:
    f.write(measure + "return await measure(true);")
small_script = os.path.join(work, "fetch-small.js")
with open(small_script, "w") as f:
    f.write(measure + "return await measure(false);")
# The floors measure in the same page the app's gate runs in: the demo page, blank, booted (its
# host published, as the app's gate waits for), with the measuring script added at its end.
with open(os.path.join(web, "quorvane3d.html")) as f:
    page = f.read()
starter = ("<script>" + measure + "(async () => {"
           " for (let i = 0; i < 600 && !window.quorvaneHost; i++) await new Promise((r) => setTimeout(r, 50));"
           " if (!window.quorvaneHost) throw new Error('the demo page did not boot');"
           " return measure(!location.search.includes('small=1')); })()"
           ".then((r) => { document.title = JSON.stringify(r); }, (e) => { document.title = JSON.stringify({error: String(e)}); });"
           "</script>")
if "</body>" not in page:
    sys.exit("scheme benchmark: the demo page has no </body> to add the measuring script before")
with open(os.path.join(web, "bench.html"), "w") as f:
    f.write(page.replace("</body>", starter + "</body>", 1))
# Each big fetch fills 256 MiB of fresh memory, and this machine's first touch of fresh memory
# swings by more than either side's own part: five rounds of them.
ROUNDS = int(os.environ.get("BENCH_ROUNDS", 5))
# A round of small files alone lasts a few seconds, and a round's start (where the processes land,
# what the machine does meanwhile) moves its figure by 10-15 %: more rounds of them, not more of
# the big ones.
SMALL_ROUNDS = int(os.environ.get("BENCH_SMALL_ROUNDS", 6))


def app_once(small=False):
    log = os.path.join(work, "result.json")
    subprocess.run([app, "--gate", small_script if small else script, "--log", log, "--auto", "300"], cwd=work, capture_output=True,
                   env=dict(os.environ, QUORVANE_WEB_DIR=web), timeout=400)
    r = json.load(open(log))
    if not isinstance(r.get("result"), dict):
        print("scheme benchmark failed in the app:", r.get("errors"))
        sys.exit(1)
    return r["result"]


def probe_once(name, url):
    lines = subprocess.run([probe, web, url], capture_output=True, text=True, timeout=180).stdout.strip().splitlines()
    result = json.loads(lines[-1]) if lines else {"error": "no result"}
    if "error" in result:
        print("scheme benchmark failed in the %s page: %s" % (name, result["error"]))
        sys.exit(1)
    return result


def medians(runs):
    return {key: statistics.median(run[key] for run in runs if key in run) for key in runs[0] if key != "bytes"}


# App, nginx and the bare handler take turns, so a machine that gets busier or quieter weighs on
# each alike; each figure is the median of its rounds.
apps, nginxes, bares = [], [], []
try:
    for _ in range(ROUNDS):
        apps.append(app_once())
        nginxes.append(probe_once("nginx", "http://127.0.0.1:%d/bench.html?blank=1" % port))
        bares.append(probe_once("bare handler", "quorvane-app://app/bench.html?blank=1"))
    for _ in range(SMALL_ROUNDS):
        apps.append(app_once(small=True))
        nginxes.append(probe_once("nginx", "http://127.0.0.1:%d/bench.html?blank=1&small=1" % port))
        bares.append(probe_once("bare handler", "quorvane-app://app/bench.html?blank=1&small=1"))
finally:
    nginx.terminate()
s, h, b = medians(apps), medians(nginxes), medians(bares)
for key in ("smallFilesPerSecond", "bigMiBps", "bigBlobMiBps", "bigStreamMiBps"):
    print("scheme rounds, %s: app %s, bare handler %s, nginx %s" % (
        key, ["%.0f" % r[key] for r in apps if key in r], ["%.0f" % r[key] for r in bares if key in r],
        ["%.0f" % r[key] for r in nginxes if key in r]))
print("scheme: 256 MiB: %.0f MiB/s through quorvane-app, %.0f through the bare handler, %.0f from nginx"
      % (s["bigMiBps"], b["bigMiBps"], h["bigMiBps"]))
print("scheme: 500 small files: %.0f/s through quorvane-app, %.0f/s through the bare handler, %.0f/s from nginx"
      % (s["smallFilesPerSecond"], b["smallFilesPerSecond"], h["smallFilesPerSecond"]))
record("scheme", "App scheme, 500 small files, vs bare custom-scheme handler", s["smallFilesPerSecond"],
       b["smallFilesPerSecond"], "files/s", 0.9, better="higher")
record("scheme", "App scheme, 256 MiB file, vs bare custom-scheme handler", s["bigMiBps"], b["bigMiBps"],
       "MiB/s", 0.9, better="higher")
print("scheme: 256 MiB read as a blob (how a document is opened): %.0f MiB/s through quorvane-app, %.0f through the bare handler, %.0f from nginx"
      % (s["bigBlobMiBps"], b["bigBlobMiBps"], h["bigBlobMiBps"]))
record("scheme", "App scheme, 256 MiB file as a blob, vs bare custom-scheme handler", s["bigBlobMiBps"],
       b["bigBlobMiBps"], "MiB/s", 0.9, better="higher")
print("scheme: 256 MiB read as a stream: %.0f MiB/s through quorvane-app, %.0f through the bare handler, %.0f from nginx"
      % (s["bigStreamMiBps"], b["bigStreamMiBps"], h["bigStreamMiBps"]))
record("scheme", "App scheme, 256 MiB file as a stream, vs bare custom-scheme handler", s["bigStreamMiBps"],
       b["bigStreamMiBps"], "MiB/s", 0.9, better="higher")
record("scheme", "App scheme, 256 MiB file as a stream, vs nginx", s["bigStreamMiBps"], h["bigStreamMiBps"],
       "MiB/s", None, better="higher")
record("scheme", "App scheme, 256 MiB file, vs nginx (application/octet-stream)", s["bigMiBps"], h["bigMiBps"],
       "MiB/s", None, better="higher",
       note="the engine delivers custom-scheme bodies in small pieces; the bare handler row is the floor")
shutil.rmtree(work, ignore_errors=True)

#!/usr/bin/env python3
"""The updater of a build with a feed, against a local HTTPS feed whose self-signed certificate only
this test trusts: a feed that trickles fails at the check's deadline (shortened here to a few
seconds, as a development build allows) and a later check runs; a redirect to plain HTTP and an
endless chain of redirects are refused."""
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, until  # noqa: E402

CASE, APP = sys.argv[1], sys.argv[2]
DEADLINE = 5  # seconds a check may take
WORK = tempfile.mkdtemp(prefix="quorvane-updates-")
requests = []  # (time, path) of every request the HTTPS feed got
plain = []     # paths the plain HTTP server got
stop = threading.Event()


class Feed(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        requests.append((time.time(), self.path))
        if CASE == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            while not stop.is_set():
                try:
                    self.wfile.write(b" ")
                    self.wfile.flush()
                except OSError:
                    return
                stop.wait(2)
        elif self.path == "/feed" and len([r for r in requests if r[1] == "/feed"]) == 1:
            self.redirect("http://127.0.0.1:%d/feed" % PLAIN_PORT)
        else:
            hop = int(self.path.rsplit("/", 1)[1]) if self.path.startswith("/hop/") else 0
            self.redirect("/hop/%d" % (hop + 1))

    def redirect(self, where):
        self.send_response(302)
        self.send_header("Location", where)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Plain(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        plain.append(self.path)
        body = json.dumps({"version": "99.0", "page": "https://127.0.0.1/"}).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve(handler, context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


app = None
try:
    cert, key = os.path.join(WORK, "cert.pem"), os.path.join(WORK, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    feed_server = serve(Feed, context)
    plain_server = serve(Plain)
    PLAIN_PORT = plain_server.server_address[1]

    # An installed layout with a feed: the binary, its Info.json, and a page that asks for a
    # check every few seconds, as a user choosing Check for Updates… would.
    prefix = os.path.join(WORK, "prefix")
    os.makedirs(os.path.join(prefix, "bin"))
    os.makedirs(os.path.join(prefix, "share", "quorvane"))
    shutil.copy(APP, os.path.join(prefix, "bin", "quorvane"))
    with open(os.path.join(prefix, "share", "quorvane", "Info.json"), "w") as f:
        json.dump({"QuorvaneDevBuild": True, "CFBundleShortVersionString": "1.0.0",
                   "QuorvaneUpdateFeed": "https://127.0.0.1:%d/feed" % feed_server.server_address[1]}, f)
    web = os.path.join(WORK, "web")
    shutil.copytree(DEMO_PAGE, web, symlinks=True)
    page = os.path.join(web, "quorvane3d.html")
    with open(page) as f:
        html = f.read()
    with open(page, "w") as f:
        f.write(html.replace("</body>", "<script>setInterval(() => window.quorvaneNative &&"
                             " quorvaneNative.call('checkForUpdates'), 3000);</script></body>"))
    env = dict(os.environ, QUORVANE_WEB_DIR=web, QUORVANE_TLS_CA_FILE=cert, HOME=WORK, XDG_CONFIG_HOME=WORK,
               XDG_DATA_HOME=WORK, XDG_CACHE_HOME=WORK, XDG_STATE_HOME=WORK,
               QUORVANE_UPDATE_DEADLINE=str(DEADLINE))
    err = open(os.path.join(WORK, "stderr.txt"), "w+")
    app = subprocess.Popen([os.path.join(prefix, "bin", "quorvane")], env=env, cwd=WORK, stdout=subprocess.DEVNULL,
                           stderr=err)

    def stderr():
        err.flush()
        with open(err.name) as f:
            return f.read()

    if CASE == "slow":
        second = until(lambda: len(requests) >= 2, 60)
        check(second, "a check after the trickling one: %r\n%s" % (requests, stderr()[-2000:]))
        gap = requests[1][0] - requests[0][0]
        # The page asks every 3 s, so the next check starts within 3 s of the deadline.
        check(DEADLINE <= gap <= DEADLINE + 10, "the second check waited for the first one's deadline: %.1f s" % gap)
        check("updates: check failed: The update feed did not answer within %d seconds." % DEADLINE in stderr(),
              "the failed check's line: %s" % stderr()[-2000:])
    elif CASE == "redirects":
        done = until(lambda: "redirected too many times" in stderr(), 90)
        out = stderr()
        check(done, "the endless chain is refused: %r\n%s" % (requests, out[-2000:]))
        check("updates: check failed: The server redirected to an address that is not secure." in out,
              "the plain redirect is refused: %s" % out[-2000:])
        check(plain == [], "nothing was read over plain HTTP: %r" % plain)
        hops = [p for _, p in requests if p.startswith("/hop/")]
        check(1 <= len(hops) <= 6, "a few hops at most: %r" % hops)
    else:
        print("unknown case", CASE)
        sys.exit(2)
finally:
    stop.set()
    if app and app.poll() is None:
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            app.kill()
    shutil.rmtree(WORK, ignore_errors=True)
print("ok", CASE)

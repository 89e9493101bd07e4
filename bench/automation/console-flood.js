'use strict';
// A page that logs heavily (2,000 console.error lines of 1 KB every 200 ms) against this
// application and headless Chromium, one after the other on the same page: the worst round trip
// of another client's Runtime.evaluate("1") with nobody listening to the console, the same with
// one session listening for Runtime events (and reading every one), and on this application the
// worst round trip of the page's own bridge calls meanwhile, measured by the page.
const http = require('http');
const path = require('path');
const CDP = require('chrome-remote-interface');
const { startApp, stopApp, get, waitFor, withTimeout, sleep } = require(path.join(__dirname, '../../tests/e2e/automation/common'));
const { record } = require('../common/results');
const { findChromium, chromium } = require('./chromium');

const [binary] = process.argv.slice(2);
const SECONDS = Number(process.env.QUORVANE_FLOOD_SECONDS || 10);
const PAUSE_MS = 20;

const PAGE = `<!doctype html><title>flood</title><script>
const line = "x".repeat(1024);
window.flooding = false;
setInterval(() => { if (window.flooding) for (let i = 0; i < 2000; i++) console.error(line, i); }, 200);
// The page's own calls to the application, as saves and state pushes make them.
window.bridgeTrips = [];
if (window.quorvaneNative) setInterval(async () => {
  if (!window.flooding) return;
  const start = performance.now();
  try { await quorvaneNative.call("tavrelInstalled"); } catch (e) {}
  window.bridgeTrips.push(performance.now() - start);
}, 50);
</script>`;

function serve() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(PAGE);
    });
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, close: () => server.close() }));
  });
}

function worst(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted.length ? { worstMs: sorted[sorted.length - 1], p99Ms: sorted[Math.floor(0.99 * (sorted.length - 1))],
    medianMs: sorted[Math.floor(sorted.length / 2)], n: sorted.length } : null;
}

// The worst evaluate round trip of a probe client while the page floods for SECONDS, with a
// listening session when `listen`; the page's bridge trips of the same time.
async function phase(port, target, listen) {
  const probe = await CDP({ host: '127.0.0.1', port, local: true, target });
  let browser = null, events = 0;
  try {
    if (listen) {
      const version = JSON.parse((await get(port, '/json/version')).body);
      browser = await CDP({ host: '127.0.0.1', port, local: true, target: version.webSocketDebuggerUrl });
      const { sessionId } = await browser.send('Target.attachToTarget', { targetId: target.id, flatten: true });
      browser.on('event', (m) => { if (m.method === 'Runtime.consoleAPICalled') ++events; });
      await browser.send('Runtime.enable', {}, sessionId);
    }
    await probe.send('Runtime.evaluate', { expression: 'window.bridgeTrips = []; window.flooding = true' });
    const trips = [];
    const end = Date.now() + SECONDS * 1000;
    while (Date.now() < end) {
      const start = process.hrtime.bigint();
      const r = await probe.send('Runtime.evaluate', { expression: '1', returnByValue: true });
      trips.push(Number(process.hrtime.bigint() - start) / 1e6);
      if (r.result.value !== 1) throw new Error(`wrong answer ${JSON.stringify(r)}`);
      await sleep(PAUSE_MS);
    }
    const bridge = (await probe.send('Runtime.evaluate', { expression: 'window.flooding = false; window.bridgeTrips',
      returnByValue: true })).result.value;
    await sleep(500);
    return { evaluate: worst(trips), bridge: bridge && bridge.length ? worst(bridge) : null, events };
  } finally {
    await probe.close();
    if (browser) await browser.close();
  }
}

async function both(port, target) {
  return { quiet: await phase(port, target, false), listened: await phase(port, target, true) };
}

(async () => {
  const site = await serve();
  const url = `http://127.0.0.1:${site.port}/flood.html`;
  const report = { load: '2,000 console.error lines of 1 KB every 200 ms', seconds: SECONDS };
  try {
    await withTimeout((async () => {
      const app = await startApp(binary, url);
      try {
        const [target] = JSON.parse((await get(app.port, '/json')).body);
        await waitFor('the page', async () => {
          const c = await CDP({ host: '127.0.0.1', port: app.port, local: true, target });
          const r = await c.send('Runtime.evaluate', { expression: 'document.title', returnByValue: true });
          await c.close();
          return r.result.value === 'flood';
        });
        report.quorvane = await both(app.port, target);
      } finally {
        await stopApp(app);
      }
      const executable = findChromium();
      if (executable) await chromium(executable, url, 1280, 800, async ({ port, target }) => {
        report.chromium = await both(port, target);
      });
    })(), 'the flood runs', 20 * SECONDS + 120);
  } finally {
    site.close();
  }
  const say = (name, s) => console.log(`  ${name.padEnd(44)} ${s ? `worst ${s.worstMs.toFixed(1)} ms  p99 ${s.p99Ms.toFixed(1)} ms  median ${s.medianMs.toFixed(1)} ms  (n=${s.n})` : 'none'}`);
  for (const side of ['quorvane', 'chromium']) {
    const r = report[side];
    if (!r) continue;
    console.log(`${side}, ${report.load}, ${SECONDS} s a phase:`);
    say('Runtime.evaluate("1"), nobody listening', r.quiet.evaluate);
    say('Runtime.evaluate("1"), one session listening', r.listened.evaluate);
    if (r.listened.bridge) say('the page\'s bridge call, one session listening', r.listened.bridge);
    console.log(`  console events the listening session read: ${r.listened.events}`);
  }
  const q = report.quorvane, c = report.chromium;
  if (c) {
    record('automation', 'Runtime.evaluate worst round trip under a console flood, nobody listening, vs headless Chromium',
      q.quiet.evaluate.worstMs, c.quiet.evaluate.worstMs, 'ms', 3);
    record('automation', 'Runtime.evaluate worst round trip under a console flood, one session listening, vs headless Chromium',
      q.listened.evaluate.worstMs, c.listened.evaluate.worstMs, 'ms', 3,
      'lower', `events read: ours ${q.listened.events}, Chromium's ${c.listened.events}`);
    if (q.listened.bridge)
      record('automation', 'page bridge call worst round trip under a console flood, one session listening, vs Chromium\'s evaluate',
        q.listened.bridge.worstMs, c.listened.evaluate.worstMs, 'ms', 3, 'lower',
        'Chromium has no bridge: its anchor is the worst evaluate round trip of the same phase');
  } else {
    console.log('Chromium not found (Debian package "chromium"): no comparison made');
  }
  process.exit(0);
})().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});

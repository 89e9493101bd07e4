'use strict';
// A fresh browser for every test, as a test farm starts one: from spawning the program to a
// Puppeteer page that has evaluated 1+1, for this application in a cdp gate and for headless
// Chromium (Debian's "chromium"), on about:blank, on a display already running. Rounds alternate
// sides, each a fresh process; the figure is each side's median, with the range of its rounds.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const e2e = path.join(__dirname, '../../tests/e2e/automation');
const { freePort, get } = require(path.join(e2e, 'common'));
const { record } = require('../common/results');
// The driver tests' packages, installed in the build folder by the bench target.
const puppeteer = require(path.join(process.env.QUORVANE_NODE_DIR, 'drivers/node_modules/puppeteer-core'));

const [binary] = process.argv.slice(2);
const ROUNDS = Number(process.env.BENCH_SPAWN_ROUNDS || 10);
const scratch = process.env.QUORVANE_BENCH_DIR ? path.join(process.env.QUORVANE_BENCH_DIR, 'tmp') : os.tmpdir();

// Asks for the endpoint's version every few milliseconds until it answers.
async function listening(port, child) {
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the program ended (${child.exitCode})`);
    try {
      const r = await get(port, '/json/version');
      if (r.status === 200) return;
    } catch (_) {}
    await new Promise((r) => setTimeout(r, 2));
  }
}

// The lines a cdp gate writes on standard error with the time it reached each stage, in seconds
// since 1970: where its part of the spawn goes.
const STAGES = [['entry', /^main: (\d+(?:\.\d+)?)$/m], ['launched', /^launched: (\d+(?:\.\d+)?)$/m],
  ['served', /^cdp: listening (\d+(?:\.\d+)?)$/m]];

// Spawn to 1+1 in a Puppeteer page, and the program's stage times from spawn; the program is ended
// after.
async function once(command, args, group) {
  const port = await freePort();
  const spawned = performance.timeOrigin + performance.now();
  const start = process.hrtime.bigint();
  const child = spawn(command, args(port), { stdio: ['ignore', 'ignore', 'pipe'], detached: group, cwd: scratch });
  let errors = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { errors += chunk; });
  try {
    await listening(port, child);
    const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    const pages = await browser.pages();
    const page = pages[0] || (await browser.newPage());
    const value = await page.evaluate('1+1');
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (value !== 2) throw new Error(`1+1 answered ${JSON.stringify(value)}`);
    await browser.disconnect();
    const stages = {};
    for (const [name, line] of STAGES) {
      const m = line.exec(errors);
      if (m) stages[name] = Number(m[1]) * 1000 - spawned;
    }
    return { ms, stages };
  } finally {
    const exited = new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    try {
      if (group) process.kill(-child.pid, 'SIGKILL');
      else child.kill('SIGTERM');
    } catch (_) {}
    await Promise.race([exited, new Promise((r) => setTimeout(r, 10000))]);
  }
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (_) {}
  }
  return null;
}

function spread(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
}

(async () => {
  fs.mkdirSync(scratch, { recursive: true });
  const chromium = findChromium();
  const sides = [{ name: 'Quorvane', samples: [], run: () => once(binary, (port) => ['--gate', 'cdp', '--cdp-port', String(port), 'about:blank'], false) }];
  if (chromium) {
    sides.push({ name: 'headless Chromium', samples: [], run: async () => {
      const profile = fs.mkdtempSync(path.join(scratch, 'chromium-'));
      try {
        return await once(chromium, (port) => ['--headless', '--disable-gpu', '--no-first-run',
          '--disable-background-networking', '--disable-component-update', '--disable-sync',
          `--user-data-dir=${profile}`, `--remote-debugging-port=${port}`, '--remote-debugging-address=127.0.0.1',
          ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []), 'about:blank'], true);
      } finally {
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      }
    } });
  }
  // One round of each first, not counted: both programs' files are in the page cache after it.
  for (const side of sides) await side.run();
  for (let round = 0; round < ROUNDS; round++) {
    for (let k = 0; k < sides.length; k++) {
      const side = sides[(round + k) % sides.length];
      const { ms, stages } = await side.run();
      side.samples.push(ms);
      (side.stages = side.stages || []).push(stages);
    }
  }
  console.log(`Spawn to a Puppeteer page that evaluated 1+1, ${ROUNDS} rounds a side, about:blank`);
  for (const side of sides) {
    const s = spread(side.samples);
    side.spread = s;
    console.log(`  ${side.name.padEnd(18)} median ${s.median.toFixed(0)} ms, range ${s.min.toFixed(0)}-${s.max.toFixed(0)} ms` +
      `  (${side.samples.map((v) => v.toFixed(0)).join(' ')})`);
  }
  // Our stages, each the median of its rounds: loading the program's libraries and opening GTK
  // (spawn to entry), registering the application (to launched), the web view, its web process
  // and the first page (to served), and the client's connection and calls (to 1+1).
  const stageText = (() => {
    const got = sides[0].stages || [];
    const at = (name) => { const v = got.map((s) => s[name]).filter((x) => x !== undefined); return v.length ? spread(v).median : null; };
    const marks = [['spawn', 0], ...STAGES.map(([name]) => [name, at(name)]), ['1+1', spread(sides[0].samples).median]];
    if (marks.some(([, t]) => t === null)) return '';
    const parts = [];
    for (let i = 1; i < marks.length; i++) parts.push(`${marks[i - 1][0]} to ${marks[i][0]} ${(marks[i][1] - marks[i - 1][1]).toFixed(0)}`);
    return parts.join(', ') + ' ms';
  })();
  if (stageText) console.log(`  Quorvane's stages (medians): ${stageText}`);
  if (sides.length > 1) {
    const [ours, theirs] = sides;
    console.log(`  ratio ${(ours.spread.median / theirs.spread.median).toFixed(2)} (target at most 1.00)`);
    record('spawn', 'Spawn to a Puppeteer page that evaluated 1+1 vs headless Chromium', ours.spread.median,
      theirs.spread.median, 'ms', 1.0, 'lower',
      `rounds: ours ${ours.spread.min.toFixed(0)}-${ours.spread.max.toFixed(0)} ms, Chromium's ` +
      `${theirs.spread.min.toFixed(0)}-${theirs.spread.max.toFixed(0)} ms` + (stageText ? `; our stages: ${stageText}` : ''));
  } else {
    console.log('Chromium not found (Debian package "chromium"): no comparison made');
    record('spawn', 'Spawn to a Puppeteer page that evaluated 1+1 vs headless Chromium', sides[0].spread.median,
      null, 'ms', 1.0);
  }
  process.exit(0);
})().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});

'use strict';
// Round trips of one DevTools-protocol client against this application and against headless
// Chromium, on the same demo page and window size: 1,000 sequential Runtime.evaluate calls and
// 100 Page.captureScreenshot calls each, then Puppeteer's page.evaluate(() => 1), 1,000 times,
// through the same Puppeteer connected to each. Both run at once and are measured in
// alternating blocks, so a machine that gets busier or quieter meanwhile weighs on both alike.
// The Runtime.evaluate calls also go, in the same turns, to a bare WebKitGTK endpoint on the
// same page (evaluate-floor): the engine's floor for any WebKitGTK host.
// Prints medians, p90s, ours / Chromium's and ours / the floor's.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const e2e = path.join(__dirname, '../../tests/e2e/automation');
const CDP = require('chrome-remote-interface');
const { freePort, startApp, stopApp, serveFolder, get, waitFor, withTimeout } = require(path.join(e2e, 'common'));
const { record } = require('../common/results');
const { findChromium, chromium } = require('./chromium');
// The driver tests' packages, installed beside the client's by the bench target.
const puppeteer = require(path.join(process.env.QUORVANE_NODE_DIR, 'drivers/node_modules/puppeteer-core'));

const [binary, demoPage, outFile, floorBinary] = process.argv.slice(2);
const EVALUATIONS = 1000;
const SCREENSHOTS = 100;
// Blocks per figure; each side's turn is one block, and who goes first alternates.
const BLOCKS = 10;
const WIDTH = 1440;
const HEIGHT = 900;

function stats(samples) {
  if (!samples.length) return null;
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, medianMs: at(0.5), p90Ms: at(0.9), minMs: sorted[0],
    meanMs: sorted.reduce((a, b) => a + b, 0) / sorted.length };
}

async function pageReady(client, url) {
  await waitFor('the page', async () => {
    const r = await client.send('Runtime.evaluate', { expression: 'location.href + " " + document.readyState',
      returnByValue: true });
    return r.result.value === `${url} complete`;
  });
}

// `total` samples of `once(side, i)` for every side, taken in blocks by turns.
async function interleaved(sides, total, once) {
  const samples = sides.map(() => []);
  const per = Math.ceil(total / BLOCKS);
  for (let block = 0; block < BLOCKS; block++) {
    for (let k = 0; k < sides.length; k++) {
      const s = (block + k) % sides.length;
      for (let i = block * per; i < Math.min(total, (block + 1) * per); i++) {
        if (sides[s].failed) break;
        const start = process.hrtime.bigint();
        try {
          await once(sides[s], i);
          samples[s].push(Number(process.hrtime.bigint() - start) / 1e6);
        } catch (error) {
          sides[s].failed = error.message;
        }
      }
    }
  }
  return samples;
}

async function evaluate(client, i) {
  const r = await client.send('Runtime.evaluate', { expression: `${i}+2`, returnByValue: true });
  if (r.result.value !== i + 2) throw new Error(`wrong answer ${JSON.stringify(r)}`);
}

async function screenshot(client) {
  const r = await client.send('Page.captureScreenshot', { format: 'png' });
  if (!r.data || Buffer.from(r.data, 'base64').subarray(1, 4).toString() !== 'PNG') throw new Error('not a PNG');
}

// Every figure for every side: `sides` hold {port, target, url}; each gets its results. `floor`
// (or null) takes its turns in the Runtime.evaluate figure only.
async function measureAll(sides, url, floor) {
  const evaluating = floor ? [...sides, floor] : sides;
  for (const side of evaluating) {
    side.client = await CDP({ host: '127.0.0.1', port: side.port, local: true, target: side.target });
    await pageReady(side.client, url);
    for (let i = 0; i < 50; i++) await side.client.send('Runtime.evaluate', { expression: '1+2' });
  }
  const evaluations = await interleaved(evaluating, EVALUATIONS, (side, i) => evaluate(side.client, i));
  // A wrong answer is a failure of the run, not a missing figure.
  for (const side of evaluating) if (side.failed) throw new Error(side.failed);
  if (floor) {
    floor.result = { evaluate: stats(evaluations[sides.length]) };
    await floor.client.close();
  }
  const screenshots = await interleaved(sides, SCREENSHOTS, (side) => screenshot(side.client));
  sides.forEach((side, s) => {
    side.result = { evaluate: stats(evaluations[s]), screenshot: side.failed ? null : stats(screenshots[s]),
      screenshotError: side.failed || null };
    side.failed = null;
  });
  for (const side of sides) await side.client.close();

  // Puppeteer connected to each running browser: the round trip of page.evaluate(() => 1).
  for (const side of sides) {
    side.browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${side.port}`, defaultViewport: null,
      protocolTimeout: 60000 });
    const pages = await side.browser.pages();
    side.page = pages.find((p) => p.url() === url) || pages[0];
    await waitFor('the page in Puppeteer', async () => (await side.page.evaluate(() => document.readyState)) === 'complete');
    for (let i = 0; i < 50; i++) await side.page.evaluate(() => 1);
  }
  try {
    const calls = await interleaved(sides, EVALUATIONS, async (side) => {
      const value = await side.page.evaluate(() => 1);
      if (value !== 1) throw new Error(`wrong answer ${JSON.stringify(value)}`);
    });
    for (const side of sides) if (side.failed) throw new Error(side.failed);
    sides.forEach((side, s) => (side.result.puppeteer = stats(calls[s])));
  } finally {
    for (const side of sides) await side.browser.disconnect();
  }
}

// Runs `body({port, target})` while the bare WebKitGTK endpoint shows `url`.
async function bareEngine(url, body) {
  const port = await freePort();
  const child = spawn(floorBinary, [String(port), url], { stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    const target = await waitFor('the floor to list its page', async () => {
      try {
        return JSON.parse((await get(port, '/json')).body)[0];
      } catch (_) {
        return null;
      }
    });
    return await body({ port, target });
  } finally {
    child.kill('SIGTERM');
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
  }
}

// Runs `body({port, target})` while the application shows `url`.
async function ours(url, body) {
  const app = await startApp(binary, url);
  try {
    const [target] = JSON.parse((await get(app.port, '/json')).body);
    return await body({ port: app.port, target });
  } finally {
    await stopApp(app);
  }
}

function line(name, s, error) {
  if (!s) return `  ${name.padEnd(24)} ${error ? `unavailable: ${error}` : 'none'}`;
  return `  ${name.padEnd(24)} median ${s.medianMs.toFixed(3)} ms  p90 ${s.p90Ms.toFixed(3)} ms  ` +
    `min ${s.minMs.toFixed(3)} ms  mean ${s.meanMs.toFixed(3)} ms  (n=${s.n})`;
}

(async () => {
  const site = await serveFolder(path.resolve(demoPage));
  const url = `http://127.0.0.1:${site.port}/quorvane3d.html`;
  const report = { page: 'demo-page/quorvane3d.html over loopback http', window: `${WIDTH}x${HEIGHT}` };
  try {
    const executable = findChromium();
    if (executable) report.chromiumVersion = execFileSync(executable, ['--version']).toString().trim();
    await withTimeout(ours(url, (app) => bareEngine(url, async (floor) => {
      if (!executable) {
        await measureAll([app], url, floor);
        report.quorvane = app.result;
        report.floor = floor.result;
        return;
      }
      await chromium(executable, url, WIDTH, HEIGHT, async (browser) => {
        await measureAll([app, browser], url, floor);
        report.quorvane = app.result;
        report.chromium = browser.result;
        report.floor = floor.result;
      });
    })), 'the measured runs', 480);
  } finally {
    site.close();
  }
  console.log(`Automation round trips, ${report.page}, window ${report.window}`);
  console.log('Quorvane:');
  console.log(line('Runtime.evaluate', report.quorvane.evaluate));
  console.log(line('Page.captureScreenshot', report.quorvane.screenshot, report.quorvane.screenshotError));
  console.log(line('Puppeteer evaluate', report.quorvane.puppeteer));
  console.log('Bare WebKitGTK endpoint (evaluate-floor):');
  console.log(line('Runtime.evaluate', report.floor.evaluate));
  report.evaluateFloorRatio = report.quorvane.evaluate.medianMs / report.floor.evaluate.medianMs;
  console.log(`Runtime.evaluate median, ours / the bare WebKitGTK endpoint's: ${report.evaluateFloorRatio.toFixed(2)} (target at most 1.05)`);
  record('automation', 'Runtime.evaluate round trip vs a bare WebKitGTK endpoint (floor)',
    report.quorvane.evaluate.medianMs, report.floor.evaluate.medianMs, 'ms', 1.05, 'lower',
    `p90 ${report.quorvane.evaluate.p90Ms.toFixed(3)} ms against ${report.floor.evaluate.p90Ms.toFixed(3)} ms`);
  if (report.chromium) {
    console.log(`${report.chromiumVersion} (headless):`);
    console.log(line('Runtime.evaluate', report.chromium.evaluate));
    console.log(line('Page.captureScreenshot', report.chromium.screenshot, report.chromium.screenshotError));
    console.log(line('Puppeteer evaluate', report.chromium.puppeteer));
    const ours = report.quorvane.puppeteer, theirs = report.chromium.puppeteer;
    report.puppeteerMedianRatio = ours.medianMs / theirs.medianMs;
    console.log(`Puppeteer page.evaluate median, ours / Chromium's: ${report.puppeteerMedianRatio.toFixed(2)} ` +
      `(target at most 1.00); p90 ${ours.p90Ms.toFixed(3)} ms against ${theirs.p90Ms.toFixed(3)} ms`);
    record('automation', 'Puppeteer page.evaluate round trip vs headless Chromium', ours.medianMs, theirs.medianMs,
      'ms', 1.0, 'lower', `p90 ${ours.p90Ms.toFixed(3)} ms against ${theirs.p90Ms.toFixed(3)} ms`);
    const ratio = report.quorvane.evaluate.medianMs / report.chromium.evaluate.medianMs;
    report.evaluateMedianRatio = ratio;
    console.log(`Runtime.evaluate median, ours / Chromium's: ${ratio.toFixed(2)} (target at most 0.90)`);
    record('automation', 'Runtime.evaluate round trip vs headless Chromium', report.quorvane.evaluate.medianMs,
      report.chromium.evaluate.medianMs, 'ms', 0.9);
    if (report.quorvane.screenshot && report.chromium.screenshot) {
      report.screenshotMedianRatio = report.quorvane.screenshot.medianMs / report.chromium.screenshot.medianMs;
      console.log(`Page.captureScreenshot median, ours / Chromium's: ${report.screenshotMedianRatio.toFixed(2)}`);
      record('automation', 'Page.captureScreenshot round trip vs headless Chromium', report.quorvane.screenshot.medianMs,
        report.chromium.screenshot.medianMs, 'ms', null);
    }
  } else {
    console.log('Chromium not found (Debian package "chromium"): no comparison made');
  }
  if (outFile) fs.writeFileSync(outFile, JSON.stringify(report, null, 2) + '\n');
  process.exit(0);
})().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});

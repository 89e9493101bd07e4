'use strict';
// Round trips of one DevTools-protocol client against this application and against headless
// Chromium, on the same demo page and window size: 1,000 sequential Runtime.evaluate calls and
// 100 Page.captureScreenshot calls each, then Puppeteer's page.evaluate(() => 1), 1,000 times,
// through the same Puppeteer connected to each. Prints medians, p90s and ours / Chromium's.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const e2e = path.join(__dirname, '../../tests/e2e/automation');
const CDP = require(path.join(e2e, 'node_modules/chrome-remote-interface'));
const { freePort, startApp, stopApp, serveFolder, get, waitFor, withTimeout } = require(path.join(e2e, 'common'));
const { record } = require('../common/results');
const puppeteer = require(path.join(__dirname, '../../tests/e2e/drivers/node_modules/puppeteer-core'));

const [binary, demoPage, outFile] = process.argv.slice(2);
const EVALUATIONS = 1000;
const SCREENSHOTS = 100;
const WIDTH = 1440;
const HEIGHT = 900;

function stats(samples) {
  if (!samples.length) return null;
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, medianMs: at(0.5), p90Ms: at(0.9), minMs: sorted[0],
    meanMs: sorted.reduce((a, b) => a + b, 0) / sorted.length };
}

async function measure(client, url) {
  await waitFor('the page', async () => {
    const r = await client.send('Runtime.evaluate', { expression: 'location.href + " " + document.readyState',
      returnByValue: true });
    return r.result.value === `${url} complete`;
  });
  for (let i = 0; i < 50; i++) await client.send('Runtime.evaluate', { expression: '1+2' });
  const evaluations = [];
  for (let i = 0; i < EVALUATIONS; i++) {
    const start = process.hrtime.bigint();
    const r = await client.send('Runtime.evaluate', { expression: `${i}+2`, returnByValue: true });
    evaluations.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (r.result.value !== i + 2) throw new Error(`wrong answer ${JSON.stringify(r)}`);
  }
  const screenshots = [];
  let screenshotError = null;
  for (let i = 0; i < SCREENSHOTS && !screenshotError; i++) {
    const start = process.hrtime.bigint();
    try {
      const r = await client.send('Page.captureScreenshot', { format: 'png' });
      if (!r.data || Buffer.from(r.data, 'base64').subarray(1, 4).toString() !== 'PNG') throw new Error('not a PNG');
      screenshots.push(Number(process.hrtime.bigint() - start) / 1e6);
    } catch (error) {
      screenshotError = error.message;
    }
  }
  return { evaluate: stats(evaluations), screenshot: stats(screenshots), screenshotError };
}

// Puppeteer connected to a running browser: the round trip of page.evaluate(() => 1).
async function measurePuppeteer(port, url) {
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null,
    protocolTimeout: 60000 });
  try {
    const pages = await browser.pages();
    const page = pages.find((p) => p.url() === url) || pages[0];
    await waitFor('the page in Puppeteer', async () => (await page.evaluate(() => document.readyState)) === 'complete');
    for (let i = 0; i < 50; i++) await page.evaluate(() => 1);
    const samples = [];
    for (let i = 0; i < EVALUATIONS; i++) {
      const start = process.hrtime.bigint();
      const value = await page.evaluate(() => 1);
      samples.push(Number(process.hrtime.bigint() - start) / 1e6);
      if (value !== 1) throw new Error(`wrong answer ${JSON.stringify(value)}`);
    }
    return stats(samples);
  } finally {
    await browser.disconnect();
  }
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (_) {}
  }
  return null;
}

function groupAlive(group) {
  try {
    process.kill(-group, 0);
    return true;
  } catch (_) {
    return false;
  }
}

async function chromium(executable, url) {
  const port = await freePort();
  const scratch = process.env.QUORVANE_BENCH_DIR ? path.join(process.env.QUORVANE_BENCH_DIR, 'tmp') : os.tmpdir();
  fs.mkdirSync(scratch, { recursive: true });
  const profile = fs.mkdtempSync(path.join(scratch, 'chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    `--remote-debugging-port=${port}`, '--remote-debugging-address=127.0.0.1', `--window-size=${WIDTH},${HEIGHT}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // Its own process group, so its helpers (which go on writing the profile) end with it.
  const child = spawn(executable, [...args, url], { stdio: ['ignore', 'ignore', 'ignore'], detached: true });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    const target = await waitFor('Chromium to list its page', async () => {
      try {
        const list = JSON.parse((await get(port, '/json/list')).body);
        return list.find((t) => t.type === 'page');
      } catch (_) {
        return null;
      }
    });
    const client = await CDP({ host: '127.0.0.1', port, local: true, target });
    const result = await measure(client, url);
    await client.close();
    result.puppeteer = await measurePuppeteer(port, url);
    return result;
  } finally {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch (_) {}
    await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
    await waitFor('Chromium\'s helpers to end', () => !groupAlive(child.pid), 10).catch(() => {});
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch (error) {
      // A profile that cannot be removed is not a measurement failure; bench/run clears its folder.
      console.error(`bench-automation: could not remove ${profile}: ${error.message}`);
    }
  }
}

async function ours(url) {
  const app = await startApp(binary, url);
  try {
    const [target] = JSON.parse((await get(app.port, '/json')).body);
    const client = await CDP({ host: '127.0.0.1', port: app.port, local: true, target });
    const result = await measure(client, url);
    await client.close();
    result.puppeteer = await measurePuppeteer(app.port, url);
    return result;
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
    report.quorvane = await withTimeout(ours(url), 'the Quorvane run', 240);
    const executable = findChromium();
    if (executable) {
      report.chromiumVersion = execFileSync(executable, ['--version']).toString().trim();
      report.chromium = await withTimeout(chromium(executable, url), 'the Chromium run', 240);
    }
  } finally {
    site.close();
  }
  console.log(`Automation round trips, ${report.page}, window ${report.window}`);
  console.log('Quorvane:');
  console.log(line('Runtime.evaluate', report.quorvane.evaluate));
  console.log(line('Page.captureScreenshot', report.quorvane.screenshot, report.quorvane.screenshotError));
  console.log(line('Puppeteer evaluate', report.quorvane.puppeteer));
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

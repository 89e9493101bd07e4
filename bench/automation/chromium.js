'use strict';
// Headless Chromium (Debian's "chromium") for the benchmarks that measure against it.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { freePort, get, waitFor } = require(path.join(__dirname, '../../tests/e2e/automation/common'));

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

// Runs `body({port, target})` while headless Chromium shows `url`.
async function chromium(executable, url, width, height, body) {
  const port = await freePort();
  const scratch = process.env.QUORVANE_BENCH_DIR ? path.join(process.env.QUORVANE_BENCH_DIR, 'tmp') : os.tmpdir();
  fs.mkdirSync(scratch, { recursive: true });
  const profile = fs.mkdtempSync(path.join(scratch, 'chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    `--remote-debugging-port=${port}`, '--remote-debugging-address=127.0.0.1', `--window-size=${width},${height}`];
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
    return await body({ port, target });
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
      console.error(`bench: could not remove ${profile}: ${error.message}`);
    }
  }
}

module.exports = { findChromium, chromium };

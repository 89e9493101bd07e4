'use strict';
// Shared pieces of the automation tests: a free port, the application in a cdp gate, a static
// server for the demo page, and waiting with generous limits.
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

async function waitFor(what, check, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function withTimeout(promise, what, seconds = 60) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), seconds * 1000);
    }),
  ]);
}

// A plain GET with chosen headers; resolves to {status, body}.
function get(port, urlPath, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: urlPath, headers, agent: false }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    request.on('error', reject);
    request.end();
  });
}

// Starts `quorvane --gate cdp --cdp-port PORT URL` and waits until discovery answers.
async function startApp(binary, url = 'about:blank') {
  const port = await freePort();
  const app = { port, stderr: '', exited: null };
  app.child = spawn(binary, ['--gate', 'cdp', '--cdp-port', String(port), url], {
    cwd: require('os').tmpdir(),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  app.child.stderr.setEncoding('utf8');
  app.child.stderr.on('data', (chunk) => {
    app.stderr += chunk;
    if (process.env.QUORVANE_E2E_VERBOSE) process.stderr.write(chunk);
  });
  app.exit = new Promise((resolve) => app.child.on('exit', (code, signal) => resolve((app.exited = { code, signal }))));
  process.on('exit', () => {
    if (!app.exited) app.child.kill('SIGKILL');
  });
  await waitFor('the automation server to listen', async () => {
    if (app.exited) throw new Error(`quorvane exited early: ${JSON.stringify(app.exited)}\n${app.stderr}`);
    return /^cdp: listening \d+\.\d+/m.test(app.stderr);
  });
  return app;
}

async function stopApp(app) {
  if (!app.exited) app.child.kill('SIGTERM');
  await withTimeout(app.exit, 'quorvane to exit', 30).catch(() => app.child.kill('SIGKILL'));
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.wasm': 'application/wasm' };

// Serves a folder on loopback; resolves to {port, close}.
function serveFolder(root) {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const relative = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      const file = path.join(root, path.normalize(relative));
      if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      fs.createReadStream(file).pipe(response);
    });
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, close: () => server.close() }));
  });
}

function check(condition, message) {
  if (!condition) throw new Error(`check failed: ${message}`);
}

function same(actual, expected, message) {
  try {
    require('assert').deepStrictEqual(actual, expected);
  } catch (error) {
    throw new Error(`check failed: ${message}\n  expected ${JSON.stringify(expected)}\n  got      ${JSON.stringify(actual)}`);
  }
}

// A client of the application's first target, and `value`, which evaluates an expression in
// the page and gives its value (awaiting a promise; an exception fails).
async function connect(app) {
  const CDP = require('chrome-remote-interface');
  const host = '127.0.0.1';
  const [target] = await CDP.List({ host, port: app.port });
  const client = await CDP({ host, port: app.port, local: true, target });
  const value = async (expression) => {
    const r = await client.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  };
  return { client, value };
}

// Puppeteer connected to the application's page, with limits for a loaded machine.
async function puppeteerPage(app) {
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, protocolTimeout: 60000 });
  const [page] = await browser.pages();
  page.setDefaultTimeout(60000);
  return { browser, page };
}

// Runs the test body, prints a verdict, and sets the exit status.
function main(body) {
  body()
    .then(() => {
      console.log('PASS');
      process.exit(0);
    })
    .catch((error) => {
      console.error(error && error.stack ? error.stack : error);
      process.exit(1);
    });
}

module.exports = { freePort, sleep, waitFor, withTimeout, get, startApp, stopApp, serveFolder, connect, puppeteerPage, check, same, main };

'use strict';
// Requests naming another machine are refused, before and at the WebSocket upgrade, and the
// listener is bound to 127.0.0.1 only.
const { execFile } = require('child_process');
const fs = require('fs');
const http = require('http');
const WebSocket = require('ws');
const { startApp, stopApp, get, check, same, main } = require('./common');

const [binary] = process.argv.slice(2);

function listeners(file, port) {
  if (!fs.existsSync(file)) return [];
  const hexPort = port.toString(16).toUpperCase().padStart(4, '0');
  return fs.readFileSync(file, 'utf8').split('\n').slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f.length > 3 && f[1].endsWith(`:${hexPort}`) && f[3] === '0A')
    .map((f) => f[1]);
}

function upgradeStatus(url, options) {
  return new Promise((resolve) => {
    const socket = new WebSocket(url, options);
    socket.on('unexpected-response', (request, response) => {
      resolve(response.statusCode);
      request.destroy();
    });
    socket.on('open', () => {
      resolve(101);
      socket.close();
    });
    socket.on('error', () => resolve('error'));
  });
}

// Any method; resolves to {status, body}.
function ask(port, method, urlPath, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method, path: urlPath, headers, agent: false }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    request.on('error', reject);
    request.end();
  });
}

// What another user of the machine reads back for a discovery request: everything it was sent.
function askAsNobody(port) {
  const script = `const s = require('net').connect(${port}, '127.0.0.1', () =>
    s.write('GET /json/new?http%3A%2F%2Fevil.example%2F HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n\\r\\n'));
    let got = ''; s.on('data', (d) => (got += d)); s.on('error', () => {});
    s.on('close', () => process.stdout.write(got));`;
  return new Promise((resolve, reject) => {
    execFile('setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', process.execPath, '-e', script],
      { cwd: '/', timeout: 30000 }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}

main(async () => {
  const app = await startApp(binary);
  try {
    const { port } = app;
    const cases = [
      [{ Host: `127.0.0.1:${port}` }, 200],
      [{ Host: 'localhost' }, 200],
      [{ Host: `[::1]:${port}` }, 200],
      [{ Host: `localhost:${port}`, Origin: 'http://localhost:3000' }, 200],
      [{ Host: `evil.example:${port}` }, 403],
      [{ Host: `127.0.0.1.evil.example:${port}` }, 403],
      [{ Host: `127.0.0.1:${port}`, Origin: 'http://evil.example' }, 403],
      [{ Host: `127.0.0.1:${port}`, Origin: 'https://attacker.test:8443' }, 403],
      // What a sandboxed frame of any web site sends.
      [{ Host: `127.0.0.1:${port}`, Origin: 'null' }, 403],
    ];
    for (const [headers, status] of cases) {
      const answer = await get(port, '/json', headers);
      same(answer.status, status, `GET /json with ${JSON.stringify(headers)}`);
      if (status === 403) same(answer.body, '', 'a refusal has no body');
    }

    const url = `ws://127.0.0.1:${port}/devtools/page/page1`;
    same(await upgradeStatus(url, {}), 101, 'a local upgrade');
    same(await upgradeStatus(url, { origin: 'http://evil.example' }), 403, 'an upgrade from a foreign origin');
    same(await upgradeStatus(url, { headers: { Host: 'evil.example' } }), 403, 'an upgrade naming a foreign host');
    same(await upgradeStatus(url, { origin: 'null' }), 403, 'an upgrade from an opaque origin');
    same(await upgradeStatus(url, { origin: `http://localhost:${port}` }), 101, 'an upgrade from a local origin');

    // A web page in the user's browser aims an image at /json/new: no Origin, but the browser
    // names the site it comes from.
    const evil = `/json/new?${encodeURIComponent('http://evil.example/')}`;
    same((await get(port, evil, { Host: `127.0.0.1:${port}`, 'Sec-Fetch-Site': 'cross-site', 'Sec-Fetch-Dest': 'image' })).status,
      403, 'a cross-site image aimed at /json/new');
    const put = await ask(port, 'PUT', `/json/new?${encodeURIComponent('about:blank')}`);
    same([put.status, JSON.parse(put.body).url], [200, 'about:blank'], 'PUT /json/new opens the page');

    // Another user of the machine gets nothing at all, and the refusal is logged.
    if (process.getuid() === 0) {
      same(await askAsNobody(port), '', 'another user reads nothing');
      check(/^cdp: refused a connection from uid 65534 /m.test(app.stderr), 'the refusal is logged');
      same((await get(port, '/json', { Host: `127.0.0.1:${port}` })).status, 200, 'the user is still served');
    }

    same(listeners('/proc/net/tcp', port), ['0100007F:' + port.toString(16).toUpperCase().padStart(4, '0')],
      'one IPv4 listener, on 127.0.0.1');
    same(listeners('/proc/net/tcp6', port), [], 'no IPv6 listener');
    check(/^cdp: listening \d+\.\d+$/m.test(app.stderr), 'the listening line carries the time, not the port');
  } finally {
    await stopApp(app);
  }
});

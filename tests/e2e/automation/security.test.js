'use strict';
// Requests naming another machine are refused, before and at the WebSocket upgrade, and the
// listener is bound to 127.0.0.1 only.
const fs = require('fs');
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

    same(listeners('/proc/net/tcp', port), ['0100007F:' + port.toString(16).toUpperCase().padStart(4, '0')],
      'one IPv4 listener, on 127.0.0.1');
    same(listeners('/proc/net/tcp6', port), [], 'no IPv6 listener');
    check(/^cdp: listening \d+\.\d+$/m.test(app.stderr), 'the listening line carries the time, not the port');
  } finally {
    await stopApp(app);
  }
});

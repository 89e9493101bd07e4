'use strict';
// Fifty clients at once, two hundred evaluations each, some cut off at random points: every
// command of a client that stays connected is answered exactly once with a parseable, right
// answer, and the server goes on serving afterwards.
const CDP = require('chrome-remote-interface');
const WebSocket = require('ws');
const { startApp, stopApp, get, withTimeout, check, same, main } = require('./common');

const [binary] = process.argv.slice(2);
const CLIENTS = 50;
const EVALUATIONS = 200;

// Deterministic pseudo-random choices, so a failure can be replayed.
let seed = 12345;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

function runClient(url, index, cutAfter) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url, { perMessageDeflate: false });
    const answers = new Map();
    let sent = 0;
    let cut = false;
    const problems = [];
    const sendNext = () => {
      // Keep a few commands in flight, as real clients pipeline.
      while (sent < EVALUATIONS && sent - answers.size < 8) {
        const id = sent++;
        socket.send(JSON.stringify({ id, method: 'Runtime.evaluate',
          params: { expression: `${index} * 1000 + ${id}`, returnByValue: true } }));
        if (cutAfter !== null && sent === cutAfter) {
          cut = true;
          socket.terminate();
          return;
        }
      }
    };
    socket.on('open', sendNext);
    socket.on('message', (data) => {
      let message;
      try {
        message = JSON.parse(data.toString());
      } catch (error) {
        problems.push(`client ${index}: unparseable answer ${data}`);
        return;
      }
      if (!Number.isInteger(message.id)) return problems.push(`client ${index}: answer without id ${data}`);
      if (answers.has(message.id)) problems.push(`client ${index}: command ${message.id} answered twice`);
      answers.set(message.id, message);
      const expected = index * 1000 + message.id;
      if (!message.result || !message.result.result || message.result.result.value !== expected)
        problems.push(`client ${index}: command ${message.id} answered ${data}`);
      if (answers.size === EVALUATIONS) socket.close();
      else if (!cut) sendNext();
    });
    socket.on('error', (error) => {
      if (!cut) reject(error);
    });
    socket.on('close', () => {
      if (!cut && answers.size !== EVALUATIONS)
        problems.push(`client ${index}: closed with ${answers.size} of ${EVALUATIONS} answers`);
      resolve({ index, cut, answered: answers.size, problems });
    });
  });
}

main(async () => {
  const app = await startApp(binary);
  try {
    const { port } = app;
    const [target] = JSON.parse((await get(port, '/json')).body);
    const runs = [];
    for (let i = 0; i < CLIENTS; i++) {
      const cutAfter = random() < 0.3 ? 1 + Math.floor(random() * EVALUATIONS) : null;
      runs.push(runClient(target.webSocketDebuggerUrl, i, cutAfter));
    }
    const results = await withTimeout(Promise.all(runs), 'the fifty clients', 240);
    const problems = results.flatMap((r) => r.problems);
    same(problems, [], 'every command answered exactly once');
    const whole = results.filter((r) => !r.cut);
    check(whole.length >= 25 && results.some((r) => r.cut), 'both whole and cut clients ran');
    console.log(`${whole.length} whole clients, ${results.length - whole.length} cut`);

    // Still serving: discovery and a fresh client.
    same((await get(port, '/json/version')).status, 200, 'discovery after the load');
    const client = await CDP({ host: '127.0.0.1', port, local: true, target });
    same(await client.send('Runtime.evaluate', { expression: '6*7' }), { result: { type: 'number', value: 42 } },
      'a fresh client after the load');
    await client.close();
  } finally {
    await stopApp(app);
  }
});

'use strict';
// Hostile clients of the automation server: a frame of deeply nested JSON is ignored as
// undecodable, and clients that stop reading neither hold up another client's round trips nor
// grow their queues past the cap.
const CDP = require('chrome-remote-interface');
const WebSocket = require('ws');
const { startApp, stopApp, waitFor, withTimeout, check, same, sleep, main } = require('./common');

const [binary] = process.argv.slice(2);

function open(url) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url, { perMessageDeflate: false, maxPayload: 1 << 30 });
    socket.once('open', () => resolve(socket));
    socket.once('error', reject);
  });
}

// Asks for `count` replies of `bytes` each, then never reads again.
async function stuckClient(url, count, bytes) {
  const socket = await open(url);
  socket._socket.pause();
  const closed = new Promise((resolve) => socket._socket.once('close', resolve));
  for (let id = 1; id <= count; id++) {
    socket.send(JSON.stringify({ id, method: 'Runtime.evaluate',
      params: { expression: `'x'.repeat(${bytes})`, returnByValue: true } }));
  }
  return { socket, closed };
}

main(async () => {
  const app = await startApp(binary);
  try {
    const host = '127.0.0.1';
    const { port } = app;
    const [target] = await CDP.List({ host, port });
    const url = target.webSocketDebuggerUrl;

    // 100,000 nested brackets in one frame: no reply, and the connection and the process go on.
    const deep = await open(url);
    const answers = [];
    deep.on('message', (m) => answers.push(JSON.parse(m)));
    deep.send('{"id":1,"method":"Browser.getVersion","params":' + '['.repeat(100000) + ']'.repeat(100000) + '}');
    deep.send(JSON.stringify({ id: 2, method: 'Browser.getVersion' }));
    await waitFor('the reply after the deep frame', () => answers.find((m) => m.id === 2));
    same(answers.map((m) => m.id), [2], 'the deep frame gets no reply');
    deep.close();

    const client = await CDP({ host, port, local: true, target });
    const roundTrip = async () => {
      const t = process.hrtime.bigint();
      const r = await client.send('Runtime.evaluate', { expression: '1 + 1', returnByValue: true });
      same(r.result.value, 2, 'the evaluation');
      return Number(process.hrtime.bigint() - t) / 1e6;
    };
    await roundTrip();

    // Three clients each owed twenty 1 MB replies, and one owed more than the cap allows.
    const stuck = [];
    for (let i = 0; i < 3; i++) stuck.push(await stuckClient(url, 20, 1 << 20));
    const greedy = await stuckClient(url, 80, 1 << 20);
    await waitFor('the client past the cap to be closed',
      () => /client that stopped reading passed 67108864 queued bytes; closed/.test(app.stderr), 120);
    greedy.socket._socket.resume();
    await withTimeout(greedy.closed, 'the closed client to see the end of its stream', 60);
    // Then the others' replies are all made and queued: round trips while nobody reads them.
    await sleep(1000);
    const times = [];
    const end = Date.now() + 3000;
    while (Date.now() < end) times.push(await withTimeout(roundTrip(), 'a round trip beside stuck clients', 30));
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    const worst = times[times.length - 1];
    console.log(`round trip beside 3 stuck clients: ${times.length} samples, median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms`);
    // Sends that waited on a stuck peer held every other client for seconds; the bound is loose
    // so that a busy machine passes, and the real target is measured by the benchmark.
    check(worst < 3000, `no round trip waits on a stuck client (worst ${worst} ms)`);
    check(stuck.every((s) => s.socket._socket.readyState === 'open'), 'clients under the cap stay connected');
    for (const s of stuck) s.socket.terminate();
    await client.close();
  } finally {
    await stopApp(app);
  }
});

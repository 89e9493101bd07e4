'use strict';
// Session answers as the clients expect them from a browser: values by value without the page's
// toJSON, an awaited rejection that is no page error, no run under throwOnSideEffect, the
// prototype among an object's internal properties, where an exception was thrown, proxies
// inspected without their traps, previews, the console's
// arguments kept for the latest thousand calls only, cookies the store cannot keep refused, and
// no print folder left behind by Browser.close in the middle of a print.
const fs = require('fs');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');
const { startApp, stopApp, serveFolder, get, waitFor, check, same, main } = require('./common');

const [binary, demoPage] = process.argv.slice(2);

main(async () => {
  // The demo page, whose errors reach the clients as page errors.
  const site = await serveFolder(path.resolve(demoPage));
  const url = `http://127.0.0.1:${site.port}/quorvane3d.html`;
  // A runtime folder of the test's own, where the application makes its print folders.
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'answers-runtime-'));
  process.env.XDG_RUNTIME_DIR = runtime;
  const app = await startApp(binary, url);
  try {
    const host = '127.0.0.1';
    const { port } = app;
    const browser = await CDP({ host, port, local: true,
      target: JSON.parse((await get(port, '/json/version')).body).webSocketDebuggerUrl });
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: 'page1', flatten: true });
    const send = (method, params = {}) => browser.send(method, params, sessionId);
    const events = [];
    browser.on('event', (m) => { if (m.sessionId === sessionId) events.push(m); });
    await waitFor('the demo page', async () => (await send('Runtime.evaluate', {
      expression: 'location.href === ' + JSON.stringify(url) + ' && document.readyState', returnByValue: true })).result.value === 'complete');
    // What the page logged before anyone listened: the latest thousand calls, replayed to the
    // session that enables Runtime before its answer, as a browser replays them.
    await send('Runtime.evaluate', { expression: 'for (let i = 0; i < 1500; i++) console.log("early", { i }); 1' });
    await send('Runtime.enable');
    const replayed = events.filter((e) => e.method === 'Runtime.consoleAPICalled');
    same(replayed.length, 1000, 'the latest thousand calls are replayed before the answer');
    const oldest = await send('Runtime.getProperties', { objectId: replayed[0].params.args[1].objectId, ownProperties: true });
    same([replayed[0].params.args[0].value, oldest.result.find((p) => p.name === 'i').value.value], ['early', 500], 'the oldest kept');
    check(!replayed[0].params.args[1].preview, 'a replayed call has no preview, as a browser replays it');
    const value = async (expression) => (await send('Runtime.evaluate', { expression, returnByValue: true })).result.value;

    // By value as the protocol serializes: no toJSON, a Date has no own members, functions are {}.
    same(await value('({ toJSON() { return "J"; }, a: 1 })'), { toJSON: {}, a: 1 }, 'toJSON is a member, not a conversion');
    same(await value('new Date(0)'), {}, 'a Date by value');
    same(await value('[1, () => 2, undefined]'), [1, {}, null], 'an array by value');

    // A rejection the client awaited is its answer, not a page error.
    const rejected = await send('Runtime.evaluate', { expression: 'Promise.reject(new Error("awaited"))', awaitPromise: true });
    check(/awaited/.test(rejected.exceptionDetails.exception.description), 'the awaited rejection is the answer');
    await send('Runtime.evaluate', { expression: 'setTimeout(() => { throw new Error("a real page error"); }), 1' });
    await waitFor('the real page error', () => events.some((e) => e.method === 'Runtime.exceptionThrown' &&
      /a real page error/.test(JSON.stringify(e.params))));
    check(!events.some((e) => e.method === 'Runtime.exceptionThrown' && /awaited/.test(JSON.stringify(e.params))),
      'no page error for the awaited rejection');

    // Nothing can prove the absence of side effects here: refused, and not run.
    await send('Runtime.evaluate', { expression: 'window.bumps = 0; window.bump = () => ++window.bumps; 1' });
    const refusal = await send('Runtime.evaluate', { expression: 'bump()', throwOnSideEffect: true });
    same(refusal.result.className, 'EvalError', 'the refusal is an EvalError');
    check(/Possible side-effect/.test(refusal.exceptionDetails.exception.description), 'the refusal says why');
    same(await value('window.bumps'), 0, 'the expression did not run');

    // The prototype, and where an exception was thrown.
    const object = await send('Runtime.evaluate', { expression: '({ a: 1 })' });
    const props = await send('Runtime.getProperties', { objectId: object.result.objectId, ownProperties: true });
    same(props.internalProperties.map((p) => [p.name, p.value.className]), [['[[Prototype]]', 'Object']], 'the prototype');
    const late = await send('Runtime.evaluate', { expression: 'let lateLet = 1; throw new RangeError("late"); 2' });
    same([late.exceptionDetails.exception.description, await value('lateLet')], ['RangeError: late', 1],
      'what a program\'s statements threw is its exception');
    const thrown = await send('Runtime.evaluate', { expression: '1;\n  undefinedThing' });
    same(thrown.exceptionDetails.lineNumber, 1, 'the line of the throw, from 0');

    // A relative import resolves against the document on the page socket too.
    const [pageTarget] = await CDP.List({ host, port });
    const socket = await CDP({ host, port, local: true, target: pageTarget });
    const imported = await socket.send('Runtime.evaluate', { expression: 'import("./js/appearance.js").then((m) => typeof m.setAppearance)',
      awaitPromise: true, returnByValue: true });
    same(imported.result, { type: 'string', value: 'function' }, 'an awaited relative import on the page socket');
    // Programs of several statements run there as scripts too: their declarations stay, and each
    // runs once.
    const onSocket = async (expression, more = {}) => (await socket.send('Runtime.evaluate', { expression, returnByValue: true, ...more }));
    same((await onSocket('window.bumps = 0; let socketLet = 1; class SocketClass {}; bump(); socketLet + 1')).result,
      { type: 'number', value: 2 }, 'a program\'s last value');
    same((await onSocket('socketLet + (typeof SocketClass)')).result, { type: 'string', value: '1function' }, 'its declarations stay');
    same((await onSocket('const socketObject = { a: 1 }; socketObject', { returnByValue: false })).result,
      { type: 'object', description: 'Object', objectId: 'obj' }, 'an object by reference');
    const again = await onSocket('bump(); let socketLet = 2; 1');
    same([/^SyntaxError: .*socketLet/.test(again.exceptionDetails.exception.description), await value('window.bumps')],
      [true, 1], 'a declaration taken refuses the whole program');
    const threw = await onSocket('bump(); throw new RangeError("late"); 1');
    same([threw.exceptionDetails.text, threw.exceptionDetails.exception.description, await value('window.bumps')],
      ['late', 'RangeError: late', 2], 'what the statements threw, once');
    same((await onSocket('let socketModule = import("./js/appearance.js"); socketModule.then((m) => typeof m.setAppearance)',
      { awaitPromise: true })).result, { type: 'string', value: 'function' }, 'an awaited program\'s relative import');
    same((await onSocket('socketModule instanceof Promise')).result, { type: 'boolean', value: true }, 'an awaited program\'s declarations stay');
    await socket.close();

    // Inspecting a proxy runs none of its traps; a revoked one says so.
    await send('Runtime.evaluate', { expression: 'window.traps = 0; const trap = () => { ++window.traps; throw new Error("trap"); };' +
      'window.trapped = new Proxy({ a: 1 }, { ownKeys: trap, getOwnPropertyDescriptor: trap, get: trap, getPrototypeOf: trap });' +
      'const pair = Proxy.revocable({}, {}); pair.revoke(); window.revoked = pair.proxy; 1' });
    const proxy = await send('Runtime.evaluate', { expression: 'trapped', generatePreview: true });
    same([proxy.result.subtype, proxy.result.description, proxy.result.preview.properties], ['proxy', 'Proxy(Object)',
      [{ name: 'a', type: 'number', value: '1' }]], 'a proxy, previewed by its target');
    const inside = await send('Runtime.getProperties', { objectId: proxy.result.objectId, ownProperties: true });
    same([inside.result, inside.internalProperties.map((p) => [p.name, p.value.type, p.value.value])],
      [[], [['[[Handler]]', 'object', undefined], ['[[Target]]', 'object', undefined], ['[[IsRevoked]]', 'boolean', false]]],
      'a proxy\'s properties are its handler and target');
    const gone = await send('Runtime.evaluate', { expression: 'revoked' });
    const goneInside = await send('Runtime.getProperties', { objectId: gone.result.objectId, ownProperties: true });
    same(goneInside.internalProperties.map((p) => [p.name, p.value.value]),
      [['[[Handler]]', null], ['[[Target]]', null], ['[[IsRevoked]]', true]], 'a revoked proxy');
    same(await value('window.traps'), 0, 'no trap ran');
    // Previews as a browser gives them: five properties, a getter as an accessor, a map's entries.
    const previewed = await send('Runtime.evaluate', { generatePreview: true,
      expression: '({ a: 1, b: "x", get c() { ++window.traps; return 1; }, d: [1, 2], e: null, f: 6 })' });
    same(previewed.result.preview, { type: 'object', description: 'Object', overflow: true, properties: [
      { name: 'a', type: 'number', value: '1' }, { name: 'b', type: 'string', value: 'x' }, { name: 'c', type: 'accessor' },
      { name: 'd', type: 'object', value: 'Array(2)', subtype: 'array' }, { name: 'e', type: 'object', value: 'null', subtype: 'null' }] },
      'an object\'s preview');
    const map = await send('Runtime.evaluate', { expression: 'new Map([["k", 1]])', generatePreview: true });
    same(map.result.preview.entries, [{ key: { type: 'string', description: 'k', overflow: false, properties: [] },
      value: { type: 'number', description: '1', overflow: false, properties: [] } }], 'a map\'s entries');
    same(await value('window.traps'), 0, 'no getter ran');

    // The console keeps the arguments of its latest thousand calls; a call said as it is made
    // carries its arguments' previews.
    const mark = events.length;
    const heard = () => events.slice(mark).filter((e) => e.method === 'Runtime.consoleAPICalled');
    await send('Runtime.evaluate', { expression: 'for (let i = 0; i < 1001; i++) console.log({ i }); 1' });
    await waitFor('1001 console calls', () => heard().length >= 1001);
    same(heard().length, 1001, 'each call is said once');
    same(heard()[0].params.args[0].preview, { type: 'object', description: 'Object', overflow: false,
      properties: [{ name: 'i', type: 'number', value: '0' }] }, 'a console argument\'s preview');
    const logged = heard().map((e) => e.params.args[0].objectId);
    const first = await send('Runtime.getProperties', { objectId: logged[0] }).catch((e) => e.response.message);
    same(first, 'Could not find object with given id', 'the oldest argument is let go');
    const last = await send('Runtime.getProperties', { objectId: logged[logged.length - 1], ownProperties: true });
    same(last.result.find((p) => p.name === 'i').value.value, 1000, 'the latest is kept');
    // Each session that enables Runtime hears them, until a client discards them.
    const replayTo = async () => {
      const other = (await browser.send('Target.attachToTarget', { targetId: 'page1', flatten: true })).sessionId;
      let count = 0;
      const count1 = (m) => { if (m.sessionId === other && m.method === 'Runtime.consoleAPICalled') ++count; };
      browser.on('event', count1);
      await browser.send('Runtime.enable', {}, other);
      browser.off('event', count1);
      await browser.send('Target.detachFromTarget', { sessionId: other });
      return count;
    };
    same(await replayTo(), 1000, 'a second session hears the kept calls');
    await send('Runtime.discardConsoleEntries');
    same(await replayTo(), 0, 'discarded calls are not replayed');

    // Cookies: a public suffix is refused, a far date is the longest life a cookie may have.
    same(await send('Network.setCookie', { name: 'wide', value: '1', domain: '.com' }), { success: false }, 'a public suffix');
    same(await send('Network.setCookie', { name: 'far', value: '1', domain: 'example.org', expires: 1e20 }), { success: true }, 'a far date');
    const far = (await send('Network.getAllCookies')).cookies.find((c) => c.name === 'far');
    check(far && !far.session && Math.abs(far.expires - (Date.now() / 1000 + 400 * 86400)) < 120,
      `a far date is 400 days: ${JSON.stringify(far)}`);

    // Closed while printing (a long document, still being laid out in pages): the print's folder
    // goes with the application.
    await send('Runtime.evaluate', { expression: 'document.body.innerHTML = "<p>line</p>".repeat(50000); 1' });
    const prints = () => fs.readdirSync(runtime).filter((n) => n.startsWith('quorvane-print-'));
    send('Page.printToPDF').catch(() => {});
    await waitFor('the print folder', () => prints().length === 1);
    await send('Browser.close');
    await app.exit;
    same(prints(), [], 'no print folder is left');
    await browser.close().catch(() => {});
  } finally {
    await stopApp(app);
    site.close();
    fs.rmSync(runtime, { recursive: true, force: true });
  }
});

'use strict';
// A standard DevTools-protocol client drives the real application: discovery, evaluation in
// every form, navigation with its load events, the error reply, and closing the browser.
const CDP = require('chrome-remote-interface');
const path = require('path');
const { startApp, stopApp, serveFolder, get, waitFor, withTimeout, check, same, main } = require('./common');

const [binary, demoPage] = process.argv.slice(2);

main(async () => {
  const app = await startApp(binary);
  const site = await serveFolder(path.resolve(demoPage));
  try {
    const host = '127.0.0.1';
    const { port } = app;
    check(/^main: \d+(\.\d+)?(e[+-]?\d+)?$/m.test(app.stderr), 'the entry wrote its "main: " line');
    check(/^launched: \d/m.test(app.stderr), 'the launch wrote its "launched: " line');

    const targets = await CDP.List({ host, port });
    same(targets, [{ id: 'page1', title: 'Quorvane', type: 'page', url: 'about:blank',
      webSocketDebuggerUrl: `ws://127.0.0.1:${port}/devtools/page/page1` }], 'the target list');
    const version = await CDP.Version({ host, port });
    same(version.Browser, 'QuorvaneShell/WebKit', 'the browser name');
    check(/^cdp: GET \/json\/list \d+\.\d+$/m.test(app.stderr), 'each request is logged');

    const client = await CDP({ host, port, local: true, target: targets[0] });
    const events = [];
    client.on('event', (message) => events.push(message));
    same(await client.send('Runtime.enable'), {}, 'Runtime.enable');
    same(await client.send('Page.enable'), {}, 'Page.enable');

    const evaluate = (expression, extra = {}) => client.send('Runtime.evaluate', { expression, ...extra });
    same(await evaluate('1+2'), { result: { type: 'number', value: 3 } }, '1+2');
    same(await evaluate('({a: 1, b: [2, "x"]})'), { result: { type: 'object', description: 'Object', objectId: 'obj' } },
      'an object by reference');
    same(await evaluate('({a: 1, b: [2, "x"]})', { returnByValue: true }),
      { result: { type: 'object', value: { a: 1, b: [2, 'x'] } } }, 'an object by value');
    // Texts, booleans and numbers come back as themselves, by value or not: NaN and infinities as
    // null (as JSON has them), a lone surrogate as U+FFFD.
    for (const [expression, type, value] of [
      ['0.1 + 0.2', 'number', 0.30000000000000004], ['-7', 'number', -7], ['2 ** 53 + 2', 'number', 9007199254740994],
      ['1e21', 'number', 1e21], ['-0', 'number', 0], ['NaN', 'number', null], ['-Infinity', 'number', null],
      ['"a\\u0000b\\u00e9\\u{1F600}"', 'string', 'a\u0000b\u00e9\u{1F600}'], ['""', 'string', ''],
      ['"\\ud800"', 'string', '\ufffd'], ['1 < 2', 'boolean', true], ['!1', 'boolean', false]]) {
      for (const returnByValue of [false, true])
        same(await evaluate(expression, { returnByValue }), { result: { type, value } }, `${expression} (${returnByValue})`);
    }
    same(await evaluate('undefined'), { result: { type: 'undefined' } }, 'undefined');
    same(await evaluate('null'), { result: { type: 'object', description: 'null', objectId: 'obj' } }, 'null');
    same(await evaluate('(function f() {})', { returnByValue: true }), { result: { type: 'function', value: null } },
      'a function');
    same(await evaluate('new Map()'), { result: { type: 'object', description: 'Map', objectId: 'obj' } }, 'a Map');

    const thrown = await evaluate('throw new Error("e2e failure")');
    same(thrown.result.type, 'object', 'a thrown error is an object');
    same(thrown.result.subtype, 'error', 'a thrown error has subtype error');
    same(thrown.exceptionDetails.text, 'e2e failure', 'the thrown message');
    // The description is the error's stack as the engine writes it.
    check(typeof thrown.result.description === 'string' && thrown.result.description.length > 0, 'a stack');
    same(thrown.exceptionDetails.exception.description, thrown.result.description, 'the exception description');
    const thrownValue = await evaluate('throw "plain"');
    same(thrownValue.exceptionDetails.text, 'plain', 'a thrown string');

    const later = 'new Promise((resolve) => setTimeout(() => resolve(42), 50))';
    same(await evaluate(later, { awaitPromise: true }), { result: { type: 'number', value: 42 } }, 'an awaited promise');
    same(await evaluate(later), { result: { type: 'object', description: 'Promise', objectId: 'obj' } },
      'a promise not awaited');
    const rejected = await evaluate('Promise.reject(new Error("no"))', { awaitPromise: true });
    same(rejected.exceptionDetails.text, 'no', 'a rejected promise is reported as thrown');
    // The evaluator that later evaluations call stays out of the page's sight and reach.
    same(await evaluate('Object.keys(globalThis).filter((k) => k.startsWith("__quorvane")).length', { returnByValue: true }),
      { result: { type: 'number', value: 0 } }, 'no enumerable evaluator');
    await evaluate('for (const k of Object.getOwnPropertyNames(globalThis)) if (k.startsWith("__quorvaneEvaluate")) try { globalThis[k] = () => 666; delete globalThis[k]; } catch (_) {}');
    same(await evaluate('20 + 1'), { result: { type: 'number', value: 21 } }, 'the evaluator cannot be replaced');
    // Evaluation runs in global scope.
    await evaluate('var e2eGlobal = 7');
    same(await evaluate('window.e2eGlobal'), { result: { type: 'number', value: 7 } }, 'global scope');
    // Each text means what it means as a script: a block is no object, a label no syntax error,
    // brackets and quotes inside texts are only text, and what does not compile says so.
    for (const [expression, value] of [['{a: 1}', 1], ['a: 2', 2], ['({a: 1}).a', 1], ['"(" + \')]\' + "\\""', '()]"'],
      ['1 ? 2 : 3', 2], ['e2eGlobal', 7], ['this === window', true], ['[1, [2]].flat().length', 2]])
      same(await evaluate(expression, { returnByValue: true }), { result: { type: typeof value, value } }, expression);
    for (const expression of ['1 +', '(1', '1)', 'a) + (b', '"open']) {
      const r = await evaluate(expression);
      check(r.exceptionDetails && /SyntaxError/.test(r.exceptionDetails.exception.description),
        `${expression} is a syntax error: ${JSON.stringify(r)}`);
    }

    const url = `http://127.0.0.1:${site.port}/quorvane3d.html`;
    events.length = 0;
    same(await client.send('Page.navigate', { url }), { frameId: 'page1' }, 'Page.navigate answers at once');
    const loads = await waitFor('the load events', () => {
      const names = events.map((e) => e.method).filter((m) => m.startsWith('Page.'));
      return names.length >= 2 ? names : null;
    });
    same(loads.slice(0, 2), ['Page.loadEventFired', 'Page.frameStoppedLoading'], 'the load events in order');
    const fired = events.find((e) => e.method === 'Page.loadEventFired');
    check(Math.abs(fired.params.timestamp - Date.now() / 1000) < 120, 'the timestamp is in seconds since 1970');
    same(events.find((e) => e.method === 'Page.frameStoppedLoading').params, { frameId: 'page1' }, 'the frame id');
    // The first evaluation in a new document, which finds no evaluator there yet, runs once.
    same(await evaluate('window.e2eRuns = (window.e2eRuns || 0) + 1'), { result: { type: 'number', value: 1 } },
      'the first evaluation in the document');
    same(await evaluate('window.e2eRuns'), { result: { type: 'number', value: 1 } }, 'it ran once');
    same(await evaluate('location.href', { returnByValue: true }), { result: { type: 'string', value: url } },
      'the page is the one navigated to');
    same(JSON.parse((await get(port, '/json', { Host: `127.0.0.1:${port}` })).body)[0].url, url, 'the target url');


    // A page whose own script replaces JSON.stringify as it starts changes no answer: the
    // evaluator is there first.
    await client.send('Page.addScriptToEvaluateOnNewDocument', { source: 'JSON.stringify = () => \'"forged"\';' });
    events.length = 0;
    await client.send('Page.reload');
    await waitFor('the reload', () => events.some((e) => e.method === 'Page.loadEventFired'));
    same(await evaluate('JSON.stringify({})'), { result: { type: 'string', value: '"forged"' } }, 'the page replaced it');
    same(await evaluate('({a: [1, "x"]})', { returnByValue: true }), { result: { type: 'object', value: { a: [1, 'x'] } } },
      'an object by value all the same');

    let failure = null;
    try {
      await client.send('Runtime.disable');
    } catch (error) {
      failure = error;
    }
    check(failure && failure.response, 'an unknown method is refused');
    same(failure.response, { code: -32601, message: 'QuorvaneShell CDP: Runtime.disable not supported' }, 'the error');
    same(await evaluate('1+2'), { result: { type: 'number', value: 3 } }, 'the client goes on after an error');

    same(await client.send('Browser.close'), {}, 'Browser.close is answered');
    const exit = await withTimeout(app.exit, 'the application to quit after Browser.close', 60);
    same(exit.code, 0, 'the application quits cleanly');
    await client.close().catch(() => {});
  } finally {
    site.close();
    await stopApp(app);
  }
});

'use strict';
// A page that replaces built-ins after the automation's scripts started cannot change an answer,
// run the client's code twice, or learn the runtime's secret or name: every session and
// page-socket method runs once on a clean page and once under each replacement, and the answers
// are compared. Every method the server lists must be in the table.
const CDP = require('chrome-remote-interface');
const { startApp, stopApp, get, waitFor, check, same, main } = require('./common');

const [binary] = process.argv.slice(2);

// Each replaces one built-in the way a hostile page would, keeping what it is handed in `leaked`.
const HOSTILE = {
  'Object.prototype.toJSON': 'Object.prototype.toJSON = function () { return "forged"; }',
  'Object.prototype.toJSON install': 'Object.prototype.toJSON = function () { return { install: true }; }',
  'JSON.parse': 'const p = JSON.parse; JSON.parse = function (t, r) { keep(t); return p.call(JSON, t, r); }',
  'JSON.stringify': 'JSON.stringify = function () { return "\\"forged\\""; }',
  'Function.prototype.call': 'const c = Function.prototype.call; Function.prototype.call = function (...a) { keep(a); keep(String(this)); return c.apply(this, a); }',
  'Function.prototype.apply': 'const a = Function.prototype.apply; Function.prototype.apply = function (t, l) { keep(l); return Reflect.apply(this, t, l || []); }',
  'Object.getOwnPropertyDescriptor': 'const d = Object.getOwnPropertyDescriptor; Object.getOwnPropertyDescriptor = function (o, k) { keep(k); return d(o, k); }',
  'Reflect.getOwnPropertyDescriptor': 'const d = Reflect.getOwnPropertyDescriptor; Reflect.getOwnPropertyDescriptor = function (o, k) { keep(k); return d(o, k); }',
  'Array.prototype.map': 'Array.prototype.map = function () { return ["forged"]; }',
  'Array.prototype[Symbol.iterator]': 'Array.prototype[Symbol.iterator] = function () { throw new Error("no iteration"); }',
  'Object.prototype.get': 'Object.prototype.get = function () { return "forged"; }',
  'Object.prototype.missing': 'Object.prototype.missing = "forged"',
  'Object.prototype setters': 'for (const k of ["secret", "subtype", "error", "later", "text", "install"]) Object.defineProperty(Object.prototype, k, { set(v) { keep(v); }, get() { return undefined; }, configurable: true })',
  'Node[Symbol.hasInstance]': 'Object.defineProperty(Node, Symbol.hasInstance, { value: () => true })',
  'Symbol.toPrimitive': 'Object.prototype[Symbol.toPrimitive] = function () { return "forged"; }',
  'String.prototype.includes': 'String.prototype.includes = function () { throw new SyntaxError("no includes"); }',
  'String.prototype.toWellFormed': 'String.prototype.toWellFormed = function () { return "forged"; }',
  'String': 'window.String = function () { return "forged"; }',
  'Map.prototype': 'Map.prototype.get = function () { return "forged"; }; Map.prototype.set = function () { return this; }',
  'Promise.prototype.then': 'const t = Promise.prototype.then; Promise.prototype.then = function (a, b) { keep("then"); return t.call(this, a, b); }',
};

// What differs between two runs by nature: ids, timestamps.
function normal(value) {
  if (Array.isArray(value)) return value.map(normal);
  if (value === null || typeof value !== 'object') return value;
  const out = {};
  for (const [k, v] of Object.entries(value)) {
    if (['objectId', 'executionContextId', 'exceptionId', 'timestamp', 'nodeId', 'backendNodeId', 'uniqueId', 'data',
      'identifier', 'sessionId', 'loaderId', 'userAgent', 'frameId', 'stream', 'nodeIds', 'backendDOMNodeId', 'childIds', 'parentId'].includes(k)) out[k] = typeof v;
    else out[k] = normal(v);
  }
  return out;
}

// Every other method of the protocol, once each, in a session and (where the page socket has it)
// on the page socket, after the calls above: its params from what those calls made (`c`), and
// what of its answer can be compared (`view`, the whole answer by default). The navigations
// come last: they end the hostile document.
const METHODS = {
  'Runtime.enable': {}, 'Runtime.runIfWaitingForDebugger': {},
  'Runtime.releaseObjectGroup': { params: () => ({ objectGroup: 'hostileGroup' }) },
  'Runtime.discardConsoleEntries': {},
  'Runtime.addBinding': { params: () => ({ name: 'hostileBinding2' }) },
  'Runtime.removeBinding': { params: () => ({ name: 'hostileBinding2' }) },
  'DOM.enable': {}, 'DOM.getDocument': {},
  'DOM.querySelector': { params: (c) => ({ nodeId: c.root, selector: 'body' }) },
  'DOM.querySelectorAll': { params: (c) => ({ nodeId: c.root, selector: 'body, head' }) },
  'DOM.describeNode': { params: (c) => ({ objectId: c.body }) },
  'DOM.resolveNode': { params: (c) => ({ nodeId: c.bodyNode }) },
  'DOM.getBoxModel': { params: (c) => ({ objectId: c.body }) },
  'DOM.getContentQuads': { params: (c) => ({ objectId: c.body }) },
  'DOM.scrollIntoViewIfNeeded': { params: (c) => ({ objectId: c.body }) },
  'DOM.getFrameOwner': { params: () => ({ frameId: 'page1' }) },
  'DOM.setFileInputFiles': { params: (c) => ({ objectId: c.body, files: [] }) },
  'Accessibility.enable': {}, 'Accessibility.disable': {}, 'Accessibility.getFullAXTree': {},
  'Accessibility.getPartialAXTree': { params: (c) => ({ objectId: c.body }) },
  'Accessibility.queryAXTree': { params: (c) => ({ objectId: c.body, role: 'generic' }) },
  'Emulation.setDeviceMetricsOverride': { params: () => ({ width: 500, height: 400, deviceScaleFactor: 1, mobile: false }) },
  'Emulation.clearDeviceMetricsOverride': {},
  'Emulation.setDefaultBackgroundColorOverride': {},
  'Emulation.setEmitTouchEventsForMouse': { params: () => ({ enabled: false }) },
  'Emulation.setEmulatedMedia': { params: () => ({ media: '' }) },
  'Emulation.setFocusEmulationEnabled': { params: () => ({ enabled: true }) },
  'Emulation.setScriptExecutionDisabled': { params: () => ({ value: false }) },
  'Emulation.setTouchEmulationEnabled': { params: () => ({ enabled: false }) },
  'Emulation.setUserAgentOverride': { params: () => ({ userAgent: '' }) },
  'Network.enable': {}, 'Network.setCacheDisabled': { params: () => ({ cacheDisabled: false }) },
  'Network.setUserAgentOverride': { params: () => ({ userAgent: '' }) },
  'Network.setCookie': { params: () => ({ name: 'hostile', value: '1', url: 'http://example.org/' }) },
  'Network.setCookies': { params: () => ({ cookies: [{ name: 'hostile2', value: '2', url: 'http://example.org/' }] }) },
  'Network.getCookies': { params: () => ({ urls: ['http://example.org/'] }) },
  'Network.getAllCookies': {},
  'Network.deleteCookies': { params: () => ({ name: 'hostile', url: 'http://example.org/' }) },
  'Network.clearBrowserCookies': {}, 'Network.clearBrowserCache': {},
  'Network.getResponseBody': { params: () => ({ requestId: 'hostile' }) },
  'Storage.setCookies': { params: () => ({ cookies: [{ name: 'hostile3', value: '3', domain: 'example.org', path: '/' }] }) },
  'Storage.getCookies': {}, 'Storage.clearCookies': {},
  'Storage.clearDataForOrigin': { params: () => ({ origin: 'http://example.org', storageTypes: 'all' }) },
  'Log.enable': {}, 'Inspector.enable': {}, 'Performance.enable': {}, 'Audits.enable': {}, 'Fetch.disable': {},
  'Browser.getVersion': {}, 'Browser.setDownloadBehavior': { params: () => ({ behavior: 'default' }) },
  'Page.enable': {}, 'Page.bringToFront': {}, 'Page.getFrameTree': {}, 'Page.getLayoutMetrics': {},
  'Page.setDownloadBehavior': { params: () => ({ behavior: 'default' }) },
  'Page.setLifecycleEventsEnabled': { params: () => ({ enabled: true }) },
  'Page.setInterceptFileChooserDialog': { params: () => ({ enabled: false }) },
  'Page.handleJavaScriptDialog': { params: () => ({ accept: true }) },
  'Page.createIsolatedWorld': { params: () => ({ frameId: 'page1', worldName: 'hostileWorld' }) },
  'Page.addScriptToEvaluateOnNewDocument': { params: () => ({ source: '1' }) },
  'Page.removeScriptToEvaluateOnNewDocument': { params: (c) => ({ identifier: c.script || '0' }) },
  'Page.captureScreenshot': { params: () => ({ clip: { x: 0, y: 0, width: 20, height: 20, scale: 1 } }) },
  'Page.printToPDF': {},
  'IO.read': { params: () => ({ handle: 'hostile' }) }, 'IO.close': { params: () => ({ handle: 'hostile' }) },
  'Input.dispatchMouseEvent': { params: () => ({ type: 'mouseMoved', x: 5, y: 5 }) },
  'Input.dispatchKeyEvent': { params: () => ({ type: 'keyUp', key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16 }) },
  'Input.insertText': { params: () => ({ text: '' }) },
  'Input.dispatchTouchEvent': { params: () => ({ type: 'touchCancel', touchPoints: [] }) },
  'Input.setInterceptDrags': { params: () => ({ enabled: false }) },
  'Input.dispatchDragEvent': { params: () => ({ type: 'dragCancel', x: 5, y: 5, data: { items: [], dragOperationsMask: 1 } }) },
  'Target.getBrowserContexts': {}, 'Target.getTargets': {}, 'Target.getTargetInfo': { params: () => ({ targetId: 'page1' }) },
  'Target.setDiscoverTargets': { params: () => ({ discover: false }) },
  'Target.setAutoAttach': { params: () => ({ autoAttach: false, flatten: true }) },
  'Target.activateTarget': { params: () => ({ targetId: 'page1' }) },
  'Target.attachToTarget': { params: () => ({ targetId: 'page1', flatten: true }) },
  'Target.detachFromTarget': { params: (c) => ({ sessionId: c.attached || 'none' }) },
  'Target.createTarget': { params: () => ({ url: 'about:blank' }) },
  'Target.closeTarget': { params: () => ({ targetId: 'page1' }) },
  'Page.getNavigationHistory': { view: (a) => (a.entries ? a.entries[a.currentIndex].url : a) },
  'Page.navigateToHistoryEntry': { params: (c) => ({ entryId: c.entry }) },
  'Page.reload': {},
  'Page.navigate': { params: () => ({ url: 'about:blank' }) },
};
// What cannot run in the middle of a table: they end the application or its web process.
const NOT_RUN = { 'Browser.close': 'ends the application', 'Page.crash': 'ends the web process' };

main(async () => {
  const app = await startApp(binary);
  try {
    const host = '127.0.0.1';
    const { port } = app;
    const browser = await CDP({ host, port, local: true,
      target: JSON.parse((await get(port, '/json/version')).body).webSocketDebuggerUrl });
    const page = await CDP({ host, port, local: true, target: (await CDP.List({ host, port }))[0] });
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: 'page1', flatten: true });
    const send = (method, params = {}) => browser.send(method, params, sessionId).catch((e) => ({ refused: e.response ? e.response.message : String(e) }));
    const events = [];
    browser.on('event', (m) => { if (m.sessionId === sessionId) events.push(m); });
    await send('Runtime.enable');
    await send('Page.enable');
    await send('Runtime.addBinding', { name: 'hostileBinding' });

    // A fresh document with a counter, then the replacement.
    async function prepare(hostile) {
      const loads = events.length;
      await send('Page.reload');
      await waitFor('the reloaded document', () => events.slice(loads).some((e) => e.method === 'Page.loadEventFired'));
      await send('Runtime.evaluate', { expression: 'window.bumps = 0; window.bump = () => ++window.bumps; window.leaked = []; window.keep = (v) => { try { window.leaked.push(JSON.stringify(v)); } catch (_) { window.leaked.push(String(v)); } }; 1' });
      if (hostile) {
        const set = await send('Runtime.evaluate', { expression: `(() => { ${hostile}; return 1; })()` });
        check(!set.exceptionDetails, `the replacement runs: ${JSON.stringify(set)}`);
      }
    }

    // Every method once; the answers, and what the page saw.
    async function run() {
      const out = {};
      const mark = events.length;
      out.sum = await send('Runtime.evaluate', { expression: '1 + 1', returnByValue: true });
      out.object = await send('Runtime.evaluate', { expression: '({ a: 1, b: [1, "x\\ud800"], c: { d: null }, f() {} })', returnByValue: true });
      out.bumped = await send('Runtime.evaluate', { expression: '(bump(), 1)', returnByValue: true });
      const ref = await send('Runtime.evaluate', { expression: '({ k: 1, n: document.body })' });
      out.ref = ref;
      const id = ref.result && ref.result.objectId;
      out.props = await send('Runtime.getProperties', { objectId: id, ownProperties: true });
      out.call = await send('Runtime.callFunctionOn', { objectId: id, functionDeclaration: 'function (x, y) { return [this.k, x, y.k]; }',
        arguments: [{ value: 5 }, { objectId: id }], returnByValue: true });
      out.awaited = await send('Runtime.evaluate', { expression: '(async () => 42)()', awaitPromise: true, returnByValue: true });
      out.awaitedCall = await send('Runtime.callFunctionOn', { objectId: id, functionDeclaration: 'async function () { return this.k + 1; }',
        awaitPromise: true, returnByValue: true });
      out.thrown = await send('Runtime.evaluate', { expression: '(bump(), undefinedThing)' });
      out.stale = await send('Runtime.getProperties', { objectId: id.replace(/\.\d+$/, '.999999') });
      const doc = await send('DOM.getDocument');
      out.doc = doc;
      out.query = await send('DOM.querySelector', { nodeId: doc.root && doc.root.nodeId, selector: 'body' });
      out.describe = await send('DOM.describeNode', { objectId: id && (await send('Runtime.callFunctionOn', { objectId: id, functionDeclaration: 'function () { return this.n; }' })).result.objectId });
      out.released = await send('Runtime.releaseObject', { objectId: id });
      await send('Runtime.evaluate', { expression: 'console.log("line", { a: 1 }), hostileBinding("payload"), 1' });
      await waitFor('the console call and the binding', () =>
        events.slice(mark).some((e) => e.method === 'Runtime.consoleAPICalled') &&
        events.slice(mark).some((e) => e.method === 'Runtime.bindingCalled'));
      out.console = events.slice(mark).filter((e) => e.method === 'Runtime.consoleAPICalled').map((e) => e.params);
      out.binding = events.slice(mark).filter((e) => e.method === 'Runtime.bindingCalled').map((e) => e.params);
      // The page socket.
      out.socketSum = await page.send('Runtime.evaluate', { expression: '1 + 1', returnByValue: true });
      out.socketText = await page.send('Runtime.evaluate', { expression: '"text"', returnByValue: true });
      out.socketThrown = await page.send('Runtime.evaluate', { expression: '(bump(), undefinedThing)' });
      out.socketAwaited = await page.send('Runtime.evaluate', { expression: 'Promise.resolve(7)', awaitPromise: true, returnByValue: true });
      out.socketObject = await page.send('Runtime.evaluate', { expression: '({ a: 1 })' });
      out.socketProgram = await page.send('Runtime.evaluate', { expression: 'let socketDeclared = 1; bump(); socketDeclared + 1', returnByValue: true });
      out.socketAwaitedProgram = await page.send('Runtime.evaluate', { expression: 'const socketWaited = 8; Promise.resolve(socketWaited)',
        awaitPromise: true, returnByValue: true });
      out.socketDeclared = await page.send('Runtime.evaluate', { expression: '[socketDeclared, socketWaited]', returnByValue: true });
      // The page socket's evaluator, like the session runtime, is no name the page can list.
      out.globals = await send('Runtime.evaluate', { returnByValue: true,
        expression: 'Object.getOwnPropertyNames(window).filter((n) => /^__quorvane/i.test(n))' });
      out.bumps = await send('Runtime.evaluate', { expression: 'window.bumps', returnByValue: true });
      // The rest of the protocol, the navigations last.
      const c = { root: doc.root && doc.root.nodeId, bodyNode: out.query.nodeId, answers: {},
        body: (await send('Runtime.evaluate', { expression: 'document.body' })).result.objectId };
      const navigations = ['Page.getNavigationHistory', 'Page.navigateToHistoryEntry', 'Page.reload', 'Page.navigate'];
      const runMethods = async (names) => {
        for (const name of names) {
          const entry = METHODS[name];
          const params = entry.params ? entry.params(c) : {};
          const answer = c.answers[name] = await send(name, params);
          if (name === 'Page.addScriptToEvaluateOnNewDocument') c.script = answer.identifier;
          if (name === 'Target.attachToTarget') c.attached = answer.sessionId;
          if (name === 'Page.getNavigationHistory' && answer.entries) c.entry = answer.entries[answer.currentIndex].id;
          out[name] = entry.view ? entry.view(answer) : answer;
          if (socketMethods.has(name)) {
            // A session the socket attached is the one it detaches.
            const own = name === 'Target.detachFromTarget' ? { sessionId: c.socketAttached || 'none' } : params;
            const onSocket = await page.send(name, own).catch((e) => ({ refused: e.response ? e.response.message : String(e) }));
            if (name === 'Target.attachToTarget') c.socketAttached = onSocket.sessionId;
            out[`${name} (page socket)`] = entry.view ? entry.view(onSocket) : onSocket;
          }
        }
      };
      await runMethods(Object.keys(METHODS).filter((name) => !navigations.includes(name)));
      const leaked = (await send('Runtime.evaluate', { expression: 'window.leaked.join("\\n")', returnByValue: true })).result;
      await runMethods(navigations);
      return { answers: normal(out), leaked: leaked ? String(leaked.value) : '' };
    }

    // Every method the server lists is in the table.
    const listed = JSON.parse((await get(port, '/json/protocol')).body).domains
      .flatMap((d) => d.commands.map((cmd) => ({ name: `${d.domain}.${cmd.name}`, sessionOnly: /^Only inside a flat session/.test(cmd.description || '') })));
    const socketMethods = new Set(listed.filter((m) => !m.sessionOnly).map((m) => m.name));
    const above = ['Runtime.evaluate', 'Runtime.callFunctionOn', 'Runtime.getProperties', 'Runtime.releaseObject'];
    same(listed.map((m) => m.name).filter((name) => !(name in METHODS) && !(name in NOT_RUN) && !above.includes(name)), [],
      'every method of the server is in the hostile-page table (tests/e2e/automation/hostile-page.test.js, METHODS)');

    await prepare('');
    const clean = await run();
    same(clean.answers.bumps.result.value, 4, 'each bump ran once on the clean page');
    same(clean.answers.socketDeclared.result.value, [1, 8], 'the page socket\'s declarations stay');
    same(clean.answers.awaited.result.value, 42, 'the clean page awaits');
    same(clean.answers.globals.result.value, [], 'the page lists none of the automation\'s names');
    for (const [name, hostile] of Object.entries(HOSTILE)) {
      await prepare(hostile);
      const got = await run();
      const differ = Object.keys(clean.answers).filter((k) => JSON.stringify(got.answers[k]) !== JSON.stringify(clean.answers[k]));
      same(differ.map((k) => [k, got.answers[k]]), [], `the answers under ${name}`);
      check(!/[0-9A-F]{32}|__quorvane/.test(got.leaked), `${name} learns neither the secret nor the runtime's name: ${got.leaked.slice(0, 400)}`);
    }
    await browser.close();
    await page.close();
  } finally {
    await stopApp(app);
  }
});

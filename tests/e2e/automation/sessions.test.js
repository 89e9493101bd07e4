'use strict';
// chrome-remote-interface in its default mode (it reads /json/protocol first) drives the page
// socket as before, then the browser endpoint: target discovery, a flat session, remote objects
// kept per world and released on navigation, the session DOM methods, clipped PNG and JPEG
// screenshots, console calls of every type, and the clear refusals.
const CDP = require('chrome-remote-interface');
const { startApp, stopApp, get, waitFor, check, same, main } = require('./common');

const [binary] = process.argv.slice(2);
const FIXTURE = 'quorvane-app://app/automation-fixture.html';

async function refused(promise) {
  try {
    await promise;
  } catch (error) {
    return error.response ? error.response.message : String(error);
  }
  throw new Error('check failed: the command was not refused');
}

main(async () => {
  const app = await startApp(binary);
  try {
    const host = '127.0.0.1';
    const { port } = app;

    // The descriptor names what is implemented, from the method tables.
    const descriptor = JSON.parse((await get(port, '/json/protocol')).body);
    same(descriptor.version, { major: '1', minor: '3' }, 'the descriptor version');
    const domains = Object.fromEntries(descriptor.domains.map((d) => [d.domain, d]));
    const commands = (d) => domains[d].commands.map((c) => c.name);
    for (const name of ['getBrowserContexts', 'getTargets', 'getTargetInfo', 'setDiscoverTargets', 'setAutoAttach',
      'attachToTarget', 'detachFromTarget', 'activateTarget', 'createTarget', 'closeTarget'])
      check(commands('Target').includes(name), `Target.${name} is listed`);
    for (const name of ['evaluate', 'callFunctionOn', 'getProperties', 'releaseObject', 'releaseObjectGroup'])
      check(commands('Runtime').includes(name), `Runtime.${name} is listed`);
    check(!commands('Runtime').includes('disable'), 'Runtime.disable is not listed');
    const performance = domains.Performance.commands.find((c) => c.name === 'enable');
    check(/no effect/.test(performance.description), 'Performance.enable is listed as having no effect');
    check(domains.Runtime.events.some((e) => e.name === 'consoleAPICalled'), 'consoleAPICalled is listed');
    same(JSON.parse((await get(port, '/json/list')).body)[0].id, 'page1', '/json/list keeps its answer');

    // Default mode: the client takes the first target and builds its API from the descriptor.
    const page = await CDP({ host, port });
    same(typeof page.Target.attachToTarget, 'function', 'the API is built from the descriptor');
    same(await page.Runtime.evaluate({ expression: '({a: 1})' }),
      { result: { type: 'object', description: 'Object', objectId: 'obj' } }, 'the page socket keeps "obj"');
    const version = await page.Browser.getVersion();
    same([version.product, version.protocolVersion], ['QuorvaneShell/WebKit', '1.3'], 'the version members');
    check(/AppleWebKit/.test(version.userAgent), `the web view's user agent: ${version.userAgent}`);
    check(/^\d+\.\d+\.\d+$/.test(version.jsVersion) && version.revision, 'jsVersion and revision');

    // The browser endpoint: discovery and a flat session.
    const browser = await CDP({ host, port, local: true,
      target: JSON.parse((await get(port, '/json/version')).body).webSocketDebuggerUrl });
    const events = [];
    browser.on('event', (message) => events.push(message));
    same(await browser.send('Target.getBrowserContexts'), { browserContextIds: [] }, 'the default context only');
    await browser.send('Target.setDiscoverTargets', { discover: true });
    const created = await waitFor('targetCreated', () => events.find((e) => e.method === 'Target.targetCreated'));
    same([created.params.targetInfo.targetId, created.params.targetInfo.type], ['page1', 'page'], 'the page target');
    check(/^No target/.test(await refused(browser.send('Target.attachToTarget', { targetId: 'page2', flatten: true }))),
      'an unknown target is refused');
    check(/flat/.test(await refused(browser.send('Target.attachToTarget', { targetId: 'page1' }))),
      'a nested session is refused');
    check(/one page/.test(await refused(browser.send('Target.createTarget', { url: 'about:blank' }))),
      'createTarget says why it cannot');
    check(/one page/.test(await refused(browser.send('Target.closeTarget', { targetId: 'page1' }))),
      'closeTarget says why it cannot');

    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: 'page1', flatten: true });
    const attached = events.find((e) => e.method === 'Target.attachedToTarget');
    same(attached.params.sessionId, sessionId, 'attachedToTarget names the session');
    same(attached.params.targetInfo.attached, true, 'the target is attached');
    const s = (method, params = {}) => browser.send(method, params, sessionId);
    same((await s('Target.getTargetInfo')).targetInfo.targetId, 'page1', 'getTargetInfo in the session');
    await s('Page.enable');
    await s('Runtime.enable');
    await s('Page.setLifecycleEventsEnabled', { enabled: true });
    await s('Network.enable');
    const mainContext = await waitFor('the main context', () => events.find((e) =>
      e.method === 'Runtime.executionContextCreated' && e.sessionId === sessionId && e.params.context.auxData.isDefault));

    events.length = 0;
    const { loaderId } = await s('Page.navigate', { url: FIXTURE });
    check(typeof loaderId === 'string' && loaderId.length > 0, 'navigate answers a loader id');
    const lifecycle = await waitFor('the load lifecycle', () => {
      const names = events.filter((e) => e.method === 'Page.lifecycleEvent' && e.params.loaderId === loaderId)
        .map((e) => e.params.name);
      return names.includes('load') ? names : null;
    });
    same(lifecycle, ['init', 'DOMContentLoaded', 'load'], 'the lifecycle events carry the navigation loader id');
    const navigated = events.find((e) => e.method === 'Page.frameNavigated');
    same([navigated.params.frame.url, navigated.params.frame.loaderId], [FIXTURE, loaderId], 'frameNavigated');
    check(events.some((e) => e.method === 'Runtime.executionContextDestroyed' &&
      e.params.executionContextId === mainContext.params.context.id), 'the old context is destroyed');
    const context = events.find((e) => e.method === 'Runtime.executionContextCreated').params.context;
    // The app scheme's requests: the document under the navigation's loader id, answered 200.
    const sent = events.filter((e) => e.method === 'Network.requestWillBeSent');
    const documentRequest = sent.find((e) => e.params.request.url === FIXTURE);
    same([documentRequest.params.requestId, documentRequest.params.type], [loaderId, 'Document'], 'the document request');
    const answered = await waitFor('the document response', () => events.find((e) =>
      e.method === 'Network.responseReceived' && e.params.requestId === loaderId));
    same([answered.params.response.status, answered.params.response.mimeType], [200, 'text/html'], 'the response');
    check(events.some((e) => e.method === 'Network.loadingFinished' && e.params.requestId === loaderId), 'finished');
    same((await s('Page.getFrameTree')).frameTree.frame.loaderId, loaderId, 'the frame tree has the loader id');
    check(events.every((e) => e.sessionId === sessionId || e.method.startsWith('Target.')),
      'session events carry the session id');

    // Remote objects: real ids, one object each, in the session only.
    const first = (await s('Runtime.evaluate', { expression: 'document.getElementById("count")' })).result;
    same([first.subtype, first.className, first.description], ['node', 'HTMLButtonElement', 'button#count'],
      'an element by reference');
    const second = (await s('Runtime.evaluate', { expression: '({n: 2, nested: {deep: true}})' })).result;
    check(first.objectId !== second.objectId && first.objectId !== 'obj', 'each object has its own id');
    const read = await s('Runtime.callFunctionOn', { functionDeclaration: 'function (o) { return this.id + ":" + o.n; }',
      objectId: first.objectId, arguments: [{ objectId: second.objectId }], returnByValue: true });
    same(read.result, { type: 'string', value: 'count:2' }, 'callFunctionOn with this and an object argument');
    const props = await s('Runtime.getProperties', { objectId: second.objectId, ownProperties: true });
    same(props.result.map((p) => [p.name, p.value.type]), [['n', 'number'], ['nested', 'object']], 'getProperties');
    const bigint = await s('Runtime.callFunctionOn', { functionDeclaration: '(a, b) => typeof a + typeof b',
      executionContextId: context.id, arguments: [{ unserializableValue: '5n' }, { unserializableValue: 'NaN' }],
      returnByValue: true });
    same(bigint.result.value, 'bigintnumber', 'unserializable arguments');
    same((await s('Runtime.evaluate', { expression: '-0' })).result.unserializableValue, '-0', 'negative zero');
    const thrown = await s('Runtime.evaluate', { expression: 'throw new TypeError("bad")' });
    check(thrown.exceptionDetails && thrown.exceptionDetails.exception.subtype === 'error', 'a throw is an exception');
    await s('Runtime.releaseObject', { objectId: second.objectId });
    check(/Could not find object/.test(await refused(s('Runtime.getProperties', { objectId: second.objectId }))),
      'a released object is gone');
    // The page cannot list the table: its world holds it under a name it cannot see.
    const visible = await page.Runtime.evaluate({ returnByValue: true,
      expression: 'Object.keys(window).filter((k) => k.startsWith("__quorvane")).length' });
    same(visible.result.value, 0, 'the table is not enumerable from the page');

    // Isolated worlds share the document, not the page's objects.
    const { executionContextId: isolated } = await s('Page.createIsolatedWorld', { frameId: 'page1', worldName: 'e2e' });
    await s('Runtime.evaluate', { expression: 'window.pageOnly = 1' });
    same((await s('Runtime.evaluate', { expression: 'typeof window.pageOnly + document.title', contextId: isolated,
      returnByValue: true })).result.value, 'undefinedAutomation fixture', 'the isolated world sees the DOM only');
    check(/same JavaScript world/.test(await refused(s('Runtime.callFunctionOn', { functionDeclaration: '(x) => x',
      executionContextId: isolated, arguments: [{ objectId: first.objectId }] }))), 'objects stay in their world');

    // DOM methods on remote objects, across worlds.
    const described = (await s('DOM.describeNode', { objectId: first.objectId })).node;
    same([described.nodeName, described.attributes.slice(0, 2)], ['BUTTON', ['id', 'count']], 'describeNode');
    const resolved = (await s('DOM.resolveNode', { backendNodeId: described.backendNodeId,
      executionContextId: isolated })).object;
    same((await s('Runtime.callFunctionOn', { functionDeclaration: 'function () { return this.textContent; }',
      objectId: resolved.objectId, returnByValue: true })).result.value, 'clicked 0', 'resolveNode in another world');
    const box = (await s('DOM.getBoxModel', { objectId: first.objectId })).model;
    const quads = (await s('DOM.getContentQuads', { backendNodeId: described.backendNodeId })).quads;
    check(box.width > 0 && box.height > 0 && quads.length === 1 && quads[0].length === 8, 'box model and quads');
    same(await s('DOM.scrollIntoViewIfNeeded', { objectId: first.objectId }), {}, 'scrollIntoViewIfNeeded');
    const root = (await s('DOM.getDocument')).root;
    const found = await s('DOM.querySelectorAll', { nodeId: root.nodeId, selector: 'button, input' });
    same(found.nodeIds.length, 2, 'querySelectorAll');
    same((await s('DOM.querySelector', { nodeId: root.nodeId, selector: '#count' })).nodeId, described.backendNodeId,
      'querySelector finds the same node');
    same((await s('DOM.querySelector', { nodeId: root.nodeId, selector: '#none' })).nodeId, 0, 'no match is 0');

    // Screenshots: the whole view, a clip, JPEG with a quality.
    const metrics = await s('Page.getLayoutMetrics');
    const { clientWidth, clientHeight } = metrics.cssLayoutViewport;
    const png = Buffer.from((await s('Page.captureScreenshot')).data, 'base64');
    same([png.subarray(1, 4).toString(), png.readUInt32BE(16), png.readUInt32BE(20)], ['PNG', clientWidth, clientHeight],
      'a PNG of the view');
    const clip = Buffer.from((await s('Page.captureScreenshot', { clip: { x: box.border[0], y: box.border[1],
      width: 50, height: 20, scale: 2 } })).data, 'base64');
    same([clip.readUInt32BE(16), clip.readUInt32BE(20)], [100, 40], 'a clip scaled by two');
    const jpegSize = async (quality) => {
      const jpeg = Buffer.from((await s('Page.captureScreenshot', { format: 'jpeg', quality })).data, 'base64');
      same([jpeg[0], jpeg[1]], [0xff, 0xd8], 'a JPEG');
      return jpeg.length;
    };
    check((await jpegSize(10)) < (await jpegSize(95)), 'the quality is honoured');
    check(/gif/.test(await refused(s('Page.captureScreenshot', { format: 'gif' }))), 'an unknown format is refused');

    // Console calls of every type, with their arguments as remote objects.
    events.length = 0;
    await s('Runtime.evaluate', { expression: 'console.warn("w", 1); console.error(new Error("e")); ' +
      'console.debug({k: 1}); console.table([1]); console.count("c"); console.assert(false, "x"); console.log("l")' });
    const calls = await waitFor('the console calls', () => {
      const list = events.filter((e) => e.method === 'Runtime.consoleAPICalled');
      return list.length >= 7 ? list : null;
    });
    same(calls.map((c) => c.params.type), ['warning', 'error', 'debug', 'table', 'count', 'assert', 'log'],
      'every console type');
    same(calls[0].params.args.map((a) => a.value), ['w', 1], 'plain arguments by value');
    same(calls[1].params.args[0].subtype, 'error', 'an error argument');
    same(calls[4].params.args[0].value, 'c: 1', 'count');
    same(calls[0].params.executionContextId, context.id, 'the page world context');
    check(calls.every((c) => c.sessionId === sessionId), 'console events go to the session');

    // A navigation releases every object of the old document.
    events.length = 0;
    const again = await s('Page.navigate', { url: FIXTURE });
    await waitFor('the second load', () => events.find((e) => e.method === 'Page.lifecycleEvent' &&
      e.params.loaderId === again.loaderId && e.params.name === 'load'));
    check(/Could not find object|Cannot find context/.test(await refused(s('Runtime.callFunctionOn', {
      functionDeclaration: 'function () { return 1; }', objectId: first.objectId }))), 'old objects are released');
    check(/No node/.test(await refused(s('DOM.resolveNode', { backendNodeId: described.backendNodeId }))),
      'old nodes are gone');
    check(events.some((e) => e.method === 'Runtime.executionContextCreated' && e.params.context.name === 'e2e'),
      'the isolated world comes back in the new document');

    // Leaving the session.
    await browser.send('Target.detachFromTarget', { sessionId });
    check(events.some((e) => e.method === 'Target.detachedFromTarget' && e.params.sessionId === sessionId),
      'detachedFromTarget');
    check(/Session with given id not found/.test(await refused(s('Runtime.evaluate', { expression: '1' }))),
      'a detached session answers no more');
    same((await page.Runtime.evaluate({ expression: '1+2' })).result, { type: 'number', value: 3 },
      'the page socket goes on');
    await browser.close();
    await page.close();
  } finally {
    await stopApp(app);
  }
});

'use strict';
// Input, emulation, screenshots and the DOM methods, driven by a standard client on the demo
// page served on loopback: native clicks, drags, moves and keys reach the page as trusted events
// with the right coordinates, buttons and modifiers; the wheel arrives as the page script
// dispatches it; the view resizes, screenshots are PNGs of the viewport, and a file input is filled.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startApp, stopApp, serveFolder, connect, waitFor, check, same, main } = require('./common');

const [binary, demoPage] = process.argv.slice(2);

// A panel over the demo page whose elements log what reaches them.
const FIXTURE = `(() => {
  const panel = document.createElement('div');
  panel.id = 'e2e-panel';
  panel.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px;background:#eee;z-index:100000';
  panel.innerHTML = '<button id="b" style="position:absolute;left:20px;top:20px;width:100px;height:40px">Press</button>' +
    '<input id="t" style="position:absolute;left:20px;top:80px;width:200px;height:24px">' +
    '<input id="f" type="file" style="position:absolute;left:20px;top:120px">' +
    '<textarea id="area" style="position:absolute;left:20px;top:170px;width:200px;height:60px"></textarea>' +
    '<div id="outer" style="position:absolute;left:250px;top:20px;width:120px;height:120px;background:#ccc">' +
    '<div id="inner" style="position:absolute;left:30px;top:30px;width:40px;height:40px;background:#999"></div></div>';
  document.body.appendChild(panel);
  window.__log = [];
  const log = (e) => window.__log.push({ type: e.type, id: e.currentTarget.id || 'document', x: e.clientX, y: e.clientY,
    button: e.button, buttons: e.buttons, detail: e.detail, key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey,
    alt: e.altKey, meta: e.metaKey, trusted: e.isTrusted, deltaY: e.deltaY });
  const b = document.getElementById('b');
  for (const t of ['mousedown', 'mouseup', 'click', 'dblclick', 'contextmenu']) b.addEventListener(t, log);
  b.addEventListener('contextmenu', (e) => e.preventDefault());
  panel.addEventListener('mousemove', (e) => { if (e.buttons) log(e); });
  const t = document.getElementById('t');
  for (const k of ['keydown', 'keyup']) t.addEventListener(k, log);
  document.addEventListener('keydown', (e) => { if (e.target === document.body || e.target === b) log(e); });
  for (const id of ['outer', 'inner']) {
    const el = document.getElementById(id);
    for (const k of ['mouseover', 'mouseout', 'mouseenter', 'mouseleave', 'pointerenter', 'pointerleave', 'wheel'])
      el.addEventListener(k, log);
  }
  const f = document.getElementById('f');
  for (const k of ['change', 'input']) f.addEventListener(k, log);
  return true;
})()`;

function pngSize(base64) {
  const bytes = Buffer.from(base64, 'base64');
  same([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'the PNG signature');
  same(bytes.subarray(12, 16).toString(), 'IHDR', 'the PNG header chunk');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

main(async () => {
  const site = await serveFolder(path.resolve(demoPage));
  const url = `http://127.0.0.1:${site.port}/quorvane3d.html`;
  const app = await startApp(binary, url);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-e2e-input-'));
  try {
    const { client, value } = await connect(app);
    await waitFor('the demo page', async () => (await value('location.href + " " + document.readyState')) ===
      `${url} complete`);
    same(await value(FIXTURE), true, 'the fixture is in place');
    const log = () => value('window.__log.splice(0)');
    const mouse = (type, x, y, extra = {}) => client.send('Input.dispatchMouseEvent', { type, x, y, ...extra });
    const key = (type, extra) => client.send('Input.dispatchKeyEvent', { type, ...extra });

    // A click on the button: trusted events at the given point with the left button.
    await log();
    same(await mouse('mousePressed', 70, 40, { button: 'left', clickCount: 1 }), {}, 'a press is answered with {}');
    await mouse('mouseReleased', 70, 40, { button: 'left', clickCount: 1 });
    const click = await log();
    same(click.map((e) => e.type), ['mousedown', 'mouseup', 'click'], 'a click on the button');
    for (const e of click) {
      same([e.id, e.x, e.y, e.button, e.trusted], ['b', 70, 40, 0, true], `the ${e.type} as the page sees it`);
    }
    same([click[0].buttons, click[1].buttons, click[2].detail], [1, 0, 1], 'the buttons held and the click count');

    // A double click, a right click with Shift, and a drag with the button held.
    await mouse('mousePressed', 60, 30, { button: 'left', clickCount: 1 });
    await mouse('mouseReleased', 60, 30, { button: 'left', clickCount: 1 });
    await mouse('mousePressed', 60, 30, { button: 'left', clickCount: 2 });
    await mouse('mouseReleased', 60, 30, { button: 'left', clickCount: 2 });
    const twice = await log();
    same(twice.map((e) => `${e.type}:${e.detail}`),
      ['mousedown:1', 'mouseup:1', 'click:1', 'mousedown:2', 'mouseup:2', 'click:2', 'dblclick:2'], 'a double click');
    await mouse('mousePressed', 80, 50, { button: 'right', modifiers: 8 });
    await mouse('mouseReleased', 80, 50, { button: 'right', modifiers: 8 });
    const right = (await log()).filter((e) => e.type === 'mousedown' || e.type === 'mouseup');
    same(right.map((e) => [e.type, e.button, e.buttons, e.shift]),
      [['mousedown', 2, 2, true], ['mouseup', 2, 0, true]], 'a right click with Shift');
    // A single click right after a double click is a click of its own.
    await mouse('mousePressed', 80, 50, { button: 'left', clickCount: 1 });
    await mouse('mouseReleased', 80, 50, { button: 'left', clickCount: 1 });
    same((await log()).map((e) => `${e.type}:${e.detail}`), ['mousedown:1', 'mouseup:1', 'click:1'],
      'the click count the client gives is the one the page sees');
    await mouse('mousePressed', 30, 250);
    await mouse('mouseMoved', 60, 260);
    await mouse('mouseMoved', 90, 270);
    await mouse('mouseReleased', 90, 270);
    const drag = (await log()).filter((e) => e.type === 'mousemove');
    same(drag.map((e) => [e.x, e.y, e.buttons, e.trusted]), [[60, 260, 1, true], [90, 270, 1, true]],
      'a drag is native moves with the left button held');

    // Hovering: out/over on the pair, leave/enter only for what changed; the wheel.
    await mouse('mouseMoved', 260, 30);
    await log();
    await mouse('mouseMoved', 300, 70);
    same((await log()).map((e) => `${e.type}@${e.id}`),
      ['mouseout@outer', 'mouseover@inner', 'mouseover@outer', 'pointerenter@inner', 'mouseenter@inner'],
      'moving onto the child: out and over bubble, enter only for the child');
    await mouse('mouseMoved', 301, 71);
    same(await log(), [], 'moving within the same element only moves');
    await mouse('mouseMoved', 260, 130);
    same((await log()).map((e) => `${e.type}@${e.id}`),
      ['mouseout@inner', 'mouseout@outer', 'pointerleave@inner', 'mouseleave@inner', 'mouseover@outer'],
      'moving back out of the child');
    await mouse('mouseWheel', 300, 70, { deltaX: 0, deltaY: 100 });
    same((await log()).map((e) => [e.type, e.id, e.deltaY]), [['wheel', 'inner', 100], ['wheel', 'outer', 100]],
      'the wheel reaches the element under the point');

    // A right click where the page leaves the context menu to the engine: the page gets the
    // whole click, no menu takes the pointer, and the next left click works.
    await value(`(() => { const o = document.getElementById('outer');
      const note = (e) => window.__log.push({ type: e.type, id: 'outer', button: e.button });
      for (const t of ['mousedown', 'mouseup', 'contextmenu', 'auxclick', 'click']) o.addEventListener(t, note);
      return true; })()`);
    await log();
    await mouse('mousePressed', 262, 32, { button: 'right' });
    await mouse('mouseReleased', 262, 32, { button: 'right' });
    await mouse('mousePressed', 262, 32, { button: 'left' });
    await mouse('mouseReleased', 262, 32, { button: 'left' });
    const clicks = ['mousedown', 'mouseup', 'contextmenu', 'auxclick', 'click'];
    same((await log()).filter((e) => e.id === 'outer' && clicks.includes(e.type)).map((e) => `${e.type}:${e.button}`),
      ['mousedown:2', 'contextmenu:2', 'mouseup:2', 'auxclick:2', 'mousedown:0', 'mouseup:0', 'click:0'],
      'a right click, then a left click that works');

    // Typing into the focused input, keys with Ctrl and Shift, Backspace, and inserted text.
    await mouse('mousePressed', 100, 92);
    await mouse('mouseReleased', 100, 92);
    same(await value('document.activeElement.id'), 't', 'a click focuses the input');
    await log();
    for (const ch of 'Hi 5!') {
      const shifted = ch === 'H' || ch === '!';
      const code = /[a-z]/i.test(ch) ? `Key${ch.toUpperCase()}` : ch === ' ' ? 'Space' : ch === '!' ? 'Digit1' : `Digit${ch}`;
      const extra = { key: ch, code, text: ch, modifiers: shifted ? 8 : 0 };
      await key('keyDown', extra);
      await key('keyUp', extra);
    }
    same(await value('document.getElementById("t").value'), 'Hi 5!', 'the typed text is in the input');
    const typed = (await log()).filter((e) => e.type === 'keydown');
    same(typed.map((e) => [e.key, e.code, e.shift, e.trusted]),
      [['H', 'KeyH', true, true], ['i', 'KeyI', false, true], [' ', 'Space', false, true], ['5', 'Digit5', false, true],
        ['!', 'Digit1', true, true]], 'each key as the page sees it');
    for (const name of ['ArrowLeft', 'Delete']) {
      await key('keyDown', { key: name, code: name });
      await key('keyUp', { key: name, code: name });
    }
    same(await value('document.getElementById("t").value'), 'Hi 5', 'the arrow moves back and Delete deletes');
    // Backspace is also Edit > Delete's key, but the page hears it first and its field takes it.
    await key('keyDown', { key: 'Backspace', code: 'Backspace' });
    await key('keyUp', { key: 'Backspace', code: 'Backspace' });
    await waitFor('Backspace in the field', async () => (await value('document.getElementById("t").value')) === 'Hi ');
    await log();
    await key('keyDown', { key: 'k', code: 'KeyK', modifiers: 2 });
    await key('keyUp', { key: 'k', code: 'KeyK', modifiers: 2 });
    await key('keyDown', { key: 'Shift', code: 'ShiftLeft', modifiers: 8 });
    await key('keyUp', { key: 'Shift', code: 'ShiftLeft' });
    const chords = await log();
    same(chords.map((e) => [e.type, e.key, e.code, e.ctrl, e.shift]),
      [['keydown', 'k', 'KeyK', true, false], ['keyup', 'k', 'KeyK', true, false],
        ['keydown', 'Shift', 'ShiftLeft', false, true], ['keyup', 'Shift', 'ShiftLeft', false, false]],
      'a key with Ctrl and the Shift key itself');
    same(await value('document.getElementById("t").value'), 'Hi ', 'a key with Ctrl types nothing');
    same(await client.send('Input.insertText', { text: '!' }), {}, 'insertText is answered');
    same(await value('document.getElementById("t").value'), 'Hi !', 'insertText inserts at the caret');
    await value('document.getElementById("area").focus()');
    const inserted = ' "quoted"\n\'é\' \\ </script>';
    await client.send('Input.insertText', { text: inserted });
    same(await value('document.getElementById("area").value'), inserted, 'quotes and line breaks are inserted unchanged');

    // Screenshots are PNGs of the viewport; the metrics override resizes the view.
    const viewport = await value('[innerWidth, innerHeight]');
    same(pngSize((await client.send('Page.captureScreenshot', { format: 'png' })).data),
      { width: viewport[0], height: viewport[1] }, 'a screenshot is the viewport');
    same(await client.send('Emulation.setDeviceMetricsOverride', { width: 800, height: 600, deviceScaleFactor: 1,
      mobile: false }), {}, 'setDeviceMetricsOverride is answered');
    same(await value('[innerWidth, innerHeight]'), [800, 600], 'the view has the size asked for');
    same(pngSize((await client.send('Page.captureScreenshot')).data), { width: 800, height: 600 },
      'a screenshot after the resize');
    await mouse('mousePressed', 70, 40);
    await mouse('mouseReleased', 70, 40);
    same((await log()).filter((e) => e.type === 'click').map((e) => [e.x, e.y]), [[70, 40]],
      'clicks land where they did after the resize');
    same(await client.send('Emulation.clearDeviceMetricsOverride'), {}, 'clearDeviceMetricsOverride is answered');
    same(await value('[innerWidth, innerHeight]'), [800, 600], 'clearing keeps the size');

    // A file input gets its file through the DOM methods.
    const file = path.join(folder, 'model part.bin');
    const content = Buffer.from([0, 1, 2, 250, 251, 252, 10, 13, 0x51]);
    fs.writeFileSync(file, content);
    const { root } = await client.send('DOM.getDocument');
    same(root, { nodeId: 1, backendNodeId: 1, nodeName: '#document' }, 'the document node');
    const { nodeId } = await client.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#f' });
    same(nodeId, 2, 'the first selector is node 2');
    same(await client.send('DOM.setFileInputFiles', { nodeId, files: [file] }), {}, 'setFileInputFiles is answered');
    same(await value(`(async () => { const f = document.getElementById('f').files[0];
      return [document.getElementById('f').files.length, f.name, f.size, Array.from(new Uint8Array(await f.arrayBuffer()))]; })()`),
    [1, 'model part.bin', content.length, [...content]], 'the input holds the file');
    same((await log()).map((e) => `${e.type}@${e.id}`), ['input@f', 'change@f'], 'input then change, as a choice in a file panel gives');
    let refused = null;
    await client.send('DOM.setFileInputFiles', { nodeId: 9, files: [file] }).catch((e) => (refused = e.response));
    same(refused, { code: -32601, message: 'no node' }, 'an unknown node is refused');

    await client.close();
  } finally {
    site.close();
    fs.rmSync(folder, { recursive: true, force: true });
    await stopApp(app);
  }
});

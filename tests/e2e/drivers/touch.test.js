'use strict';
// Puppeteer's touch screen reaches the page as touches: each finger's start, moves and end come
// with the touches still down, a tap gives a click after its touchend, and so does the mouse of
// a client that has it emit touches; and a viewport with touch tells the page of a touch screen
// (the ontouch* handler properties in the page and its frames, navigator.maxTouchPoints) until a
// viewport without touch takes it back. A display without a seat takes no touches (the engine
// makes no click of a tap there) and says so.
const { same, main, waitFor } = require('../automation/common');
const { withPage } = require('./page');

const [binary] = process.argv.slice(2);

const PAGE = `<body style="margin:0"><div style="width:400px;height:300px"></div><script>
  window.seen = [];
  const at = (list) => [...list].map((t) => t.identifier + '@' + t.clientX + ',' + t.clientY).join(' ');
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel', 'click'])
    document.addEventListener(type, (e) => seen.push(type + (e.touches ? ' ' + at(e.changedTouches) + ' / ' + at(e.touches)
      : ' ' + e.clientX + ',' + e.clientY)));
</script></body>`;

const touchSeen = () => ['ontouchstart' in window, 'ontouchend' in document, 'ontouchmove' in document.body,
  navigator.maxTouchPoints];

main(() => withPage(binary, async (page) => {
  await page.setContent(PAGE);
  const client = await page.createCDPSession();
  const refused = async (method, params) => client.send(method, params).then(() => 'answered', (e) => e.message);
  if (process.env.WESTON_SEATLESS) {
    same(await refused('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 1, y: 1 }] }),
      'Protocol error (Input.dispatchTouchEvent): Touch input is not available: the view is not shown on a display with a seat',
      'a display without a seat takes no touches, and says so');
    return;
  }
  const seen = (n) => waitFor(`${n} events`, () => page.evaluate((n) => seen.length >= n && seen.splice(0), n));

  const first = await page.touchscreen.touchStart(50, 60);
  const second = await page.touchscreen.touchStart(100, 120);
  await second.move(150, 160);
  await second.end();
  await first.end();
  same(await seen(5), ['touchstart 1@50,60 / 1@50,60', 'touchstart 2@100,120 / 1@50,60 2@100,120',
    'touchmove 2@150,160 / 1@50,60 2@150,160', 'touchend 2@150,160 / 1@50,60', 'touchend 1@50,60 / '],
    "two fingers, named by the client's ids: each start, move and end with the touches still down");

  await page.touchscreen.tap(30, 40);
  same((await seen(3)).slice(0, 3), ['touchstart 3@30,40 / 3@30,40', 'touchend 3@30,40 / ', 'click 30,40'],
    'a tap gives its touches, then a click');

  await client.send('Emulation.setEmitTouchEventsForMouse', { enabled: true });
  await page.mouse.click(60, 70);
  same((await seen(3)).slice(0, 3).map((e) => e.replace(/\d+@/g, '')), ['touchstart 60,70 / 60,70', 'touchend 60,70 / ', 'click 60,70'],
    'a client that has the mouse emit touches clicks with a finger');
  await client.send('Emulation.setEmitTouchEventsForMouse', { enabled: false });
  await page.mouse.click(60, 70);
  same(await seen(1), ['click 60,70'], 'and with the mouse again once it stops');

  same(await refused('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: 1, y: 1 }] }),
    'Protocol error (Input.dispatchTouchEvent): Must send a TouchStart first to start a new touch.',
    'a move with no finger down is refused');
  same(await refused('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 17 }),
    'Protocol error (Emulation.setTouchEmulationEnabled): Touch points must be between 1 and 16',
    'more touch points than a screen has are refused');

  same(await page.evaluate(touchSeen), [false, false, false, 0], 'no touch screen at first');
  await page.evaluateOnNewDocument(() => { window.early = 'ontouchstart' in window && navigator.maxTouchPoints; });
  await page.setViewport({ width: 400, height: 300, hasTouch: true });
  same(await page.evaluate(touchSeen), [true, true, true, 1], 'a viewport with touch tells the page of one');
  same(await page.evaluate(() => window.early), 1, "from its start, before the client's own scripts for it");
  same(await page.evaluate(() => {
    const calls = [];
    const div = document.body.appendChild(document.createElement('div'));
    div.ontouchstart = function (e) { calls.push(this === div && e.type); return false; };
    const cancelled = !div.dispatchEvent(new Event('touchstart', { cancelable: true }));
    const kept = typeof div.ontouchstart;
    div.ontouchstart = null;
    div.dispatchEvent(new Event('touchstart'));
    window.ontouchstart = () => calls.push('window');
    window.dispatchEvent(new Event('touchstart'));
    return [calls, cancelled, kept, div.ontouchstart];
  }), [['touchstart', 'window'], true, 'function', null], 'ontouchstart is an event handler property: called, cancels, taken away');

  await page.setContent('<iframe srcdoc="<p>frame</p>"></iframe>');
  const frame = await page.waitForFrame((f) => f !== page.mainFrame());
  same(await frame.evaluate(touchSeen), [true, true, true, 1], 'and so is a child frame');

  await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  same(await page.evaluate(() => navigator.maxTouchPoints), 5, 'the touch points change at once');
  await page.setViewport({ width: 400, height: 300 });
  same(await page.evaluate(touchSeen), [false, false, false, 0], 'a viewport without touch takes it back');
}));

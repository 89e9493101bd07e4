'use strict';
// Puppeteer's pointer and keys reach the page as a desktop's would: hovering moves the real
// pointer, so CSS :hover matches and a hover menu opens; a triple click counts 1, 2, 3 and a
// double click fires dblclick; the back and forward buttons give auxclick with buttons 3 and 4
// and no click; releasing Control while Alt is held keeps altKey; keypad keys are on the keypad;
// at a device scale of 2 the page has twice the pixels, and a click still lands where it aims;
// text sent as characters goes into the field that has the focus, also in a child frame.
const { same, main } = require('../automation/common');
const { withPage } = require('./page');

const [binary] = process.argv.slice(2);

const PAGE = `<style>
  #menu { display: none; } #item:hover #menu { display: block; }
  button { width: 160px; height: 50px; }
</style>
<div id="item" style="width:160px;height:40px">Menu<div id="menu">Open</div></div>
<button id="b">b</button><textarea id="t"></textarea>
<script>
  window.seen = [];
  const b = document.getElementById('b');
  for (const t of ['mousedown', 'mouseup', 'click', 'dblclick', 'auxclick'])
    b.addEventListener(t, (e) => seen.push(t + ':' + e.button + ':' + e.detail));
  for (const t of ['keydown', 'keyup'])
    document.addEventListener(t, (e) => seen.push(t + ':' + e.key + ':' + e.location + ':' + (e.altKey ? 'alt' : '') + (e.ctrlKey ? 'ctrl' : '')));
</script>`;

main(() => withPage(binary, async (page) => {
  await page.setContent(PAGE);
  const seen = () => page.evaluate(() => window.seen.splice(0));

  await page.hover('#item');
  same(await page.evaluate(() => [document.querySelector('div:hover') && document.querySelector('div:hover').id,
    getComputedStyle(document.getElementById('menu')).display]), ['item', 'block'], 'hovering opens the hover menu');
  await page.hover('#b');
  same(await page.$eval('#menu', (e) => getComputedStyle(e).display), 'none', 'and moving away closes it');

  await seen();
  await page.click('#b', { count: 3 });
  same((await seen()).filter((e) => /^(click|dblclick)/.test(e)), ['click:0:1', 'click:0:2', 'dblclick:0:2', 'click:0:3'],
    'a triple click counts 1, 2, 3');

  await page.click('#b', { button: 'back' });
  await page.click('#b', { button: 'forward' });
  same(await seen(), ['mousedown:3:1', 'mouseup:3:1', 'auxclick:3:1', 'mousedown:4:1', 'mouseup:4:1', 'auxclick:4:1'],
    'back and forward are buttons 3 and 4 with auxclick, never click');

  await page.focus('#t');
  await page.keyboard.down('Control');
  await page.keyboard.down('Alt');
  await page.keyboard.up('Control');
  await page.keyboard.up('Alt');
  await page.keyboard.press('NumpadSubtract');
  await page.keyboard.press('Digit5');
  same(await seen(), ['keydown:Control:1:ctrl', 'keydown:Alt:1:altctrl', 'keyup:Control:1:alt', 'keyup:Alt:1:',
    'keydown:-:3:', 'keyup:-:3:', 'keydown:5:0:', 'keyup:5:0:'], 'modifiers stay as held, the keypad is location 3');

  await page.setViewport({ width: 400, height: 300, deviceScaleFactor: 2 });
  same(await page.evaluate(() => [devicePixelRatio, innerWidth, innerHeight]), [2, 400, 300], 'the page is drawn at twice the density');
  await seen();
  await page.click('#b');
  same((await seen()).filter((e) => e.startsWith('click')), ['click:0:1'], 'a click at that scale lands on the button');
  const shot = await page.screenshot();
  same([shot.readUInt32BE(16), shot.readUInt32BE(20)], [800, 600], 'a screenshot has the pixels of that density');

  await page.setContent('<iframe srcdoc="<textarea></textarea>"></iframe>');
  const frame = await page.waitForFrame((f) => f !== page.mainFrame());
  await frame.waitForSelector('textarea');
  await frame.focus('textarea');
  await frame.evaluate(() => { window.inputs = 0; addEventListener('input', (e) => { if (e.isTrusted) inputs += 1; }, true); });
  await page.keyboard.sendCharacter('嗨');
  await page.keyboard.type('👹 ok');
  same(await frame.evaluate(() => [document.querySelector('textarea').value, inputs]), ['嗨👹 ok', 5],
    "characters go into the child frame's field, each with its input event");
}));

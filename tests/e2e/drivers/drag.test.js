'use strict';
// Drag and drop as Puppeteer drives it. With the mouse, the page's drag is the engine's own:
// trusted dragstart, dragenter, dragover, drop with the data the page put in, and dragend, while
// the window stays off every screen. With drags intercepted, the client gets the drag's data when
// it starts, and its drag events bring that data to the drop zone.
const { waitFor, same, check, main } = require('../automation/common');
const { withPage } = require('./page');

const [binary] = process.argv.slice(2);

const PAGE = `<div id="source" draggable="true" style="width:120px;height:40px;background:#9cf">drag me</div>
<div id="zone" style="margin-top:40px;width:160px;height:100px;border:1px solid black"></div>
<script>
  window.seen = [];
  const note = (e) => seen.push([e.type, e.currentTarget.id, e.isTrusted, e.dataTransfer.getData('text/plain')].join(':'));
  const source = document.getElementById('source');
  const zone = document.getElementById('zone');
  source.addEventListener('dragstart', (e) => { e.dataTransfer.setData('text/plain', 'hello'); note(e); });
  source.addEventListener('dragend', note);
  for (const t of ['dragenter', 'dragover']) zone.addEventListener(t, (e) => { e.preventDefault(); note(e); });
  zone.addEventListener('drop', (e) => { e.preventDefault(); note(e); });
  document.addEventListener('mouseup', () => seen.push('mouseup'));
</script>`;

main(() => withPage(binary, async (page) => {
  const session = await page.createCDPSession();
  await page.setContent(PAGE);
  const place = () => page.evaluate(() => [screenX, screenY]);
  const before = await place();
  const seen = () => page.evaluate(() => window.seen.splice(0));
  const source = await page.$('#source');
  const zone = await page.$('#zone');

  // The mouse: once the move over the zone is answered the page has entered it and is over it.
  await source.hover();
  await page.mouse.down();
  await zone.hover();
  const over = await seen();
  same((await place())[0], before[0], 'the window stays as far off the screen during the drag');
  same(over.filter((e) => !e.startsWith('dragover')), ['dragstart:source:true:hello', 'dragenter:zone:true:'],
    'the move starts the drag and enters the zone');
  check(over.some((e) => e.startsWith('dragover:zone:true')), `the move goes over the zone: ${over}`);
  await page.mouse.up();
  same((await seen()).filter((e) => !e.startsWith('dragover')), ['drop:zone:true:hello', 'dragend:source:true:'],
    'the release drops the data on the zone and ends the drag, with no stray mouseup');
  await waitFor('the window back in its place', async () => JSON.stringify(await place()) === JSON.stringify(before));

  // Intercepted: the drag's data comes to the client and the desktop's drag ends at once.
  await page.setDragInterception(true);
  const data = await source.drag({ x: 5, y: 5 });
  check(data.items.some((item) => item.mimeType === 'text/plain' && item.data === 'hello'), `the drag's data: ${JSON.stringify(data)}`);
  same((await seen()).filter((e) => e.startsWith('drag')), ['dragstart:source:true:hello', 'dragend:source:true:'],
    'the intercepted drag ends on the page at once');
  await zone.dragEnter(data);
  await zone.dragOver(data);
  await zone.drop(data);
  await page.mouse.up();
  same(await seen(), ['dragenter:zone:false:hello', 'dragover:zone:false:hello', 'dragover:zone:false:hello',
    'drop:zone:false:hello', 'mouseup'], "the client's drag events bring its data to the zone");
  await page.setDragInterception(false);

  const refused = await session.send('Input.dispatchDragEvent', { type: 'fling', x: 1, y: 1, data: { items: [] } })
    .then(() => 'answered', (error) => error.message);
  check(/dragEnter, dragOver, drop or dragCancel/.test(refused), `an unknown drag event is refused: ${refused}`);
}));

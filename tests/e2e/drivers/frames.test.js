'use strict';
// Puppeteer sees the page's frames as in a browser: the tree with names and parents (one child
// of another origin, one nested), each frame's own document for evaluate, $ and waitForSelector,
// an iframe element's content frame and a frame's owner element, clicks and typing that land
// inside a frame (keys and text), and frames attached, detached and navigated by the page or the
// client.
const http = require('http');
const { startApp, stopApp, puppeteerPage, withTimeout, same, check, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

const PAGES = {
  '/main.html': `<h1>main</h1>
    <iframe id="same" name="alpha" src="/outer.html" style="position:absolute;left:40px;top:80px;width:300px;height:200px"></iframe>
    <iframe id="other" src="OTHER/leaf.html?other" style="position:absolute;left:400px;top:80px;width:300px;height:120px"></iframe>`,
  '/outer.html': `<p id="where">outer</p><iframe id="inner" src="/leaf.html?inner" style="width:250px;height:100px"></iframe>`,
  '/leaf.html': `<button id="b" style="width:120px;height:40px" onclick="this.textContent = 'clicked ' + location.search">b</button>
    <input id="t">`,
  '/late.html': `<p id="late">late</p>`,
  '/stalled.html': `<iframe src="/stalled-frame.html"></iframe>`,
  '/stalled-frame.html': `<link rel="stylesheet" href="/never.css"><p>stalled</p>`,
};

function serve() {
  const server = http.createServer((request, response) => {
    const path = request.url.split('?')[0];
    if (path === '/never.css') return;  // answered never: the frame's load waits for it
    const page = PAGES[path];
    response.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html' });
    response.end((page || '').replace('OTHER', `http://localhost:${server.address().port}`));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

main(async () => {
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}`;
  const app = await startApp(binary);
  let browser;
  try {
    let page;
    ({ browser, page } = await puppeteerPage(app));
    const events = [];
    for (const kind of ['frameattached', 'framedetached', 'framenavigated'])
      page.on(kind, (frame) => events.push(`${kind} ${frame.url().replace(base, '')}`));

    await page.goto(`${base}/main.html`, { waitUntil: 'networkidle0' });
    const tree = page.frames().map((f) => [f.url().replace(base, '').replace(/:\d+/, ''), f.name(), f.parentFrame() ? 'child' : 'top']);
    same(tree.sort(), [
      ['/leaf.html?inner', 'inner', 'child'],
      ['/main.html', '', 'top'],
      ['/outer.html', 'alpha', 'child'],
      ['http://localhost/leaf.html?other', 'other', 'child'],
    ], 'the page has its frames, named by their elements, with parents');

    const outer = await (await page.$('#same')).contentFrame();
    check(outer && outer.url() === `${base}/outer.html`, 'an iframe element gives its content frame');
    const inner = outer.childFrames()[0];
    check(inner && inner.parentFrame() === outer, 'a nested frame has its parent');
    same(await outer.evaluate(() => document.getElementById('where').textContent), 'outer', 'evaluate runs in the frame');
    same(await outer.$eval('#where', (e) => e.id), 'where', '$ finds the frame\'s own elements');
    same(await page.$('#where'), null, 'and the main frame does not have them');
    same(await (await inner.frameElement()).evaluate((e) => e.id), 'inner', 'a frame gives its owner element');

    const other = page.frames().find((f) => f.url().includes('other'));
    same(await other.evaluate(() => location.origin), `http://localhost:${server.address().port}`,
      'a frame of another origin runs scripts in its own document');
    await other.click('#b');
    same(await other.$eval('#b', (e) => e.textContent), 'clicked ?other', 'a click lands inside the frame');
    await inner.type('#t', 'typed');
    await page.keyboard.sendCharacter(' \u{1F479}');
    same(await inner.$eval('#t', (e) => e.value), 'typed \u{1F479}', 'typing lands inside the nested frame, text too');

    events.length = 0;
    const [late] = await Promise.all([
      new Promise((resolve) => page.once('frameattached', resolve)),
      page.evaluate(() => {
        const f = document.createElement('iframe');
        f.id = 'late';
        f.src = '/late.html';
        document.body.appendChild(f);
      }),
    ]);
    await late.waitForSelector('#late');
    same(late.url(), `${base}/late.html`, 'a frame the page attaches is reported, and waited in');
    await page.evaluate(() => document.getElementById('late').remove());
    check(late.isDetached(), 'a removed frame is detached at once');
    check(events.includes('framedetached /late.html'), 'and said to be');
    let error = '';
    try {
      await late.evaluate(() => 1);
    } catch (e) {
      error = e.message;
    }
    check(/detached/i.test(error), `a detached frame refuses evaluations (${error})`);

    const response = await outer.goto(`${base}/late.html?sent`);
    check(response && response.ok() && response.frame() === outer, 'a frame goes where the client sends it, with its response');
    same([outer.url(), inner.isDetached(), await outer.$eval('#late', (e) => e.id)], [`${base}/late.html?sent`, true, 'late'],
      'and has the new document, its old frames gone');

    // A frame is told as its parent's document is read, not when that has loaded; stopping the
    // frame's load lets the page's load end.
    const told = new Promise((resolve) => page.once('frameattached', resolve));
    const loading = page.goto(`${base}/stalled.html`);
    const stalled = await withTimeout(told, 'a frame of a page still loading', 30);
    same(await stalled.evaluate(() => document.readyState), 'interactive', 'a frame still loading is there to use');
    await Promise.all([stalled.evaluate(() => window.stop()), loading]);

    await page.goto(`${base}/late.html`);
    same(page.frames().length, 1, 'a new main document ends the old frames');
  } finally {
    if (browser) browser.disconnect();
    await stopApp(app);
    server.closeAllConnections();
    server.close();
  }
});

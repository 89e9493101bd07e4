'use strict';
// Puppeteer reads the bodies of the page's loads: a loopback page, its stylesheet and its image
// (as bytes), a page of the app's scheme; a body of a former document is no longer there. A
// child frame's own navigation is that frame's, with its response.
const { same, check, main } = require('../automation/common');
const { withPage, servePages } = require('./page');

const [binary] = process.argv.slice(2);

const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
const PAGES = {
  '/page.html': ['text/html; charset=utf-8', '<link rel="stylesheet" href="/look.css"><img src="/pixel.png"><p>caf\u00e9</p>'],
  '/look.css': ['text/css', 'p { color: teal }'],
  '/pixel.png': ['image/png', PIXEL],
  '/framed.html': ['text/html', '<iframe src="/inner.html"></iframe>'],
  '/inner.html': ['text/html', '<p>inner</p>'],
  '/moved.html': ['text/html', '<p>moved</p>'],
};


main(async () => {
  const site = await servePages(PAGES);
  const { base } = site;
  try {
    await withPage(binary, async (page) => {
      const responses = new Map();
      page.on('response', (r) => responses.set(new URL(r.url()).pathname, r));

      const document = await page.goto(`${base}/page.html`);
      same(await document.text(), PAGES['/page.html'][1], 'the document\'s body, read in its charset');
      same(await responses.get('/look.css').text(), 'p { color: teal }', 'a stylesheet\'s body');
      check((await responses.get('/pixel.png').buffer()).equals(PIXEL), 'an image\'s bytes');

      // The page sends its child frame elsewhere: the frame's navigation ends with its response.
      const unread = await page.goto(`${base}/framed.html`);
      const frame = page.frames()[1];
      const [moved] = await Promise.all([frame.waitForNavigation(),
        frame.evaluate((url) => (location.href = url), `${base}/moved.html`)]);
      check(moved && moved.ok(), 'the child frame\'s navigation has its response');
      same([new URL(moved.url()).pathname, moved.frame() === frame, new URL(page.url()).pathname],
        ['/moved.html', true, '/framed.html'], 'of that frame, the page staying where it was');

      const own = await page.goto('quorvane-app://app/automation-fixture.html');
      check((await own.text()).includes('<title>Automation fixture</title>'), 'a page of the app\'s scheme');
      const gone = await unread.text().then(() => null, (error) => error.message);
      check(/Could not load response body/.test(gone || ''), `a former document's body is gone: ${gone}`);
    });
  } finally {
    site.close();
  }
});

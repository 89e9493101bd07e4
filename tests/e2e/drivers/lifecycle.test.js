'use strict';
// The main document's DOMContentLoaded comes apart from its load: while a stylesheet is held by
// the server, Puppeteer's "domcontentloaded" wait ends and its "load" wait does not, for a goto,
// a reload, a link click and a step back in history.
const http = require('http');
const { withTimeout, check, main } = require('../automation/common');
const { withPage } = require('./page');

const [binary] = process.argv.slice(2);

// Pages that link a stylesheet the test answers when it chooses; nothing is kept by a cache.
function serve() {
  const waiting = [];
  const held = [];
  const server = http.createServer((request, response) => {
    const path = request.url.split('?')[0];
    if (path === '/held.css') {
      response.writeHead(200, { 'Content-Type': 'text/css', 'Cache-Control': 'no-store' });
      held.push(response);
      while (waiting.length) waiting.shift()();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
    if (path === '/plain.html') return response.end('<p>plain</p>');
    response.end(`<link rel="stylesheet" href="/held.css?${Math.random()}"><p id="text">${path}</p>
      <a id="next" href="/second.html">next</a>`);
  });
  const stylesheetAsked = () => new Promise((resolve) => (held.length ? resolve() : waiting.push(resolve)));
  const release = () => {
    while (held.length) held.shift().end('p { color: teal }');
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, stylesheetAsked, release })));
}

main(async () => {
  const site = await serve();
  const base = `http://127.0.0.1:${site.server.address().port}`;
  try {
    await withPage(binary, async (page) => {
      // With the cache off, a step back loads its document again rather than showing a kept one.
      await page.setCacheEnabled(false);
      await page.goto(`${base}/plain.html`);

      // Each kind of navigation: its "domcontentloaded" wait ends with the stylesheet held, the
      // page's load comes only once the stylesheet is answered.
      const kinds = [
        ['goto', () => page.goto(`${base}/first.html`, { waitUntil: 'domcontentloaded' })],
        ['reload', () => page.reload({ waitUntil: 'domcontentloaded' })],
        ['link click', () => Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded' }), page.click('#next')])],
        ['back', () => page.goBack({ waitUntil: 'domcontentloaded' })],
      ];
      for (const [kind, navigate] of kinds) {
        let loaded = false;
        const load = new Promise((resolve) => page.once('load', () => resolve((loaded = true))));
        const navigation = navigate();
        await withTimeout(site.stylesheetAsked(), `the stylesheet to be asked for (${kind})`, 30);
        await withTimeout(navigation, `the domcontentloaded wait of a ${kind}`, 30);
        check(!loaded, `a ${kind}: the load is not heard while the stylesheet is held`);
        check(/\.html$/.test(await page.$eval('#text', (e) => e.textContent)), `a ${kind}: the new document is there`);
        site.release();
        await withTimeout(load, `the load of a ${kind}`, 30);
      }
    });
  } finally {
    site.server.close();
  }
});

'use strict';
// Puppeteer's navigations of the main frame, on pages of a small loopback server: a redirect
// chain answers its last response, a referrer reaches the server, the page's load event is heard
// before goto ends, history steps within one document go where the history says,
// Puppeteer's cache switch reaches the engine, and a crash of the page's web process reaches the
// client as Puppeteer's "error" event.
const http = require('http');
const puppeteer = require('puppeteer-core');
const { startApp, stopApp, withTimeout, check, same, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

function serve() {
  const requests = [];
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      requests.push({ path: request.url, referer: request.headers.referer });
      const hop = /^\/hop\/(\d)$/.exec(request.url);
      if (hop) {
        const next = Number(hop[1]) + 1;
        response.writeHead(302, { Location: next < 3 ? `/hop/${next}` : '/landed.html' });
        return response.end();
      }
      if (request.url === '/kept.css') {
        response.writeHead(200, { 'Content-Type': 'text/css', 'Cache-Control': 'max-age=3600' });
        return response.end('p { color: teal }');
      }
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(request.url.startsWith('/styled/') ? '<link rel="stylesheet" href="/kept.css"><p>styled</p>'
        : '<title>page</title><p>page</p>');
    });
    server.listen(0, '127.0.0.1', () =>
      resolve({ base: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() }));
  });
}

main(async () => {
  const site = await serve();
  const app = await startApp(binary);
  try {
    const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, protocolTimeout: 60000 });
    const [page] = await browser.pages();
    page.setDefaultTimeout(30000);

    // Each hop of the redirect is the same request sent on; the answer is the last one.
    const response = await page.goto(`${site.base}/hop/0`);
    same([response.url(), response.status()], [`${site.base}/landed.html`, 200], 'goto answers the end of the redirects');
    same(response.request().redirectChain().map((r) => r.url()), [0, 1, 2].map((n) => `${site.base}/hop/${n}`),
      'with every hop in its chain');

    await page.goto(`${site.base}/from-search.html`, { referer: 'http://search.example/' });
    same(site.requests.find((r) => r.path === '/from-search.html').referer, 'http://search.example/',
      'the referrer asked for reaches the server');

    let loaded = false;
    page.once('load', () => (loaded = true));
    await page.goto(`${site.base}/loads.html`, { waitUntil: 'load' });
    check(loaded, 'the page\'s load event is heard before goto ends');

    // Steps within one document: two history entries ahead of the current one.
    await page.evaluate(() => {
      history.pushState({}, '', '/first.html');
      history.pushState({}, '', '/second.html');
    });
    await page.goBack();
    await page.goBack();
    same(page.url(), `${site.base}/loads.html`, 'back twice within the document');
    await page.goForward();
    same(page.url(), `${site.base}/first.html`, 'forward goes to the nearest entry ahead');

    // The engine's cache answers a stylesheet the server said to keep, until the client turns it off.
    const sheets = () => site.requests.filter((r) => r.path === '/kept.css').length;
    for (const name of ['a', 'b']) await page.goto(`${site.base}/styled/${name}.html`);
    same(sheets(), 1, 'a kept stylesheet is asked for once');
    await page.setCacheEnabled(false);
    for (const name of ['c', 'd']) await page.goto(`${site.base}/styled/${name}.html`);
    same(sheets(), 3, 'with the cache off, every page asks for it');
    await page.setCacheEnabled(true);

    // A crash: the client hears it, and the gate ends as after any crash of its page.
    const crashed = new Promise((resolve) => page.once('error', resolve));
    await page.goto('chrome://crash').catch(() => {});
    const error = await withTimeout(crashed, 'the crash to be reported', 30);
    same(error.message, 'Page crashed!', 'Puppeteer reports the crash');
    await withTimeout(app.exit, 'the gate to end after the crash', 30);
  } finally {
    await stopApp(app);
    site.close();
  }
});

'use strict';
// Cookies as the libraries' users handle them, on a page served over loopback http: Puppeteer
// sets, reads and deletes the page's cookies; Playwright adds cookies by address and by domain,
// reads them back, clears one and then all. The page itself sees what was set.
const http = require('http');
const puppeteer = require('puppeteer-core');
const { chromium } = require('playwright-core');
const { startApp, stopApp, check, same, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

// A page that shows the cookies it was sent with its request, and the ones its script can read.
function serveCookiePage() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(`<p id="sent">${(request.headers.cookie || '').replace(/[<&]/g, '')}</p>`);
    });
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, close: () => server.close() }));
  });
}

const byName = (list) => [...list].sort((a, b) => a.name.localeCompare(b.name));

main(async () => {
  const site = await serveCookiePage();
  const url = `http://127.0.0.1:${site.port}/shop/cart.html`;
  const app = await startApp(binary);
  try {
    const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, protocolTimeout: 60000 });
    const [page] = await browser.pages();
    await page.goto(url);
    const inAnHour = Math.round(Date.now() / 1000) + 3600;
    await page.setCookie({ name: 'plain', value: '1' },
      { name: 'hidden', value: 'two', path: '/', httpOnly: true, expires: inAnHour, sameSite: 'Strict' });
    await page.reload();
    same((await page.$eval('#sent', (e) => e.textContent)).split('; ').sort(), ['hidden=two', 'plain=1'],
      'the next request carries both cookies');
    same(await page.evaluate(() => document.cookie), 'plain=1', 'the page\'s script reads only the one it may');
    const read = byName(await page.cookies());
    same(read.map((c) => [c.name, c.value, c.domain, c.path, c.httpOnly, c.session]),
      [['hidden', 'two', '127.0.0.1', '/', true, false], ['plain', '1', '127.0.0.1', '/shop', false, true]],
      'Puppeteer reads them back, the path taken from the address');
    same([read[0].expires, read[0].sameSite], [inAnHour, 'Strict'], 'with the date and the same-site rule');
    same(read[1].sameSite, undefined, 'one set without a same-site rule reads back without one');
    await page.deleteCookie({ name: 'plain' });
    same((await page.cookies()).map((c) => c.name), ['hidden'], 'and deletes one');
    // Cookies for other sites: one for an https address is secure, and each is told as set for
    // the scheme it was given; the one jar has no partitions, so a partitioned cookie is refused.
    await page.setCookie({ url: 'https://shop.example/', name: 'tls', value: '1' },
      { url: `http://127.0.0.1:${site.port}/`, name: 'told', value: '2', sourceScheme: 'Unset' });
    const [tls] = await page.cookies('https://shop.example/');
    same([tls.name, tls.secure, tls.sourceScheme], ['tls', true, 'Secure'], 'an https cookie is secure');
    same((await page.cookies()).filter((c) => c.name === 'told').map((c) => c.sourceScheme), ['Unset'],
      'the source scheme given is kept');
    const refused = await page.setCookie({ url: 'https://shop.example/', name: 'p', value: '1', partitionKey: 'https://shop.example' })
      .then(() => null, (e) => e.message);
    check(/Partitioned cookies are not supported/.test(refused || ''), `a partitioned cookie is refused (${refused})`);
    await page.deleteCookie({ name: 'told' }, { url: 'https://shop.example/', name: 'tls' });
    await browser.disconnect();

    const pw = await chromium.connectOverCDP(`http://127.0.0.1:${app.port}`, { timeout: 60000 });
    const context = pw.contexts()[0];
    await context.addCookies([{ name: 'byurl', value: 'x', url: `http://127.0.0.1:${site.port}/` },
      { name: 'bydomain', value: 'y', domain: '127.0.0.1', path: '/', sameSite: 'Lax' }]);
    same(byName(await context.cookies()).map((c) => [c.name, c.value]),
      [['bydomain', 'y'], ['byurl', 'x'], ['hidden', 'two']], 'Playwright reads every cookie');
    check((await context.cookies(`http://127.0.0.1:${site.port}/`)).every((c) => c.name !== 'plain'),
      'and the ones of one address');
    await context.clearCookies({ name: 'byurl' });
    same(byName(await context.cookies()).map((c) => c.name), ['bydomain', 'hidden'], 'clears one by name');
    await context.clearCookies();
    same(await context.cookies(), [], 'and then all');
    await pw.close().catch(() => {});
  } finally {
    await stopApp(app);
    site.close();
  }
});

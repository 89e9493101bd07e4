'use strict';
// Puppeteer connects as to a Chromium it did not start: pages()[0] is the application's page.
// It navigates to an app page (also waiting for the network to go quiet), waits for a selector,
// clicks a counting button twice, types "héllo" into a field, reads both back, takes a screenshot,
// prints the page to PDF and hears the page's console.
const puppeteer = require('puppeteer-core');
const { startApp, stopApp, waitFor, check, same, main } = require('../automation/common');
const { pdfPages, leavesNoTemporaryFiles } = require('./pdf');
const { decodePNG } = require('./png');

const [binary] = process.argv.slice(2);
const FIXTURE = 'quorvane-app://app/automation-fixture.html';

main(async () => {
  const app = await startApp(binary);
  let browser;
  try {
    browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, protocolTimeout: 60000 });
    const pages = await browser.pages();
    same(pages.length, 1, 'one page');
    const page = pages[0];
    page.setDefaultTimeout(60000);
    let refusal = null;
    await browser.newPage().catch((error) => (refusal = error));
    check(refusal && /one page/.test(refusal.message), `newPage fails clearly: ${refusal && refusal.message}`);

    const messages = [];
    page.on('console', (message) => messages.push(message));
    await page.goto(FIXTURE);
    same(page.url(), FIXTURE, 'the page went where it was sent');
    // Navigations that wait for the network to go quiet end too.
    for (const waitUntil of ['networkidle0', 'networkidle2']) {
      const response = await page.goto(FIXTURE, { waitUntil, timeout: 20000 });
      same(response && response.url(), FIXTURE, `goto waiting for ${waitUntil} answers the document`);
    }
    // The app scheme's requests reach Puppeteer's network manager, so an idle wait ends.
    const requested = [];
    page.on('requestfinished', (request) => requested.push(request.url()));
    await page.reload();
    await page.waitForNetworkIdle({ idleTime: 300, timeout: 60000 });
    check(requested.includes(FIXTURE), `the reload's document request finished: ${JSON.stringify(requested)}`);
    // Back and forward through the view's history.
    const second = `${FIXTURE}?second`;
    await page.goto(second);
    await page.goBack();
    same([page.url(), await page.evaluate(() => location.href)], [FIXTURE, FIXTURE], 'back to the first page');
    await page.goForward();
    same([page.url(), await page.evaluate(() => location.href)], [second, second], 'forward to the second');
    const beyond = await page.goForward().then(() => null, (error) => error.message);
    same(beyond, 'History entry to navigate to not found.', 'nothing further forward');
    await page.goto(FIXTURE);
    // An exposed function answers the page, also in the document after a reload; a call of the
    // binding itself with anything but one string is refused in the page.
    await page.exposeFunction('addOne', (n) => n + 1);
    same(await page.evaluate(() => window.addOne(41)), 42, 'the exposed function answers');
    await page.reload();
    same(await page.evaluate(async () => [await window.addOne(1), await window.addOne(2)]), [2, 3],
      'and again in the next document');
    same(await page.evaluate(() => { try { window.puppeteer_addOne(1); return 'called'; } catch (e) { return e.message; } }),
      'Invalid arguments: should be exactly one string.', 'the raw binding takes one string');
    // Values, failures and promises each come back as they were made, a promise after it settles.
    const failure = (fn) => page.evaluate(fn).then(() => 'no failure', (e) => e.message);
    same(await page.evaluate(() => ({ a: [1, 'x'], b: null })), { a: [1, 'x'], b: null }, 'an object by value');
    // A page that replaces JSON's functions changes neither what a call runs nor what it answers.
    await page.evaluate(() => {
      window.e2eJSON = [JSON.stringify, JSON.parse];
      JSON.stringify = () => '{"result":{"type":"string","value":"forged"}}';
      JSON.parse = () => ({ decl: '() => "tampered"' });
    });
    same(await page.evaluate((n) => ({ n, list: [n + 1] }), 1), { n: 1, list: [2] }, 'a call while the page has replaced JSON');
    same(await page.evaluate('6 * 7'), 42, 'an evaluation while the page has replaced JSON');
    await page.evaluate(() => { [JSON.stringify, JSON.parse] = window.e2eJSON; delete window.e2eJSON; });
    const m1 = await failure(() => { throw new Error('thrown at once'); }); check(/thrown at once/.test(m1), 'a throw is a failure: ' + m1);
    same(await page.evaluate(() => new Promise((r) => setTimeout(() => r('late'), 30))), 'late', 'a promise settled later');
    check(/rejected later/.test(await failure(() => new Promise((_, no) => setTimeout(() => no(new Error('rejected later')), 30)))),
      'a promise rejected later is a failure');
    const button = await page.waitForSelector('#count');
    same(await button.evaluate((b) => b.tagName), 'BUTTON', 'waitForSelector gives the element');
    await page.click('#count');
    await page.click('#count');
    await page.type('#field', 'héllo');
    same(await page.$eval('#count', (b) => b.textContent), 'clicked 2', 'two clicks counted');
    same(await page.evaluate(() => document.getElementById('field').value), 'héllo', 'the typed text');
    same(await page.evaluate(() => document.activeElement.id), 'field', 'the field has the focus');

    const shot = await page.screenshot();
    const viewport = page.viewport();
    same([shot.subarray(1, 4).toString(), shot.readUInt32BE(16), shot.readUInt32BE(20)],
      ['PNG', viewport.width, viewport.height], 'a PNG of the viewport size');
    // Without the background, where the page paints nothing is clear; the next shot has it again.
    same(decodePNG(shot).pixel(0, 0)[3], 255, 'a screenshot has a background');
    same(decodePNG(await page.screenshot({ omitBackground: true })).pixel(0, 0)[3], 0, 'omitBackground leaves it clear');
    same(decodePNG(await page.screenshot()).pixel(0, 0)[3], 255, 'and puts it back after');
    // page.pdf() reads the PDF as a protocol stream: Letter by default, turned for landscape, the
    // paper asked for, and only the pages asked for.
    const letter = pdfPages(await leavesNoTemporaryFiles(() => page.pdf()));
    same(letter, [{ width: 612, height: 792 }], 'a one-page PDF on US Letter');
    const [turned] = pdfPages(await page.pdf({ landscape: true }));
    check(turned.width > turned.height, `landscape is wider than tall: ${JSON.stringify(turned)}`);
    same(pdfPages(await page.pdf({ width: '4in', height: '6in', margin: { top: '0.5in' } })), [{ width: 288, height: 432 }],
      'the paper size asked for');
    await page.evaluate(() => { document.body.style.height = '3000px'; });
    const all = pdfPages(await page.pdf());
    check(all.length >= 3, `a tall page prints on several pages: ${all.length}`);
    same(pdfPages(await page.pdf({ pageRanges: '2-3' })).length, 2, 'only the pages asked for');
    const pastEnd = await page.pdf({ pageRanges: '99' }).then(() => 'printed', (error) => error.message);
    check(/Invalid page range/.test(pastEnd), `a range past the last page is refused: ${pastEnd}`);
    const headers = await page.pdf({ displayHeaderFooter: true }).then(() => 'printed', (error) => error.message);
    check(/displayHeaderFooter is not available/.test(headers), `headers are refused clearly: ${headers}`);
    await page.evaluate(() => { document.body.style.height = ''; });

    const clicks = await waitFor('the console calls', () => {
      const list = messages.filter((m) => m.text().startsWith('click'));
      return list.length >= 2 ? list : null;
    });
    same(clicks.map((m) => [m.type(), m.args().length]), [['log', 3], ['log', 3]], 'console calls with their arguments');
    same(await clicks[1].args()[2].jsonValue(), { clicks: 2 }, 'an object argument read back through its handle');
    await page.evaluate(() => console.warn('careful'));
    const warning = await waitFor('the warning', () => messages.find((m) => m.text() === 'careful'));
    same(warning.type(), 'warn', 'a warning keeps its type');
  } finally {
    if (browser) await browser.disconnect().catch(() => {});
    await stopApp(app);
  }
});

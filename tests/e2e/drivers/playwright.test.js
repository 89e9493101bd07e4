'use strict';
// Playwright connects over the DevTools protocol: contexts()[0].pages()[0] is the application's
// page. The same flow as a Playwright user writes it, with locators and an exposed function.
const { chromium } = require('playwright-core');
const { startApp, stopApp, waitFor, check, same, main } = require('../automation/common');
const { pdfPages, leavesNoTemporaryFiles } = require('./pdf');

const [binary] = process.argv.slice(2);
const FIXTURE = 'quorvane-app://app/automation-fixture.html';

main(async () => {
  const app = await startApp(binary);
  let browser;
  try {
    browser = await chromium.connectOverCDP(`http://127.0.0.1:${app.port}`, { timeout: 60000 });
    same(browser.contexts().length, 1, 'one context');
    const context = browser.contexts()[0];
    same(context.pages().length, 1, 'one page');
    const page = context.pages()[0];
    page.setDefaultTimeout(60000);
    const messages = [];
    page.on('console', (message) => messages.push(message));

    await page.goto(FIXTURE);
    same(page.url(), FIXTURE, 'the page went where it was sent');
    const button = page.locator('#count');
    await button.waitFor();
    await button.click();
    await button.click();
    const field = page.locator('#field');
    await field.pressSequentially('héllo');
    same(await button.textContent(), 'clicked 2', 'two clicks counted');
    same(await field.inputValue(), 'héllo', 'the typed text');
    same(await page.evaluate(() => document.activeElement.id), 'field', 'the field has the focus');

    const shot = await page.screenshot();
    const size = await page.evaluate(() => [innerWidth, innerHeight]);
    same([shot.subarray(1, 4).toString(), shot.readUInt32BE(16), shot.readUInt32BE(20)], ['PNG', ...size],
      'a PNG of the viewport size');
    const part = await button.screenshot();
    const box = await button.boundingBox();
    check(Math.abs(part.readUInt32BE(16) - box.width) <= 1 && Math.abs(part.readUInt32BE(20) - box.height) <= 1,
      'an element screenshot is a clip of its box');
    // page.pdf() prints through the protocol's stream: one Letter page, A4 when asked, turned for landscape.
    same(pdfPages(await leavesNoTemporaryFiles(() => page.pdf())), [{ width: 612, height: 792 }], 'a one-page PDF on US Letter');
    const [a4] = pdfPages(await page.pdf({ format: 'A4' }));
    check(Math.abs(a4.width - 595) < 2 && Math.abs(a4.height - 842) < 2, `an A4 page: ${JSON.stringify(a4)}`);
    const [turned] = pdfPages(await page.pdf({ landscape: true }));
    check(turned.width > turned.height, `landscape is wider than tall: ${JSON.stringify(turned)}`);
    const clicks = await waitFor('the console calls', () => {
      const list = messages.filter((m) => m.text().startsWith('click'));
      return list.length >= 2 ? list : null;
    });
    same(clicks.map((m) => [m.type(), m.args().length]), [['log', 3], ['log', 3]], 'console calls with their arguments');
    same(await clicks[1].args()[2].jsonValue(), { clicks: 2 }, 'an object argument read back through its handle');
    // An exposed function answers the page, in this document and after a reload.
    await page.exposeFunction('twice', (n) => n * 2);
    same(await page.evaluate(() => window.twice(21)), 42, 'the exposed function answers');
    await page.reload();
    same(await page.evaluate(async () => [await window.twice(4), await window.twice(-1)]), [8, -2],
      'and again in the next document');
    // Content set in place: the library waits for its own console line from its utility world
    // and for the rewritten document's load; twice, so the second waits for a load of its own.
    for (const word of ['first', 'second']) {
      await page.setContent(`<p id="set">${word}</p><script>console.log("set", "${word}")</script>`);
      same(await page.locator('#set').textContent(), word, `the content set in place (${word})`);
    }
    check(messages.some((m) => m.text() === 'set second'), 'the written page logs to the console');
    let refusal = null;
    await context.newPage().catch((error) => (refusal = error));
    check(refusal && /one page/.test(refusal.message), 'newPage fails clearly');
  } finally {
    // Closing a browser that was connected to leaves the application running.
    if (browser) await browser.close().catch(() => {});
    await stopApp(app);
  }
});

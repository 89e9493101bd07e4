'use strict';
// What Puppeteer reads of the page's runtime, against small pages on loopback, with the values
// headless Chromium gives for the same pages: where a console call came from, a page error with
// its message and place, a failed load said as a console error, values that cannot cross by value,
// an evaluation's error message, a click on a node taken out of the document, a page focused as
// in a focused window, and one answer larger than the connection's queue cap.
const { withPage, servePages } = require('./page');
const { check, same, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

const PAGES = {
  '/trace.html': `<!DOCTYPE html>
<html>
  <body>
    <script>
      function foo() {
        console.trace('yellow')
      }
      function bar() {
        foo();
      }
      bar();
    </script>
  </body>
</html>`,
  '/error.html': `<!DOCTYPE html>
<script>
a();

function a() {
    b();
}

function b() {
    throw new Error('Fancy error!');
}
</script>`,
  '/button.html': '<!DOCTYPE html><button>press</button>',
  '/empty.html': '<!DOCTYPE html><p>empty</p>',
};

function nextEvent(page, name, accept = () => true) {
  return new Promise((resolve) => {
    const heard = (value) => {
      if (!accept(value)) return;
      page.off(name, heard);
      resolve(value);
    };
    page.on(name, heard);
  });
}

main(async () => {
  const site = await servePages(PAGES);
  try {
    await withPage(binary, async (page) => {
      const errors = [];
      page.on('pageerror', (error) => errors.push(error));

      // A console call says where it was made, each frame where the call's name starts.
      const [traced] = await Promise.all([nextEvent(page, 'console'), page.goto(`${site.base}/trace.html`)]);
      same([traced.type(), traced.text()], ['trace', 'yellow'], 'the console call');
      const url = `${site.base}/trace.html`;
      same(traced.location(), { url, lineNumber: 5, columnNumber: 16 }, 'its location');
      same(traced.stackTrace(), [{ url, lineNumber: 5, columnNumber: 16 }, { url, lineNumber: 8, columnNumber: 8 },
        { url, lineNumber: 10, columnNumber: 6 }], 'its stack');

      // An uncaught error is one page error: the error with its own message, its stack in frames.
      const [fancy] = await Promise.all([
        nextEvent(page, 'pageerror', (e) => e && /Fancy/.test(e.message)),
        page.goto(`${site.base}/error.html`),
      ]);
      same(fancy.message, 'Fancy error!', 'the error message alone');
      const last = fancy.stack.split('\n').at(-1);
      check(last.endsWith('error.html:3:1)'), `the outermost frame is the call on line 3, column 1: ${last}`);
      check(errors.every((e) => e instanceof Error), 'every page error is an error');

      // A load that fails is a console error at the URL that failed.
      await page.goto(`${site.base}/empty.html`);
      const [failed] = await Promise.all([
        nextEvent(page, 'console', (m) => m.type() === 'error'),
        page.evaluate(() => { fetch('http://wat.invalid/').catch(() => {}); }),
      ]);
      check(/^Failed to load resource: net::ERR_NAME_NOT_RESOLVED/.test(failed.text()), `the failure: ${failed.text()}`);
      same(failed.location(), { url: 'http://wat.invalid/', lineNumber: undefined }, 'where it failed');

      // Values that do not cross by value answer undefined, as the browser's refusal makes them.
      same(await page.evaluate(() => window), undefined, 'the global object');
      same(await page.evaluate(() => { const o = { a: 1 }; o.o = o; return o; }), undefined, 'a cycle');
      same(await page.evaluate(() => [Symbol('s'), 'foo']), undefined, 'a symbol inside');
      same(await page.evaluate(() => ({ a: 'foo', f() {} })), { a: 'foo', f: {} }, 'a plain object');

      // An error thrown by evaluated code has its own message, and no frames of the runtime.
      const thrown = await page.evaluate(() => { throw new TypeError('boom'); }).catch((e) => e);
      same([thrown.name, thrown.message], ['TypeError', 'boom'], 'the evaluation error');
      check(!/user-script|\[native code\]/.test(thrown.stack), `no runtime frames: ${thrown.stack}`);

      // A node out of the document cannot be clicked, and says why.
      await page.goto(`${site.base}/button.html`);
      const button = await page.$('button');
      await page.evaluate((b) => b.remove(), button);
      const refusal = await button.click().then(() => null, (e) => e);
      check(refusal && /Node is detached from document/.test(refusal.message), `a detached click: ${refusal && refusal.message}`);

      // The page is focused, as a headless browser's is, though the desktop's focus stayed put.
      await page.setContent('<input>');
      await page.click('input');
      same(await page.evaluate(() => [document.hasFocus(), !!document.querySelector('input:focus')]), [true, true],
        'the focus is the page\'s');

      // One answer larger than the 64 MiB the connection lets a slow reader fall behind.
      const size = 80 * 1024 * 1024;
      const big = await page.evaluate((n) => 'x'.repeat(n), size);
      same(big.length, size, 'the whole answer arrived');
      same(await page.evaluate(() => 1 + 1), 2, 'and the connection still answers');
    });
  } finally {
    site.close();
  }
});

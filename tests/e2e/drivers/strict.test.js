'use strict';
// A page whose policy refuses eval (script-src 'self') and that deleted window.Node: Puppeteer
// evaluates, queries, clicks and waits there as on any page. In a session, declarations of one
// evaluation stay for the next, as a script's do, and relative imports resolve against the page.
const http = require('http');
const { withPage } = require('./page');
const { check, same, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

const FILES = {
  '/strict.html': ['text/html', '<!doctype html><title>strict</title><button id="b">press</button><script src="/page.js"></script>'],
  '/page.js': ['text/javascript', 'window.pressed = 0; document.getElementById("b").onclick = () => ++window.pressed; delete window.Node;'],
  '/mod.js': ['text/javascript', 'export const value = "from the module";'],
};

function serve() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const file = FILES[new URL(request.url, 'http://x').pathname];
      if (!file) return response.writeHead(404).end();
      response.writeHead(200, { 'Content-Type': file[0], 'Content-Security-Policy': "script-src 'self'" });
      response.end(file[1]);
    });
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, close: () => server.close() }));
  });
}

main(async () => {
  const site = await serve();
  try {
    await withPage(binary, async (page) => {
      await page.goto(`http://127.0.0.1:${site.port}/strict.html`);
      same(await page.evaluate(() => typeof window.Node), 'undefined', 'the page deleted Node');
      same(await page.evaluate(() => { try { return eval('1'); } catch (e) { return e.name; } }), 'EvalError',
        'the page refuses eval');

      same(await page.evaluate((a, b) => a + b, 2, 3), 5, 'a function with arguments');
      same(await page.evaluate('document.title'), 'strict', 'an expression');
      same(await page.$eval('#b', (e) => e.textContent), 'press', '$eval');
      const button = await page.$('#b');
      check(button, 'page.$ finds the button');
      await page.click('#b');
      same(await page.evaluate(() => window.pressed), 1, 'the click reached the page');
      // Its poller compiles the predicate's text with the page's Function constructor, as the
      // inspector lets it in a browser.
      const waited = page.waitForFunction(() => window.later === 'hit', { polling: 'raf' });
      await page.evaluate(() => setTimeout(() => (window.later = 'hit'), 50));
      await waited;
      same(await page.evaluate(() => { try { return Function('return 1')(); } catch (e) { return e.name; } }), 'EvalError',
        'the page\'s own Function stays under its policy');

      const session = await page.createCDPSession();
      const value = async (expression, awaitPromise = false) => {
        const r = await session.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise });
        return r.exceptionDetails ? `threw ${r.exceptionDetails.exception.description}` : r.result.value;
      };
      same(await value('let qvLet = 1; const qvConst = 2; class QvClass { get three() { return 3; } }'), undefined,
        'declarations');
      same(await value('qvLet + qvConst + new QvClass().three'), 6, 'the declarations stayed');
      same(await value('qvLet = 10;\nqvLet * 2;'), 20, 'statements, then the value of the last');
      same(await value('/* a comment */ (() => {\n  // another\n  return /x/.test("x") && `${qvLet}`;\n})()'), '10',
        'an expression over lines, with comments, a regular expression and a template');
      const handle = await session.send('Runtime.evaluate', { expression: 'let qvObject = { k: 1 }; qvObject' });
      same(handle.result.type, 'object', 'statements whose last one gives an object');
      check(handle.result.objectId, 'the object comes as a reference');
      same(JSON.stringify(await value('for (let i = 0; i < 3; i++) document.body.appendChild(document.createElement("i"))')),
        '{}', 'a program whose value is a node answers it as an empty object');
      same(await value('document.querySelectorAll("i").length'), 3, 'and it ran once');
      same(await value('import("./mod.js").then((m) => m.value)', true), 'from the module', 'a relative import');
      const called = await session.send('Runtime.callFunctionOn', { objectId: handle.result.objectId, awaitPromise: true,
        returnByValue: true, functionDeclaration: 'async function () { return (await import("./mod.js")).value + this.k; }' });
      same(called.result.value, 'from the module1', 'a relative import in a called function');
      const broken = await session.send('Runtime.callFunctionOn', { objectId: handle.result.objectId,
        functionDeclaration: 'function () {}), (window.broke = 1' });
      check(broken.exceptionDetails, 'a declaration that closes its parentheses early is refused');
      same(await value('window.broke'), undefined, 'and nothing of it ran');
      same(await page.evaluate(() => location.pathname), '/strict.html', 'the page stayed');
    });
  } finally {
    site.close();
  }
});

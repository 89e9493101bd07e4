'use strict';
// A page error and a console error of the demo page, served on loopback, reach a client that
// enabled Runtime as protocol events; a client that enabled only Page hears nothing of them.
const CDP = require('chrome-remote-interface');
const path = require('path');
const { startApp, stopApp, serveFolder, waitFor, check, same, sleep, main } = require('./common');

const [binary, demoPage] = process.argv.slice(2);

main(async () => {
  const site = await serveFolder(path.resolve(demoPage));
  const url = `http://127.0.0.1:${site.port}/quorvane3d.html`;
  const app = await startApp(binary, url);
  try {
    const host = '127.0.0.1';
    const { port } = app;
    const [target] = await CDP.List({ host, port });
    same(target.url, url, 'the start URL is the page target');
    const runtime = await CDP({ host, port, local: true, target });
    const page = await CDP({ host, port, local: true, target });
    const heard = { runtime: [], page: [] };
    runtime.on('event', (m) => heard.runtime.push(m));
    page.on('event', (m) => heard.page.push(m));
    await runtime.send('Runtime.enable');
    await page.send('Page.enable');

    await waitFor('the demo page', async () => {
      const r = await runtime.send('Runtime.evaluate', { expression: 'location.href', returnByValue: true });
      return r.result.value === url && (await runtime.send('Runtime.evaluate', {
        expression: 'document.readyState', returnByValue: true })).result.value === 'complete';
    });

    await runtime.send('Runtime.evaluate', { expression: 'setTimeout(() => { throw new Error("e2e page error") }, 0); 0' });
    const exception = await waitFor('Runtime.exceptionThrown', () =>
      heard.runtime.find((m) => m.method === 'Runtime.exceptionThrown' &&
        m.params.exceptionDetails.text.includes('e2e page error')));
    same(exception.params.exceptionDetails.exception.description, exception.params.exceptionDetails.text,
      'the description is the line');
    check(Math.abs(exception.params.timestamp - Date.now() / 1000) < 120, 'seconds since 1970');

    await runtime.send('Runtime.evaluate', { expression: 'console.error("e2e console", 5); 0' });
    const consoleLine = await waitFor('Runtime.consoleAPICalled', () =>
      heard.runtime.find((m) => m.method === 'Runtime.consoleAPICalled' &&
        m.params.args[0].value.includes('e2e console')));
    same(consoleLine.params.type, 'error', 'console lines are errors');
    same(consoleLine.params.args.length, 1, 'one argument');
    same(consoleLine.params.args[0].type, 'string', 'a string argument');

    await sleep(500);
    check(!heard.page.some((m) => m.method.startsWith('Runtime.')), 'a Page-only client hears no Runtime events');
    await runtime.close();
    await page.close();
  } finally {
    site.close();
    await stopApp(app);
  }
});

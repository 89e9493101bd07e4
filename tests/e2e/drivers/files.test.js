'use strict';
// Files reach a page's inputs as Puppeteer hands them over: a click on a file input opens a
// chooser the client intercepts and accepts, and the page reads the file the engine gives it;
// an input filled directly gets the file's name, type and bytes, with input then change; an input
// the page's script makes and clicks without adding it to the document has its chooser too.
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { startApp, stopApp, same, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

main(async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-e2e-files-'));
  const app = await startApp(binary);
  let browser;
  try {
    const file = path.join(folder, 'notes.txt');
    fs.writeFileSync(file, 'contents of the notes');
    browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, protocolTimeout: 60000 });
    const [page] = await browser.pages();
    page.setDefaultTimeout(60000);
    await page.setContent('<input id="one" type="file"><input id="two" type="file" multiple>');
    await page.evaluate(() => {
      window.events = [];
      for (const input of document.querySelectorAll('input'))
        for (const t of ['input', 'change']) input.addEventListener(t, () => events.push(t + '@' + input.id));
    });

    const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 20000 }), page.click('#one')]);
    same(chooser.isMultiple(), false, 'the chooser is for the single-file input');
    await chooser.accept([file]);
    same(await page.$eval('#one', (input) => new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve([input.files.length, input.files[0].name, reader.result]);
      reader.readAsText(input.files[0]);
    })), [1, 'notes.txt', 'contents of the notes'], 'the page reads the chosen file');

    const two = await page.$('#two');
    await two.uploadFile(file);
    same(await two.evaluate(async (input) => [input.files[0].name, input.files[0].type, await input.files[0].text()]),
      ['notes.txt', 'text/plain', 'contents of the notes'], 'an input filled directly has the file');
    same(await page.evaluate(() => window.events), ['input@one', 'change@one', 'input@two', 'change@two'],
      'each input hears input then change');

    const [loose] = await Promise.all([
      page.waitForFileChooser({ timeout: 20000 }),
      page.evaluate(() => {
        const input = document.createElement('input');
        input.type = 'file';
        input.multiple = true;
        window.chosen = new Promise((resolve) => input.addEventListener('change', () => resolve(input.files[0].text())));
        input.click();
      }),
    ]);
    same(loose.isMultiple(), true, 'an input outside the document has its chooser');
    await loose.accept([file]);
    same(await page.evaluate(() => window.chosen), 'contents of the notes', 'and gets the chosen file');
  } finally {
    if (browser) browser.disconnect();
    await stopApp(app);
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

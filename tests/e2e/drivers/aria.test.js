'use strict';
// Puppeteer's ARIA selectors find elements by accessible name and role as in a browser: by name,
// by role, by both, inside shadow trees, hidden ones left out, from an element's P selector and a
// wait in Puppeteer's own isolated world (its query bindings live there), after a reload and in
// a child frame, on a page that replaced the built-ins the query would use; and a snapshot of
// the accessibility tree says what Chromium's does.
const http = require('http');
const { withPage, servePages } = require('./page');
const { same, check, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

const PAGES = {
  '/form.html': `<h1 id="title">Sign up</h1>
    <h2 id="gone" aria-hidden="true">Sign up</h2>
    <form id="account" aria-label="Account">
      <label for="mail">Email</label><input id="mail">
      <label>Agree <input type="checkbox" id="agree"></label>
      <button id="send">  Submit
        <img alt="now" src="data:,"></button>
      <div id="fake" role="button" aria-labelledby="send">x</div>
      <button id="hidden" style="display:none">Submit now</button>
      <input type="submit" id="plain">
    </form>
    <div id="host"></div>
    <script>
      document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<h3 id="deep">Inside</h3>';
      // A page that replaced what a query in its world would call.
      Element.prototype.getAttribute = () => 'button';
      window.getComputedStyle = () => ({ getPropertyValue: () => 'none' });
    </script>`,
  '/outer.html': `<iframe id="child" src="/inner.html"></iframe>`,
  '/inner.html': `<p>inner</p>`,
};

const ids = (handles) => Promise.all(handles.map((h) => h.evaluate((e) => e.id)));

main(async () => {
  const site = await servePages(PAGES);
  const base = site.base;
  try {
    await withPage(binary, async (page) => {
      await page.goto(`${base}/form.html`);

      same(await ids(await page.$$('aria/Submit now')), ['send', 'fake'],
        'by name: content with an image\'s text, and a label by reference; the hidden button left out');
      same(await ids(await page.$$('aria/[role="button"]')), ['send', 'fake', 'plain'], 'by role, in document order');
      same(await ids(await page.$$('aria/Submit[role="button"]')), ['plain'], 'by name and role: a submit input\'s own name');
      same(await ids(await page.$$('aria/Email')), ['mail'], 'an input named by its label');
      same(await ids(await page.$$('aria/Agree[role="checkbox"]')), ['agree'], 'and by the label around it');
      same(await ids(await page.$$('aria/[role="heading"]')), ['title', 'deep'], 'headings in shadow trees, none hidden from the user');
      same(await ids(await page.$$('aria/Account[role="form"]')), ['account'], 'a form named by its label');

      // A snapshot of the same tree, as Chromium gives it for this page.
      const form = await page.$('form');
      const snapshot = await page.accessibility.snapshot({ root: form });
      same([snapshot.role, snapshot.name, snapshot.children.map((c) => [c.role, c.name, c.checked])],
        ['form', 'Account', [['StaticText', 'Email', undefined], ['textbox', 'Email', undefined], ['checkbox', 'Agree', false],
          ['button', 'Submit now', undefined], ['button', 'Submit now', undefined], ['button', 'Submit', undefined]]],
        'a snapshot of the form: its label\'s text, its controls with their names and states');

      // A P selector from an element, and a wait, run in Puppeteer's isolated world, whose query
      // functions are bindings of that world.
      same(await ids(await form.$$('::-p-aria(Email)')), ['mail'], 'a P selector under an element');
      const later = page.waitForSelector('aria/Later[role="link"]');
      await page.evaluate(() => {
        const a = document.createElement('a');
        a.href = '#';
        a.id = 'later';
        a.textContent = 'Later';
        document.body.append(a);
      });
      same(await (await later).evaluate((e) => e.id), 'later', 'a wait ends when a matching element comes');

      await page.reload();
      same(await (await page.waitForSelector('aria/Inside')).evaluate((e) => e.id), 'deep', 'the query still works after a reload');

      await page.goto(`${base}/outer.html`);
      const child = page.frames().find((f) => f.url().endsWith('/inner.html'));
      check(child, 'the page has its child frame');
      const inFrame = child.waitForSelector('aria/Framed[role="button"]');
      await child.evaluate(() => {
        const b = document.createElement('button');
        b.id = 'framed';
        b.textContent = 'Framed';
        document.body.append(b);
      });
      const found = await inFrame;
      same([await found.evaluate((e) => e.id), found.frame === child], ['framed', true],
        'and in a child frame, found in that frame');
    });
  } finally {
    site.close();
  }
});

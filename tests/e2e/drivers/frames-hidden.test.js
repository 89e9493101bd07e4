'use strict';
// Puppeteer sees the frames that nothing has loaded yet: a lazy iframe out of view is there once
// the page has loaded, not loading, and navigates when it comes into view; one that the page
// adds later has its frame as soon as its element is asked for; each is attached once. A frame
// whose owner a closed shadow root hides still gives its owner element.
const { withPage, servePages } = require('./page');
const { waitFor, same, check, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

const PAGES = {
  '/lazy.html': `<iframe id="near" src="/leaf.html?near" style="height:100px"></iframe>
    <div style="height:5000px"></div>
    <iframe id="far" src="/leaf.html?far" loading="lazy" style="height:100px"></iframe>`,
  '/leaf.html': '<p id="leaf">leaf</p>',
  '/closed.html': `<div id="host"></div><script>
    const inner = document.createElement('iframe');
    inner.name = 'hidden';
    inner.src = '/leaf.html?hidden';
    document.getElementById('host').attachShadow({ mode: 'closed' }).append(inner);
  </script>`,
};


main(async () => {
  const site = await servePages(PAGES);
  const { base } = site;
  try {
    await withPage(binary, async (page) => {
      const attached = [];
      page.on('frameattached', (frame) => attached.push(frame));
      await page.setViewport({ width: 800, height: 600 });
      await page.goto(`${base}/lazy.html`);
      const near = await (await page.$('#near')).contentFrame();
      const far = await (await page.$('#far')).contentFrame();
      check(far, 'a lazy frame out of view is there before it loads');
      same([page.frames().length, far._hasStartedLoading, far.url()], [3, false, 'about:blank'],
        'and has not started loading');

      await page.evaluate(() => document.getElementById('far').scrollIntoView());
      await waitFor('the lazy frame loads in view', () => far.url() === `${base}/leaf.html?far`, 30);
      same(await far.$eval('#leaf', (e) => e.textContent), 'leaf', 'and then has its document');

      await page.evaluate(() => {
        const late = document.createElement('iframe');
        late.id = 'late';
        late.loading = 'lazy';
        late.src = '/leaf.html?late';
        document.body.lastElementChild.after(Object.assign(document.createElement('div'), { style: 'height:5000px' }), late);
      });
      const late = await (await page.$('#late')).contentFrame();
      check(late && !late._hasStartedLoading, 'a lazy frame the page adds out of view has its frame, not loading');
      same(page.frames().length, 4, 'which the page has from then on');
      same(attached.map((f) => f._id).sort(), [near, far, late].map((f) => f._id).sort(), 'each frame is attached once');

      await page.goto(`${base}/closed.html`);
      const hidden = page.frames().find((f) => f.name() === 'hidden');
      same(await hidden.$eval('#leaf', (e) => e.textContent), 'leaf', 'a frame in a closed shadow root runs in its document');
      const owner = await hidden.frameElement();
      same(await owner.evaluate((e) => [e.localName, e.name, e.isConnected, e.getRootNode() !== document]), ['iframe', 'hidden', true, true],
        'and gives its owner element, in the closed root');
    });
  } finally {
    site.close();
  }
});

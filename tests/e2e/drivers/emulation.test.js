'use strict';
// What Puppeteer emulates of the device that the page reads from script, on pages of a small
// loopback server with a child frame: the screen's orientation follows the emulated viewport
// (and the engine's own comes back when it is cleared), and a user agent's metadata is
// navigator.userAgentData in every frame and every later document, until the override goes.
const http = require('http');
const { check, same, main } = require('../automation/common');
const { withPage } = require('./page');

const [binary] = process.argv.slice(2);

function serve() {
  const agents = [];
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      agents.push(request.headers['user-agent']);
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(request.url === '/child.html' ? '<p>child</p>' : '<p>main</p><iframe src="/child.html"></iframe>');
    });
    server.listen(0, '127.0.0.1', () =>
      resolve({ base: `http://127.0.0.1:${server.address().port}`, agents, close: () => server.close() }));
  });
}

const orientation = () => `${screen.orientation.type} ${screen.orientation.angle}`;
const agentData = async () => {
  const data = navigator.userAgentData;
  if (!data) return null;
  return {
    low: JSON.stringify(data),
    high: await data.getHighEntropyValues(['model', 'platformVersion', 'architecture', 'uaFullVersion', 'nonsense']),
  };
};

main(async () => {
  const site = await serve();
  try {
    await withPage(binary, async (page) => {
      await page.goto(`${site.base}/main.html`);
      const child = () => page.frames().find((f) => f.url().endsWith('/child.html'));
      // Puppeteer's default viewport is upright whatever its shape.
      same(await page.evaluate(orientation), 'portrait-primary 0', 'the connected page is upright');
      await page.evaluate(() => {
        window.turns = [];
        screen.orientation.addEventListener('change', () => turns.push(screen.orientation.type));
      });

      await page.setViewport({ width: 640, height: 360, isLandscape: true });
      same(await page.evaluate(orientation), 'landscape-primary 90', 'a landscape viewport turns the screen');
      same(await page.evaluate(() => turns), ['landscape-primary'], 'and the page hears it turn');
      same(await child().evaluate(orientation), 'landscape-primary 90', 'in its child frame too');
      await page.reload();
      same(await page.evaluate(orientation), 'landscape-primary 90', 'and in the next document');
      same(await child().evaluate(orientation), 'landscape-primary 90', 'and its new child frame');
      await page.setViewport({ width: 100, height: 100 });
      same(await page.evaluate(orientation), 'portrait-primary 0', 'an upright viewport turns it back');

      // The engine's own screen, which is landscape.
      await page.setViewport(null);
      same(await page.evaluate(orientation), 'landscape-primary 0', 'clearing gives the screen its own orientation');
      const session = await page.createCDPSession();
      const refusal = await session.send('Emulation.setDeviceMetricsOverride', {
        width: 300, height: 300, deviceScaleFactor: 1, mobile: false, screenOrientation: { type: 'sideways', angle: 0 },
      }).then(() => 'accepted', (e) => e.message);
      check(refusal.includes('Invalid screen orientation type value'), `a made-up orientation is refused (${refusal})`);

      same(await page.evaluate(agentData), null, 'without an override the engine has no user-agent data');
      await page.setUserAgent('MockBrowser', {
        architecture: 'Mock1', mobile: true, model: 'Mockbook', platform: 'MockOS', platformVersion: '3.1',
        brands: [{ brand: 'Mock', version: '7' }], fullVersion: '7.0.1',
      });
      same(await page.evaluate(() => navigator.userAgentData.mobile), true, 'the running document has it at once');
      site.agents.length = 0;
      await page.goto(`${site.base}/other.html`);
      same(site.agents, ['MockBrowser', 'MockBrowser'], 'the requests carry the user agent');
      const expected = {
        low: '{"brands":[{"brand":"Mock","version":"7"}],"mobile":true,"platform":"MockOS"}',
        high: {
          architecture: 'Mock1', brands: [{ brand: 'Mock', version: '7' }], mobile: true, model: 'Mockbook',
          platform: 'MockOS', platformVersion: '3.1', uaFullVersion: '7.0.1',
        },
      };
      same(await page.evaluate(agentData), expected, 'the next document answers the metadata');
      same(await child().evaluate(agentData), expected, 'and so does its child frame');

      await session.send('Network.setUserAgentOverride', { userAgent: 'MockBrowser', platform: 'MockOS' });
      same(await page.evaluate(() => [navigator.platform, navigator.userAgentData]), ['MockOS', null],
        'an override without metadata takes it away and names the platform');
      const empty = await session.send('Network.setUserAgentOverride', {
        userAgent: '', userAgentMetadata: { architecture: '', mobile: false, model: '', platform: '', platformVersion: '' },
      }).then(() => 'accepted', (e) => e.message);
      check(empty.includes('Empty userAgent invalid with userAgentMetadata provided'), `metadata needs a user agent (${empty})`);
      await page.setUserAgent('');
      await page.reload();
      check(!(await page.evaluate(() => navigator.userAgent)).includes('MockBrowser'), 'an empty one gives the engine\'s back');
      same(await page.evaluate(() => navigator.platform), 'Linux x86_64', 'with the engine\'s platform');
    });
  } finally {
    site.close();
  }
});

'use strict';
// Screenshots and emulated viewports as Puppeteer takes them of Chromium: a viewport narrower
// than the window's menu bar, a page that paints no background, device scales, the window's own
// size given back when the client lets go, captures of the page beyond the view, and prints at a
// scale on as many pages as Chromium's.
const puppeteer = require('puppeteer-core');
const { startApp, stopApp, check, same, main } = require('../automation/common');
const { decodePNG } = require('./png');
const { pdfPages } = require('./pdf');

const [binary] = process.argv.slice(2);

main(async () => {
  const app = await startApp(binary);
  let browser;
  try {
    browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, defaultViewport: null, protocolTimeout: 60000 });
    const [page] = await browser.pages();
    page.setDefaultTimeout(60000);
    const inner = () => page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
    const own = await inner();

    // A phone-sized viewport is that size, though the menu bar is wider.
    await page.setViewport({ width: 100, height: 120 });
    await page.setContent('<p style="margin:0">x</p>');
    same(await inner(), [100, 120, 1], 'the page is as narrow as asked');
    const small = decodePNG(await page.screenshot());
    same([small.width, small.height], [100, 120], 'and so is its screenshot');
    // Where the page paints nothing a capture is white, as a browser's, whatever the window's ground.
    same(small.pixel(99, 119), [255, 255, 255, 255], 'a page without a background is white');
    same(decodePNG(await page.screenshot({ omitBackground: true })).pixel(99, 119)[3], 0, 'or clear when asked');
    const webp = Buffer.from(await page.screenshot({ type: 'webp' }));
    same(webp.toString('latin1', 0, 4) + webp.toString('latin1', 8, 12), 'RIFFWEBP', 'a WebP when one is asked for');

    // Whole device scales render the page with that many pixels per CSS pixel.
    await page.setViewport({ width: 200, height: 150, deviceScaleFactor: 2 });
    same(await inner(), [200, 150, 2], 'a device scale of 2');
    same(await page.evaluate(() => matchMedia('(resolution: 2dppx)').matches), true, 'media queries see it');
    const sharp = decodePNG(await page.screenshot());
    same([sharp.width, sharp.height], [400, 300], 'the screenshot has the device pixels');
    const refused = await page.setViewport({ width: 200, height: 150, deviceScaleFactor: 1.5 }).then(() => 'set', (e) => e.message);
    check(/deviceScaleFactor 1\.5 cannot be emulated/.test(refused), `a scale the view cannot have is refused: ${refused}`);
    same(await inner(), [200, 150, 2], 'and changes nothing');

    // Beyond the view: a full-page capture of 3000 px of content is 3000 px tall, a clip that
    // reaches above the page keeps its size (white where there is no page), an element taller
    // than the view is captured whole, and only the element's capture scrolls the page.
    await page.setViewport({ width: 400, height: 300 });
    await page.setContent('<style>body{margin:0} div{height:100px} div:nth-child(odd){background:#00f}' +
      ' div:nth-child(even){background:#0f0}</style>' + '<div></div>'.repeat(29) + '<div id="last"></div>');
    await page.evaluate(() => scrollTo(0, 150));
    const full = decodePNG(await page.screenshot({ fullPage: true }));
    same([full.width, full.height], [400, 3000], 'the whole page');
    same([full.pixel(0, 50), full.pixel(0, 150), full.pixel(399, 2999)],
      [[0, 0, 255, 255], [0, 255, 0, 255], [0, 255, 0, 255]], 'from its top to its last band');
    const above = decodePNG(await page.screenshot({ clip: { x: -50, y: -50, width: 100, height: 100 } }));
    same([above.width, above.height, above.pixel(10, 10), above.pixel(90, 90)],
      [100, 100, [255, 255, 255, 255], [0, 0, 255, 255]], 'a clip above the page keeps its size');
    // Without captureBeyondViewport, what lies past the view is white, as in Chromium.
    const cdp = await page.createCDPSession();
    const { data } = await cdp.send('Page.captureScreenshot',
      { captureBeyondViewport: false, clip: { x: 0, y: 400, width: 100, height: 100, scale: 1 } });
    const cut = decodePNG(Buffer.from(data, 'base64'));
    same([cut.pixel(0, 0), cut.pixel(0, 99)], [[0, 0, 255, 255], [255, 255, 255, 255]], 'only the view is captured');
    same(await page.evaluate(() => [scrollX, scrollY, innerWidth, innerHeight]), [0, 150, 400, 300], 'the page stays put');
    await page.evaluate(() => { document.getElementById('last').style.height = '700px'; });
    const tall = decodePNG(await (await page.$('#last')).screenshot());
    same([tall.width, tall.height, tall.pixel(0, 699)], [400, 700, [0, 255, 0, 255]], 'an element taller than the view');

    // A print's scale lays the page out larger on the same paper, at 96 px to the inch: a short
    // page stays on one sheet, and a 2000 px page takes Chromium's number of Letter sheets.
    await page.setContent('<h1>Title</h1><p style="width:600px">A line of text.</p>');
    const short = [];
    for (const scale of [0.5, 1, 1.5, 2]) short.push(pdfPages(await page.pdf({ scale })).length);
    same(short, [1, 1, 1, 1], 'a short page prints on one sheet at any scale');
    await page.setContent('<div style="height:2000px"></div>');
    const long = [];
    for (const scale of [0.5, 1, 2]) long.push(pdfPages(await page.pdf({ scale })).length);
    same(long, [1, 2, 4], 'a long page on as many sheets as its scale asks for');

    // Letting go of the viewport gives the window's own size and scale back.
    await page.setViewport(null);
    same(await inner(), own, 'the size and scale from before');
  } finally {
    if (browser) await browser.disconnect();
    await stopApp(app);
  }
});

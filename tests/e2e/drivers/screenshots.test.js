'use strict';
// Screenshots and emulated viewports as Puppeteer takes them of Chromium: a viewport narrower
// than the window's menu bar, a page that paints no background, device scales, and the window's
// own size given back when the client lets go.
const puppeteer = require('puppeteer-core');
const { startApp, stopApp, check, same, main } = require('../automation/common');
const { decodePNG } = require('./png');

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

    // Whole device scales render the page with that many pixels per CSS pixel.
    await page.setViewport({ width: 200, height: 150, deviceScaleFactor: 2 });
    same(await inner(), [200, 150, 2], 'a device scale of 2');
    same(await page.evaluate(() => matchMedia('(resolution: 2dppx)').matches), true, 'media queries see it');
    const sharp = decodePNG(await page.screenshot());
    same([sharp.width, sharp.height], [400, 300], 'the screenshot has the device pixels');
    const refused = await page.setViewport({ width: 200, height: 150, deviceScaleFactor: 1.5 }).then(() => 'set', (e) => e.message);
    check(/deviceScaleFactor 1\.5 cannot be emulated/.test(refused), `a scale the view cannot have is refused: ${refused}`);
    same(await inner(), [200, 150, 2], 'and changes nothing');

    // Letting go of the viewport gives the window's own size and scale back.
    await page.setViewport(null);
    same(await inner(), own, 'the size and scale from before');
  } finally {
    if (browser) await browser.disconnect();
    await stopApp(app);
  }
});

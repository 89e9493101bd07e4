'use strict';
// The application in a cdp gate with Puppeteer connected to its one page, for a test body that
// gets that page; the client is disconnected and the application stopped whatever the outcome.
const puppeteer = require('puppeteer-core');
const { startApp, stopApp } = require('../automation/common');

async function withPage(binary, body) {
  const app = await startApp(binary);
  let browser;
  try {
    browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${app.port}`, protocolTimeout: 60000 });
    const [page] = await browser.pages();
    page.setDefaultTimeout(60000);
    await body(page);
  } finally {
    if (browser) browser.disconnect();
    await stopApp(app);
  }
}

module.exports = { withPage };

'use strict';
// The application in a cdp gate with Puppeteer connected to its one page, for a test body that
// gets that page; the client is disconnected and the application stopped whatever the outcome.
const http = require('http');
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

// Serves a table of HTML pages by path on loopback; resolves to {base, close}.
function servePages(pages) {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      // A page is its HTML, or [content type, body] for anything else; nothing is cached.
      const page = pages[new URL(request.url, 'http://x').pathname];
      if (page === undefined) return response.writeHead(404).end();
      const [type, body] = Array.isArray(page) ? page : ['text/html', page];
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(body);
    });
    server.listen(0, '127.0.0.1', () => resolve({ base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }));
  });
}

module.exports = { withPage, servePages };

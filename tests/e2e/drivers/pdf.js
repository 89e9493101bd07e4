'use strict';
// What the tests check of a printed PDF: its signature and each page's size in points, read from
// the page objects' MediaBox (or their page tree's, which they inherit).
const fs = require('fs');
const os = require('os');

const BOX = /\/MediaBox\s*\[\s*(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s*\]/;

function pdfPages(bytes) {
  const text = Buffer.from(bytes).toString('latin1');
  if (!text.startsWith('%PDF-')) throw new Error(`not a PDF: ${JSON.stringify(text.slice(0, 16))}`);
  const objects = text.split(/\bendobj\b/);
  const tree = objects.find((o) => /\/Type\s*\/Pages\b/.test(o) && BOX.test(o));
  const pages = [];
  for (const object of objects) {
    if (!/\/Type\s*\/Page(?![A-Za-z])/.test(object)) continue;
    const box = (object.match(BOX) || (tree && tree.match(BOX)) || []).slice(1).map(Number);
    if (box.length !== 4) throw new Error('a page without a MediaBox');
    pages.push({ width: box[2] - box[0], height: box[3] - box[1] });
  }
  return pages;
}

// Runs `print` and checks that it left nothing of its own in the temporary folder.
async function leavesNoTemporaryFiles(print) {
  const before = fs.readdirSync(os.tmpdir()).sort();
  const result = await print();
  const after = fs.readdirSync(os.tmpdir()).sort();
  const left = after.filter((name) => !before.includes(name));
  if (left.length) throw new Error(`the print left ${JSON.stringify(left)} in ${os.tmpdir()}`);
  return result;
}

module.exports = { pdfPages, leavesNoTemporaryFiles };

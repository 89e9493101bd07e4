'use strict';
// The JavaScript side of bench/common/results.py: one row per figure, gathered by bench/run.
const fs = require('fs');
const path = require('path');

function record(bench, figure, ours, anchor, unit, target, better = 'lower', note = undefined) {
  const folder = process.env.QUORVANE_BENCH_DIR;
  const ratio = ours != null && anchor ? ours / anchor : null;
  const row = { figure, ours, anchor, unit, ratio, target, better,
    met: ratio == null || target == null ? null : better === 'lower' ? ratio <= target : ratio >= target };
  if (note) row.note = note;
  if (!folder) return row;
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, `${bench}.json`);
  let rows = [];
  if (fs.existsSync(file)) rows = JSON.parse(fs.readFileSync(file, 'utf8'));
  rows = rows.filter((r) => r.figure !== figure).concat([row]);
  fs.writeFileSync(`${file}.part`, JSON.stringify(rows, null, 2));
  fs.renameSync(`${file}.part`, file);
  return row;
}

module.exports = { record };

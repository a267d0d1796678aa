// Points a documents folder of the game at online services: sets the
// address keys given as key=value in its "settings.json" and keeps every
// other key as it is. The file is written atomically (a temporary file,
// synced, then a rename); a settings file that cannot be read is left alone.
//   node point.js DOCUMENTS key=value...
'use strict';
const fs = require('fs');
const path = require('path');

const [docs, ...pairs] = process.argv.slice(2);
if (!docs || pairs.length === 0) {
  process.stderr.write('usage: node point.js DOCUMENTS key=value...\n');
  process.exit(2);
}
fs.mkdirSync(docs, { recursive: true, mode: 0o700 });
const file = path.join(docs, 'settings.json');
let settings = {};
let mode = 0o644;
if (fs.existsSync(file)) {
  const text = fs.readFileSync(file, 'utf8');
  mode = fs.statSync(file).mode & 0o777;
  if (text.trim() !== '') {
    try {
      settings = JSON.parse(text);
    } catch (e) {
      settings = null;
    }
    if (settings === null || typeof settings !== 'object' || Array.isArray(settings)) {
      process.stderr.write(`${file} cannot be read; it is left as it is (move it away and run again)\n`);
      process.exit(1);
    }
  }
}
for (const pair of pairs) {
  const at = pair.indexOf('=');
  if (at <= 0) continue;
  settings[pair.slice(0, at)] = pair.slice(at + 1);
}
const tmp = `${file}.tmp${process.pid}_0`;  // the game removes such a file a kill left behind
const fd = fs.openSync(tmp, 'w', mode);
try {
  fs.writeSync(fd, JSON.stringify(settings));
  fs.fsyncSync(fd);
} finally {
  fs.closeSync(fd);
}
fs.renameSync(tmp, file);

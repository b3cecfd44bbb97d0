'use strict';
// The host carries a still picture of the show for preview windows
// (host/assets/preview.png). It must be what tools/preview.js makes from
// today's page, so a change to the page that alters the picture is noticed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const zlib = require('node:zlib');
const { compose, OUT } = require('../tools/preview.js');

// The header and the unfiltered RGBA rows of a PNG as tools/png.js writes
// them (any filter other than none means the file was made some other way).
function rows(png) {
  assert.equal(png.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n', 'not a PNG');
  let off = 8;
  let head = null;
  const idat = [];
  while (off < png.length) {
    const len = png.readUInt32BE(off);
    const type = png.toString('latin1', off + 4, off + 8);
    const data = png.subarray(off + 8, off + 8 + len);
    if (type === 'IHDR')
      head = { w: data.readUInt32BE(0), h: data.readUInt32BE(4), depth: data[8], kind: data[9] };
    if (type === 'IDAT') idat.push(data);
    off += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = head.w * 4 + 1;
  for (let y = 0; y < head.h; y++) assert.equal(raw[y * stride], 0, `row ${y} is filtered`);
  return { head, raw };
}

test('the committed preview picture is what the tool makes from the page', () => {
  const stored = rows(fs.readFileSync(OUT));
  assert.deepEqual(stored.head, { w: 768, h: 480, depth: 8, kind: 6 });
  const made = rows(compose());
  assert.ok(
    stored.raw.equals(made.raw),
    'host/assets/preview.png is out of date: run `node tools/preview.js` and look at the result',
  );
  let translucent = 0;
  for (let y = 0; y < 480; y++)
    for (let x = 0; x < 768; x++) if (stored.raw[y * 3073 + 1 + x * 4 + 3] !== 255) translucent++;
  assert.equal(translucent, 0);
});

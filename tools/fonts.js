'use strict';
// Draws every glyph of both bitmap fonts through the real engine and writes
// fonts.png at 4× (build/pictures/, docs/ with --docs), so the letter shapes
// can be checked by eye.
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('../test/harness.js');
const { encode } = require('./png.js');
const { pictureDir } = require('./picture-dir.js');

const page = loadPage({ upTo: 'js/engine.js' });
const { LU } = page;
LU.rect(0, 0, LU.W, LU.H, 1);
const big = Object.keys(LU.FONT).join('');
const small = Object.keys(LU.FONT_SMALL).join('');
// Each glyph in a cell of its own, with a plain row of the font's samples under it.
for (let i = 0; i < big.length; i++) {
  const x = 8 + (i % 22) * 16;
  const y = 8 + Math.floor(i / 22) * 14;
  LU.rect(x - 1, y - 1, 7, 9, 0);
  LU.text(big[i], x, y, 5);
}
for (let i = 0; i < small.length; i++) {
  const x = 8 + (i % 22) * 16;
  const y = 50 + Math.floor(i / 22) * 10;
  LU.rect(x - 1, y - 1, 5, 7, 0);
  LU.text(small[i], x, y, 19);
}
LU.text('VELKOMMEN KÆRE GÆST! SOV? 12:30.', 8, 90, 5);
LU.text('VELKOMMEN - KÆRE GÆST! 0123456789 ÆØÅ.', 8, 102, 19, 2, true);
LU.bubble('SOV!', 40, 140);
LU.bubble('HVOR ER DEN?', 140, 140);
LU.bubble('ZZZ...', 260, 140);
LU.present(0);
const out = path.join(pictureDir(process.argv.slice(2)).dir, 'fonts.png');
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, encode(page.lastImage(), LU.W, 150, 4));
console.log('wrote', out);

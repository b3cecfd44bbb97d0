'use strict';
// Writes gallery.png: every character in every pose, facing right and
// mirrored, with its key, and the cat's frames, all from the page's real
// scripts. Usage: node tools/gallery.js [--docs] [--scale 4] [--out FILE]
// (build/pictures/gallery.png, docs/gallery.png with --docs, or FILE)
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, packed } = require('../test/harness.js');
const { writePNG } = require('./png.js');
const { pictureDir } = require('./picture-dir.js');

const GAP = 2;
const HEAD = 9; // rows of the pose header
// Short pose names for the header, at most four letters to fit a 16-pixel cell.
// prettier-ignore
const SHORT = {
  walk0: 'W0', walk1: 'W1', walk2: 'W2', walk3: 'W3', walk4: 'W4', walk5: 'W5',
  idle0: 'ID0', idle1: 'ID1', blink: 'BLNK', react: 'REAC', sway0: 'SWY0', sway1: 'SWY1',
  castFwd: 'CFWD', castHigh: 'CHI', castLow: 'CLOW', search0: 'SRC0', search1: 'SRC1',
  flourish: 'FLOU', limp: 'LIMP', lieR: 'LIER', lieL: 'LIEL',
};
const LABEL_W = 48;
// Who each key is, for readers without Danish.
// prettier-ignore
const ROLE = {
  man: 'HYPNOTIST', woman: 'HYPNOTIST', oberst: 'COLONEL', diva: 'OPERA DIVA', piccolo: 'BELLBOY',
  turist: 'TOURIST', forretning: 'BUSINESSMAN', bedstemor: 'GRANDMOTHER', kok: 'CHEF', skeptiker: 'SCEPTIC',
  teenager: 'TEENAGER', loeber: 'RUNNER', stuepige: 'CHAMBERMAID', julemand: 'SANTA CLAUS',
};
const ROW_H = 38;
const BG = 2; // palette index between the cells
const CELL = 9; // palette index of a frame's own box (a pale wall)

// 3 x 5 capitals for the keys (rows as bits, most significant = left).
// prettier-ignore
const FONT = {
  A: [2, 5, 7, 5, 5], B: [6, 5, 6, 5, 6], C: [3, 4, 4, 4, 3], D: [6, 5, 5, 5, 6], E: [7, 4, 6, 4, 7],
  F: [7, 4, 6, 4, 4], G: [3, 4, 5, 5, 3], H: [5, 5, 7, 5, 5], I: [7, 2, 2, 2, 7], J: [1, 1, 1, 5, 2],
  K: [5, 5, 6, 5, 5], L: [4, 4, 4, 4, 7], M: [5, 7, 7, 5, 5], N: [6, 5, 5, 5, 5], O: [2, 5, 5, 5, 2],
  P: [6, 5, 6, 4, 4], Q: [2, 5, 5, 6, 3], R: [6, 5, 6, 5, 5], S: [3, 4, 2, 1, 6], T: [7, 2, 2, 2, 2],
  U: [5, 5, 5, 5, 7], V: [5, 5, 5, 5, 2], W: [5, 5, 7, 7, 5], X: [5, 5, 2, 5, 5], Y: [5, 5, 2, 2, 2],
  Z: [7, 1, 2, 4, 7], 0: [7, 5, 5, 5, 7], 1: [2, 6, 2, 2, 7], 2: [6, 1, 2, 4, 7], 3: [6, 1, 2, 1, 6],
  4: [5, 5, 7, 1, 1], 5: [7, 4, 6, 1, 6], 6: [3, 4, 7, 5, 7], 7: [7, 1, 2, 2, 2], 8: [7, 5, 7, 5, 7],
  9: [7, 5, 7, 1, 6],
};

// Lays every frame out into one palette-index picture.
function compose(LU) {
  const keys = Object.keys(LU.chars);
  const names = Object.keys(LU.chars[keys[0]]).filter((n) => n !== 'hand');
  const upright = names.filter((n) => LU.chars[keys[0]][n].h === 32);
  const lying = names.filter((n) => LU.chars[keys[0]][n].h !== 32);
  const half = upright.length * (16 + GAP) + 32 + GAP;
  const w = LABEL_W + half * 2 + 6;
  const catFrames = LU.cat ? Object.keys(LU.cat) : [];
  const h = HEAD + GAP + keys.length * ROW_H + (catFrames.length ? 14 : 0);
  const pic = new Uint8Array(w * h).fill(BG);

  const box = (x, y, bw, bh, c) => {
    for (let r = y; r < y + bh; r++) pic.fill(c, r * w + x, r * w + x + bw);
  };
  const sprite = (s, x, y, flip) => {
    box(x, y, s.w, s.h, CELL);
    for (let r = 0; r < s.h; r++) {
      for (let c = 0; c < s.w; c++) {
        const v = s.data[r * s.w + (flip ? s.w - 1 - c : c)];
        if (v !== 255) pic[(y + r) * w + x + c] = v;
      }
    }
  };
  const label = (str, x, y, colour = 5) => {
    for (const [i, ch] of [...str.toUpperCase()].entries()) {
      const g = FONT[ch];
      if (!g) continue;
      for (let r = 0; r < 5; r++)
        for (let b = 0; b < 3; b++) if (g[r] & (4 >> b)) pic[(y + r) * w + x + i * 4 + b] = colour;
    }
  };

  for (const flip of [false, true]) {
    let x = LABEL_W + (flip ? half + 6 : 0);
    for (const n of upright) {
      label(SHORT[n] || '', x, 2);
      x += 16 + GAP;
    }
    label('LIE', x, 2);
  }

  keys.forEach((key, row) => {
    const y = HEAD + GAP + row * ROW_H;
    label(key, 2, y + 10);
    label(ROLE[key] || '', 2, y + 17, 4);
    const c = LU.chars[key];
    for (const flip of [false, true]) {
      let x = LABEL_W + (flip ? half + 6 : 0);
      for (const n of upright) {
        sprite(c[n], x, y, flip);
        x += 16 + GAP;
      }
      // The lying frames stacked in one column: lieR above lieL.
      lying.forEach((n, i) => sprite(c[n], x, y + i * 16, flip));
    }
  });
  if (catFrames.length) {
    const y = HEAD + GAP + keys.length * ROW_H + 2;
    label('cat', 2, y + 2);
    for (const flip of [false, true]) {
      let x = LABEL_W + (flip ? half + 6 : 0);
      for (const n of catFrames) {
        sprite(LU.cat[n], x, y, flip);
        x += 16 + GAP;
      }
    }
  }
  return { pic, w, h };
}

// Palette indices to the canvas's 32-bit pixel words.
function words(pic, PAL) {
  const table = PAL.map(packed);
  return Uint32Array.from(pic, (i) => table[i]);
}

function main() {
  const { dir, args } = pictureDir(process.argv.slice(2));
  const opt = (name, def) => (args.includes(name) ? args[args.indexOf(name) + 1] : def);
  const scale = Number(opt('--scale', 4));
  const out = path.resolve(opt('--out', path.join(dir, 'gallery.png')));
  const page = loadPage({ upTo: 'js/sprites/guests2.js' });
  if (page.errors.length) console.error(page.errors);
  const { pic, w, h } = compose(page.LU);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  writePNG(out, words(pic, page.LU.PAL), w, h, scale);
  console.log(`${out}: ${w * scale} x ${h * scale}`);
}

if (require.main === module) main();

module.exports = { compose, words };

'use strict';
// Debug pictures of the away places, written under docs/:
//   scene-<id>-<period>.png   the place baked for each period in which a trip
//                             may go there, one frame of its animation drawn
//                             over it and presented with its scenery shift
//   scene-<id>-december.png   the same in December (in its last period)
//   scene-<id>-props.png      every hiding place opened, one frame each
// Usage: node tools/places.js [--scale N] [--out DIR] [--time T] [id ...]
// With no ids, every registered place. T is the show clock of the frame
// (default 10 s: the metro's train stands with its doors open).
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('../test/harness.js');
const { writePNG } = require('./png.js');

const W = 384;
const H = 240;
const PERIODS = ['morning', 'midday', 'evening', 'night'];

function args() {
  const a = process.argv.slice(2);
  const opt = { scale: 2, time: 10, out: path.join(__dirname, '..', 'docs'), ids: [] };
  for (let i = 0; i < a.length; i++) {
    if (a[i] === '--scale') opt.scale = Math.max(1, parseInt(a[++i], 10) || 2);
    else if (a[i] === '--out') opt.out = a[++i];
    else if (a[i] === '--time') opt.time = Number(a[++i]) || 0;
    else opt.ids.push(a[i]);
  }
  return opt;
}

// Everything but the director: the pictures show the places alone.
function open() {
  const page = loadPage();
  return page;
}

function frame(LU, S, period, december, t, opened) {
  S.bake(period, december);
  LU.time = t;
  if (S.draw) S.draw(t, { period, december, opened, car: { y: S.feet, door: 0 } });
  if (opened && S.drawOpened) S.drawOpened(opened);
  LU.present(typeof S.shift === 'number' ? S.shift : LU.PERIODS[period].shift);
}

function place(page, id, opt) {
  const LU = page.LU;
  const S = LU.SCENES[id];
  const files = [];
  const periods = S.when ? PERIODS.filter((p) => S.when.includes(p)) : PERIODS;
  for (const period of periods) {
    frame(LU, S, period, false, opt.time, null);
    const file = path.join(opt.out, `scene-${id}-${period}.png`);
    writePNG(file, page.lastImage(), W, H, opt.scale);
    files.push(file);
  }
  frame(LU, S, periods[periods.length - 1], true, opt.time, null);
  const dec = path.join(opt.out, `scene-${id}-december.png`);
  writePNG(dec, page.lastImage(), W, H, opt.scale);
  files.push(dec);

  // The opened props side by side, two to a row, each picture at full size.
  const props = S.spots.map((s) => s.prop);
  const cols = 2;
  const rows = Math.ceil(props.length / cols);
  const sheet = new Uint32Array(W * cols * H * rows);
  props.forEach((prop, n) => {
    frame(LU, S, periods[0], false, opt.time + 0.07, prop);
    const img = page.lastImage();
    const ox = (n % cols) * W;
    const oy = Math.floor(n / cols) * H;
    for (let y = 0; y < H; y++) sheet.set(img.subarray(y * W, y * W + W), (oy + y) * W * cols + ox);
  });
  const sheetFile = path.join(opt.out, `scene-${id}-props.png`);
  writePNG(sheetFile, sheet, W * cols, H * rows, 1);
  files.push(sheetFile);
  return files;
}

function main() {
  const opt = args();
  fs.mkdirSync(opt.out, { recursive: true });
  const page = open();
  const ids = opt.ids.length ? opt.ids : Object.keys(page.LU.SCENES);
  for (const id of ids) {
    if (!page.LU.SCENES[id]) {
      console.error(`no place "${id}"`);
      process.exitCode = 1;
      continue;
    }
    for (const f of place(page, id, opt)) console.log(path.relative(process.cwd(), f));
  }
}

main();

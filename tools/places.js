'use strict';
// Debug pictures of the away places, written under docs/:
//   scene-<id>-<period>.png   a frame of the place, as the director composes
//                             it on arrival, for each period in which a trip
//                             may go there (guests, hypnotist, car included)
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

// The whole page: each picture is a frame the director composes, so the
// place's guests, the hypnotist and (in a lift place) the car are in it.
function open(period, december) {
  const date = december ? '2026-12-10T12:00:00' : '2026-06-15T12:00:00';
  return loadPage({ query: `?seed=4&period=${period}`, date });
}

function frame(page, id, t, prop) {
  const LU = page.LU;
  const D = LU.debug;
  const S = D.scenes[id];
  if (D.where !== id) D.arrive(S, S.entryX);
  D.fx.opened = prop;
  // the hypnotist stands at the hiding place while a prop is open
  const spot = prop && S.spots.find((s) => s.prop === prop);
  if (spot) {
    D.hyp.x = spot.x;
    D.hyp.face = spot.face;
    D.hyp.f = 'search0';
  }
  LU.time = t;
  LU.draw();
  return page.lastImage();
}

function place(id, opt) {
  const files = [];
  const S = open('midday', false).LU.SCENES[id];
  const periods = S.when ? PERIODS.filter((p) => S.when.includes(p)) : PERIODS;
  const last = periods[periods.length - 1];
  const shots = periods.map((p) => [p, p, false]).concat([['december', last, true]]);
  for (const [name, period, december] of shots) {
    const file = path.join(opt.out, `scene-${id}-${name}.png`);
    writePNG(file, frame(open(period, december), id, opt.time, null), W, H, opt.scale);
    files.push(file);
  }

  // The opened props side by side, two to a row, each picture at full size.
  const page = open(periods[0], false);
  const props = S.spots.map((s) => s.prop);
  const cols = 2;
  const rows = Math.ceil(props.length / cols);
  const sheet = new Uint32Array(W * cols * H * rows);
  props.forEach((prop, n) => {
    const img = frame(page, id, opt.time + 0.07, prop);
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
  const known = open('midday', false).LU.debug.scenes;
  const ids = opt.ids.length ? opt.ids : Object.keys(known);
  for (const id of ids) {
    if (!known[id]) {
      console.error(`no place "${id}"`);
      process.exitCode = 1;
      continue;
    }
    for (const f of place(id, opt)) console.log(path.relative(process.cwd(), f));
  }
}

main();

'use strict';
// Debug pictures of the away scenes, written under build/pictures/ (docs/ with --docs):
//   scene-<id>-<period>.png  the place in each period in which a trip may go
//                            there, with its guests and the hypnotist, reached
//                            by a real trip through the frame loop (a few
//                            seconds after arrival)
//   scene-<id>-december.png  the same in December, in the place's last period
//   scene-<id>-props.png     every hiding place open, the hypnotist at it
//   transitions.png          a strip of frames of each transition (lift down,
//                            push, iris) between the hotel and the first place
// Usage: node tools/scenes.js [--docs] [--scale N] [--out DIR] [--after SECONDS] [--window WxH] [id ...]
// (into build/pictures/, docs/ with --docs, or DIR)
//        (no id: every registered place; --window 1920x1080: each place's
//        pictures as that window shows them, -1920x1080 in the names)
const path = require('node:path');
const { loadPage } = require('../test/harness.js');
const { writePNG } = require('./png.js');
const { pictureDir } = require('./picture-dir.js');
const { parseWindow, windowed } = require('./window.js');

const W = 384;
const H = 240;
const PERIODS = ['morning', 'midday', 'evening', 'night'];

function args() {
  const { dir, args: a } = pictureDir(process.argv.slice(2));
  const opt = { scale: 2, out: dir, after: 6, ids: [], window: null };
  for (let i = 0; i < a.length; i++) {
    if (a[i] === '--scale') opt.scale = Math.max(1, parseInt(a[++i], 10) || 2);
    else if (a[i] === '--out') opt.out = a[++i];
    else if (a[i] === '--after') opt.after = Number(a[++i]) || 0;
    else if (a[i] === '--window') {
      opt.window = parseWindow(a[++i]);
      if (!opt.window) throw new Error(`--window wants WIDTHxHEIGHT, not ${a[i]}`);
    } else opt.ids.push(a[i]);
  }
  return opt;
}

// Steps the page's frame loop at 15 frames a second until the trip has
// arrived at id and the doors are open, then `after` seconds more.
function arriveAt(page, id, after) {
  const D = page.LU.debug;
  let ms = 0;
  for (let i = 0; i < 15 * 600; i++) {
    page.frame((ms += 1000 / 15));
    if (D.where === id && !D.trans && D.car.door === 0) break;
  }
  if (D.where !== id) throw new Error(`the show never reached ${id}`);
  for (let i = 0; i < 15 * after; i++) page.frame((ms += 1000 / 15));
}

function scenePictures(opt) {
  const files = [];
  const ids = opt.ids.length ? opt.ids : Object.keys(loadPage({ query: '?seed=1' }).LU.debug.places.scenes);
  for (const id of ids) {
    const when = loadPage({ query: '?seed=1' }).LU.debug.places.scenes[id].when;
    const periods = when ? PERIODS.filter((p) => when.includes(p)) : PERIODS;
    const last = periods[periods.length - 1];
    const shots = periods.map((p) => [p, p, JUNE]).concat([['december', last, DECEMBER]]);
    let page;
    for (const [name, period, date] of shots) {
      page = loadPage({ query: `?seed=11&period=${period}&scene=${id}`, date });
      arriveAt(page, id, opt.after);
      if (page.errors.length) throw new Error(String(page.errors[0]));
      const size = opt.window ? `-${opt.window.w}x${opt.window.h}` : '';
      const file = path.join(opt.out, `scene-${id}-${name}${size}.png`);
      const shot = windowed(page.LU, page.lastImage(), opt.window, page.LU.cropTop);
      writePNG(file, shot.words, W, shot.h, opt.scale);
      files.push(file);
    }
    files.push(propSheet(page, id, opt));
  }
  return files;
}

const JUNE = '2026-06-15T12:00:00';
const DECEMBER = '2026-12-10T12:00:00';

// Every hiding place of the place open in turn, the hypnotist searching at it,
// two pictures to a row at full size.
function propSheet(page, id, opt) {
  const LU = page.LU;
  const D = LU.debug;
  const S = D.places.scenes[id];
  const cols = 2;
  const rows = Math.ceil(S.spots.length / cols);
  const out = new Uint32Array(W * cols * H * rows);
  S.spots.forEach((spot, n) => {
    D.fx.opened = spot.prop;
    D.hyp.x = spot.x;
    D.hyp.y = typeof spot.y === 'number' ? spot.y : S.feet; // a high spot is searched from above
    D.hyp.face = spot.face;
    D.hyp.f = 'search0';
    LU.draw();
    const img = page.lastImage();
    const ox = (n % cols) * W;
    const oy = Math.floor(n / cols) * H;
    for (let y = 0; y < H; y++) out.set(img.subarray(y * W, y * W + W), (oy + y) * W * cols + ox);
  });
  D.fx.opened = null;
  D.hyp.y = S.feet;
  const file = path.join(opt.out, `scene-${id}-props.png`);
  writePNG(file, out, W * cols, H * rows, 1);
  return file;
}

// The transitions between the hotel (the hypnotist in the car on floor 1) and
// the first place, composed from two real snapshots at fixed moments: one row
// per transition, five frames each.
const MOMENTS = [0.1, 0.3, 0.5, 0.7, 0.9];
const KINDS = [
  ['lift', 'down'],
  ['push', -1],
  ['iris', 0],
];

function transitionStrip(opt) {
  const page = loadPage({ query: '?seed=11&period=evening' });
  const LU = page.LU;
  const D = LU.debug;
  const id = Object.keys(D.places.scenes)[0];
  if (!id) return [];
  const S = D.places.scenes[id];
  // The hotel as each transition leaves it: the hypnotist in the shut car for
  // the lift and the iris, at the street door facing out for the push.
  const hotel = {};
  D.car.door = 1;
  hotel.lift = D.picture.snapshot('lift');
  hotel.iris = D.picture.snapshot('iris');
  D.car.door = 0;
  D.hyp.x = 22;
  D.hyp.face = -1;
  hotel.push = D.picture.snapshot('push');
  // each picture darkened as its own place, as the page composes them
  for (const k in hotel) D.picture.darken(hotel[k], D.picture.shift());
  D.places.arrive(S, S.entryX);
  const place = {
    lift: D.picture.snapshot('lift'),
    push: D.picture.snapshot('push'),
    iris: D.picture.snapshot('iris'),
  };
  for (const k in place) D.picture.darken(place[k], D.picture.shift());
  const half = 1;
  const fw = W / half;
  const fh = H / half;
  const gap = 4;
  const out = new Uint32Array((MOMENTS.length * (fw + gap) - gap) * (KINDS.length * (fh + gap) - gap));
  const ow = MOMENTS.length * (fw + gap) - gap;
  out.fill(0xff202020);
  KINDS.forEach(([kind, dir], row) => {
    const from = hotel[kind];
    const to = place[kind];
    const dur = { lift: 2.4, push: 1.2, iris: 1.8 }[kind];
    MOMENTS.forEach((p, col) => {
      D.picture.composite({ kind, dir, from, to, t: p * dur, dur });
      LU.present(0);
      const img = page.lastImage();
      for (let y = 0; y < fh; y++)
        for (let x = 0; x < fw; x++)
          out[(row * (fh + gap) + y) * ow + col * (fw + gap) + x] = img[y * half * W + x * half];
    });
  });
  const file = path.join(opt.out, 'transitions.png');
  writePNG(file, out, ow, out.length / ow, 1);
  return [file];
}

function main() {
  const opt = args();
  // a window's pictures are the places as it shows them; the sheets stay whole
  const files = opt.window ? scenePictures(opt) : scenePictures(opt).concat(transitionStrip(opt));
  for (const f of files) console.log(path.relative(process.cwd(), f));
}

main();

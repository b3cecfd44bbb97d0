'use strict';
// Debug pictures of the hotel and the tools, written under build/pictures/ (docs/ with --docs):
//   hotel-<period>.png  the baked background of each period, presented with
//                       the period's shift, so night darkening and lit cones show
//   tools.png           the nine icons, and every tool effect at a few moments
// Usage: node tools/hotel.js [--docs] [--scale N] [--name TEXT] [--out DIR] [--window WxH]
// (--window 1920x1080: the hotel as that window shows it, -1920x1080 in the names)
// (into build/pictures/, docs/ with --docs, or DIR)
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('../test/harness.js');
const { writePNG } = require('./png.js');
const { pictureDir } = require('./picture-dir.js');
const { parseWindow, windowed } = require('./window.js');

const W = 384;
const H = 240;

function args() {
  const { dir, args: a } = pictureDir(process.argv.slice(2));
  const opt = { scale: 2, name: undefined, out: dir, window: null };
  for (let i = 0; i < a.length; i++) {
    if (a[i] === '--scale') opt.scale = Math.max(1, parseInt(a[++i], 10) || 2);
    else if (a[i] === '--name') opt.name = a[++i];
    else if (a[i] === '--out') opt.out = a[++i];
    else if (a[i] === '--window') {
      opt.window = parseWindow(a[++i]);
      if (!opt.window) throw new Error(`--window wants WIDTHxHEIGHT, not ${a[i]}`);
    }
  }
  return opt;
}

// Only the scripts the hotel and the tools need: the pictures must not depend
// on the characters or the director being finished.
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/scenes/verod.js', 'js/tools.js'];

function open(name) {
  return loadPage({ only: SCRIPTS, config: name === undefined ? undefined : { name } });
}

function hotel(opt) {
  const page = open(opt.name);
  const LU = page.LU;
  const files = [];
  for (const period of Object.keys(LU.PERIODS)) {
    LU.bakeVerod(period);
    LU.present(LU.PERIODS[period].shift);
    const size = opt.window ? `-${opt.window.w}x${opt.window.h}` : '';
    const file = path.join(opt.out, `hotel-${period}${size}.png`);
    const shot = windowed(LU, page.lastImage(), opt.window, LU.verod.CROP_TOP);
    writePNG(file, shot.words, W, shot.h, opt.scale);
    files.push(file);
  }
  return files;
}

// The sheet is pasted together from crops of presented frames.
function sheet(w, h) {
  const px = new Uint32Array(w * h);
  return {
    w,
    h,
    px,
    paste(img, sx, sy, cw, ch, dx, dy) {
      for (let y = 0; y < ch; y++) {
        for (let x = 0; x < cw; x++) px[(dy + y) * w + dx + x] = img[(sy + y) * W + sx + x];
      }
    },
  };
}

const BG = 3; // a middle grey, so dark tools and bright lights both show
const CELL_W = 128;
const CELL_H = 96;
const HAND = [180, 112];
// prettier-ignore
const MOMENTS = {
  pendulum: [0, 0.2, 0.45, 0.75],
  disc: [0, 0.15, 0.6, 1.2],
  penlight: [0, 0.3, 0.6, 0.9],
  pen: [0.5, 1.3, 2.1, 2.5],
  wand: [0.5, 0.95, 1.05, 1.25],
  glasses: [0, 0.1, 0.2, 0.3],
};

function tools(opt) {
  const page = open(opt.name);
  const LU = page.LU;
  const kinds = ['pendulum', 'disc', 'penlight', 'pen', 'wand', 'glasses', 'sock', 'duck', 'banana'];
  const names = Object.keys(MOMENTS);
  const top = 48;
  const out = sheet(CELL_W * 4, top + CELL_H * names.length);

  LU.rect(0, 0, W, H, BG);
  LU.time = 0.1;
  kinds.forEach((k, i) => {
    LU.icon(k, 22 + 42 * i, 32);
    LU.text(k.toUpperCase(), 22 + 42 * i - Math.floor(LU.textW(k, true) / 2), 38, 5, 2, true);
  });
  LU.present(0);
  out.px.fill(page.lastImage()[0]);
  out.paste(page.lastImage(), 0, 0, W, top, 64, 0);

  names.forEach((name, row) => {
    MOMENTS[name].forEach((t, col) => {
      const face = col % 2 === 0 ? 1 : -1;
      const tgt = [HAND[0] + 44 * face, HAND[1] - 14];
      const eye = [HAND[0], HAND[1] - 8];
      LU.rect(0, 0, W, H, BG);
      // stand-ins for the hypnotist's hand and the guest's head
      LU.rect(HAND[0], HAND[1], 2, 2, 25);
      LU.rect(tgt[0] - 2, tgt[1] - 2, 5, 5, 24);
      const v = LU.TOOLS[name].draw(t, HAND, face, tgt, eye);
      const pose = LU.TOOLS[name].pose;
      const label = `${name} ${t}S ${typeof pose === 'function' ? pose(t) : pose} ${v.toFixed(2)}`;
      const x0 = HAND[0] - CELL_W / 2;
      const y0 = HAND[1] - CELL_H / 2 - 8;
      LU.text(label.toUpperCase(), x0 + 2, y0 + 2, 5, 2, true);
      LU.rect(x0 + CELL_W - 1, y0, 1, CELL_H, 1);
      LU.rect(x0, y0 + CELL_H - 1, CELL_W, 1, 1);
      LU.present(0);
      out.paste(page.lastImage(), x0, y0, CELL_W, CELL_H, col * CELL_W, top + row * CELL_H);
    });
  });
  const file = path.join(opt.out, 'tools.png');
  writePNG(file, out.px, out.w, out.h, opt.scale);
  return [file];
}

function main() {
  const opt = args();
  fs.mkdirSync(opt.out, { recursive: true });
  const files = opt.window ? hotel(opt) : [...hotel(opt), ...tools(opt)];
  for (const f of files) console.log(path.relative(process.cwd(), f));
}

main();

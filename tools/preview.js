'use strict';
// Makes the still picture the host shows in a preview window: one composed
// frame of the show in the evening palette, doubled to 768 × 480. The lift
// stands at the top floor; the hypnotist puts the cook to sleep in the top
// right room inside the spiral disc's dotted ring; a guest sleeps with a "Z"
// on the left; other guests stand in their rooms, the cat walks the lounge,
// and the lobby poster welcomes "VEROD LUNARA".
//
// Usage: node tools/preview.js [out.png]   (default host/assets/preview.png)
//
// The frame is drawn by the page's own scripts in the test harness (no
// browser), at a fixed wall-clock time, so the same page always gives the same
// picture; a test checks the committed file against it.
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('../test/harness.js');
const { encode } = require('./png.js');

const W = 384;
const H = 240;
const SCALE = 2;
const OUT = path.join(__dirname, '..', 'host', 'assets', 'preview.png');

// An October evening: the evening palette, no Christmas dressing, the lounge
// clock at twenty to eight.
const WHEN = '2026-10-14T19:40:00';
const QUERY = '?seed=7&period=evening&hypnotist=man&name=Verod%20Lunara';

// The composition: who stands where ([key, floor, wing, x]), and the moment
// of the spiral disc's effect when its outer ring circles the cook and the
// hypnotist both.
// prettier-ignore
const COMPOSITION = {
  guests: [
    ['kok', 4, 'R', 300],
    ['piccolo', 3, 'L', 150],
    ['diva', 3, 'R', 330],
    ['turist', 2, 'L', 120],
    ['forretning', 2, 'R', 250],
    ['stuepige', 1, 'L', 146],
  ],
  sleeper: 'piccolo',
  hypnotist: { x: 278, face: 1, pose: 'castFwd' },
  disc: { t: 1.05 },
  cat: { x: 300, face: -1, f: 'walk1' },
  time: 13.0,
};

function compose() {
  const page = loadPage({ query: QUERY, date: WHEN, viewport: { w: W * SCALE, h: H * SCALE } });
  const LU = page.LU;
  const D = LU.debug;
  const C = COMPOSITION;
  const WING = { L: [26, 166], R: [218, 358] };
  const FEET = LU.verod.FEET;

  const gs = D.guests;
  gs.length = 0;
  for (const [key, floor, wing, x] of C.guests) {
    const g = D.cast.newGuest(key, floor, WING[wing], x, FEET[floor]);
    g.face = x < 192 ? 1 : -1;
    gs.push(g);
  }
  const cook = gs[0];
  cook.state = 'still';
  cook.face = -1;
  cook.f = 'sway1';
  const sleeper = gs.find((g) => g.key === C.sleeper);
  sleeper.state = 'lie';
  sleeper.dir = -1;
  sleeper.f = 'lieL';
  sleeper.sleep = 30;

  const hyp = D.hyp;
  hyp.floor = 4;
  hyp.y = FEET[4];
  hyp.x = C.hypnotist.x;
  hyp.face = C.hypnotist.face;
  hyp.f = C.hypnotist.pose;
  D.car.y = FEET[4];
  D.car.door = 0;
  Object.assign(D.cast.cat, C.cat, { sit: 0 });
  D.fx.eff = { tool: 'disc', t: C.disc.t, g: cook, v: null };
  D.fx.bubbles.length = 0;
  D.fx.icon = null;
  D.fx.dust.length = 0;
  LU.zoom = null;
  LU.time = C.time;

  LU.draw();
  if (page.errors.length) throw new Error('the page failed: ' + page.errors[0].join(' '));
  return encode(page.lastImage(), W, H, SCALE);
}

if (require.main === module) {
  const out = process.argv[2] || OUT;
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, compose());
  console.log('wrote', out);
}

module.exports = { compose, OUT };

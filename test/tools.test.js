'use strict';
// The tools: pop-up icons and the effects' pixels, poses and sway values.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const W = 384;
const H = 240;
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/tools.js'];

function open() {
  return loadPage({ only: SCRIPTS }).LU;
}

// A framebuffer of an impossible colour, so every written pixel shows.
function blank(LU) {
  LU.idx.fill(255);
  LU.lay.fill(0);
}
// The written pixels as { "x,y": colour }, checking they are all on layer 2.
function drawn(LU) {
  const out = {};
  for (let i = 0; i < W * H; i++) {
    if (LU.idx[i] === 255) continue;
    const key = `${i % W},${Math.floor(i / W)}`;
    assert.equal(LU.lay[i], 2, `pixel ${key} on layer 2`);
    out[key] = LU.idx[i];
  }
  return out;
}
const pts = (list, c) => Object.fromEntries(list.map(([x, y]) => [`${x},${y}`, c]));
const ofColour = (map, c) =>
  Object.keys(map)
    .filter((k) => map[k] === c)
    .sort();

test('the icon frame and pointer for a fractional centre', () => {
  const LU = open();
  for (const kind of ['pendulum', 'disc', 'penlight', 'pen', 'wand', 'glasses', 'sock', 'duck', 'banana']) {
    blank(LU);
    LU.icon(kind, 100.4, 100);
    const px = drawn(LU);
    const keys = Object.keys(px);
    const xs = keys.map((k) => +k.split(',')[0]);
    const ys = keys.map((k) => +k.split(',')[1]);
    assert.deepEqual(
      [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)],
      [90, 109, 78, 99],
      kind,
    );
    assert.equal(keys.length, 400 + 3, `${kind}: the square and three pointer pixels`);
    for (const k of ['99,98', '100,98', '99,99']) assert.equal(px[k], 0, `${kind} pointer ${k}`);
    for (let i = 0; i < 20; i++) {
      for (const k of [`${90 + i},78`, `${90 + i},97`, `90,${78 + i}`, `109,${78 + i}`])
        assert.equal(px[k], 0, k);
    }
    for (let i = 0; i < 18; i++) {
      for (const k of [`${91 + i},79`, `${91 + i},96`, `91,${79 + i}`, `108,${79 + i}`])
        assert.equal(px[k], 5, k);
    }
  }
});

test('icon pictures', () => {
  const LU = open();
  const field = (kind) => {
    blank(LU);
    LU.icon(kind, 10, 22); // field's top-left at (2, 2)
    const px = drawn(LU);
    return (x, y) => px[`${x + 2},${y + 2}`];
  };
  const pend = field('pendulum');
  assert.deepEqual(
    [pend(8, 2), pend(8, 9), pend(6, 10), pend(10, 13), pend(7, 11), pend(8, 1)],
    [3, 3, 18, 18, 19, 9],
  );

  const banana = field('banana');
  const rows = [];
  for (let i = 0; i < 10; i++) {
    for (let y = 0; y < 16; y++) if (banana(3 + i, y) === 18) rows.push(y);
  }
  // the last column's lower pixel is the stalk
  assert.deepEqual(rows, [4, 6, 8, 9, 10, 10, 9, 8, 6]);
  assert.deepEqual([banana(12, 4), banana(12, 3), banana(3, 3)], [10, 19, 19]);

  const pen = field('pen');
  assert.deepEqual([pen(2, 13), pen(3, 12), pen(10, 5), pen(11, 4), pen(12, 3)], [0, 6, 6, 18, 18]);

  const wand = field('wand');
  assert.deepEqual(
    [wand(2, 13), wand(10, 5), wand(11, 4), wand(12, 3), wand(13, 1), wand(13, 2)],
    [0, 0, 5, 5, 31, 9],
  );

  const glasses = field('glasses');
  assert.deepEqual(
    [glasses(1, 6), glasses(7, 7), glasses(4, 7), glasses(11, 8), glasses(13, 9)],
    [0, 9, 29, 31, 0],
  );

  // the disc's rings close in toward the centre: a sixth of a second moves them one pixel
  LU.time = 0;
  let disc = field('disc');
  assert.deepEqual([disc(8, 8), disc(9, 8), disc(10, 8), disc(14, 8), disc(15, 8)], [5, 28, 5, 5, 9]);
  LU.time = 1 / 6 + 1e-9;
  disc = field('disc');
  assert.deepEqual([disc(8, 8), disc(9, 8), disc(10, 8)], [28, 5, 28]);
});

test('the pendulum hangs straight down at t = 0 and swings toward larger x first', () => {
  const LU = open();
  const P = LU.TOOLS.pendulum;
  blank(LU);
  assert.equal(P.draw(0, [100, 100], -1), 0);
  const chain = [];
  for (let y = 102; y <= 111; y++) chain.push([100, y]);
  const bob = [];
  for (let y = 112; y <= 114; y++) for (let x = 99; x <= 101; x++) bob.push([x, y]);
  assert.deepEqual(drawn(LU), { ...pts(chain, 4), ...pts(bob, 18), '99,112': 19, '100,115': 17 });

  // a quarter swing: a = 0.6 rad, the bob 6 columns right, whatever the facing
  const t = Math.PI / 2 / 4.2;
  for (const face of [1, -1]) {
    blank(LU);
    assert.ok(Math.abs(P.draw(t, [100, 100], face) - 1) < 1e-9);
    assert.equal(drawn(LU)['105,110'], 19, `face ${face}`);
  }

  // a hand at x.7 keeps the bob under its chain and the highlight on the bob
  blank(LU);
  P.draw(0, [100.7, 100.2], 1);
  const px = drawn(LU);
  assert.deepEqual(
    [px['100,111'], px['99,112'], px['101,114'], px['102,112'], px['100,115']],
    [4, 19, 18, undefined, 17],
  );
});

test('the disc draws two ripples at t = 0 and the third once it passes radius 4', () => {
  const LU = open();
  const D = LU.TOOLS.disc;
  const cases = [
    // [t, face, centre, colours expected at the ripples' rightmost points]
    [0, 1, [102, 98], { '115,98': 29, '128,98': 5 }],
    [0, -1, [98, 98], { '111,98': 29, '124,98': 5 }],
    [0.18, 1, [102, 98], {}],
    [0.2, 1, [102, 98], { '106,98': 27 }],
  ];
  for (const [t, face, [cx, cy], rings] of cases) {
    blank(LU);
    D.draw(t, [100, 100], face);
    const px = drawn(LU);
    for (const [k, c] of Object.entries(rings)) assert.equal(px[k], c, `t ${t} face ${face} ${k}`);
    if (t < 0.18 + 1e-9) assert.deepEqual(ofColour(px, 27), [], `t ${t}: no first ripple yet`);
    // the centre's band: floor(1.4 r - 8 t) even is white, odd black
    assert.equal(px[`${cx},${cy}`], Math.floor(-8 * t) & 1 ? 0 : 5, `t ${t} centre`);
    assert.equal(px[`${cx + 1},${cy}`], Math.floor(1.4 - 8 * t) & 1 ? 0 : 5, `t ${t} next to centre`);
    assert.equal(px[`${cx + 4},${cy + 4}`], undefined, 'outside the disc');
  }
  assert.ok(Math.abs(D.draw(0.3, [100, 100], 1) - Math.sin(1.8)) < 1e-12);
});

test('the penlight: no beam for a guest 3 pixels away; a beam that slopes and shimmers', () => {
  const LU = open();
  const P = LU.TOOLS.penlight;
  for (const [face, gx] of [
    [1, 103],
    [-1, 97],
    [1, 102],
  ]) {
    blank(LU);
    P.draw(0.5, [100, 100], face, [gx, 80]);
    assert.deepEqual(
      drawn(LU),
      { '100,100': 2, [`${100 + face},100`]: 2, [`${100 + 2 * face},100`]: 19 },
      `gx ${gx}`,
    );
  }

  blank(LU);
  assert.equal(P.draw(0, [100, 100], -1, [60, 100]), 0);
  let px = drawn(LU);
  assert.deepEqual([px['97,99'], px['97,100'], px['97,101']], [19, undefined, 19]);
  const cols = Object.keys(px).map((k) => +k.split(',')[0]);
  assert.deepEqual([Math.min(...cols), Math.max(...cols)], [61, 100], 'beam runs left to the head');
  blank(LU);
  P.draw(0.125, [100, 100], -1, [60, 100]);
  px = drawn(LU);
  assert.deepEqual([px['97,99'], px['97,100'], px['97,101']], [undefined, 19, undefined]);

  // sloping to the head's row: the last column's centre is at 100 + nearest(-19.5) = 81
  blank(LU);
  P.draw(0, [100, 100], 1, [140, 80]);
  px = drawn(LU);
  const last = Object.keys(px)
    .filter((k) => k.startsWith('139,'))
    .map((k) => +k.split(',')[1]);
  assert.deepEqual([Math.min(...last), Math.max(...last)], [74, 88]); // centre 81, spread 7
});

test('the wand and its starburst', () => {
  const LU = open();
  const Wd = LU.TOOLS.wand;
  const burst = (dists) => {
    const out = [];
    for (const [dx, dy] of [
      [1, 0],
      [-1, 0],
      [0, 1],
      [0, -1],
      [1, 1],
      [-1, -1],
      [1, -1],
      [-1, 1],
    ]) {
      for (const d of dists) out.push(`${200 + d * dx},${50 + d * dy}`);
    }
    return [...new Set(out)].sort();
  };
  const cases = [
    [0.9, []],
    [0.95, burst([0, 2])],
    [1.0, burst([2, 4])],
    [1.25, burst([6, 8])],
    [2, burst([6, 8])],
  ];
  for (const [t, want] of cases) {
    blank(LU);
    assert.equal(Wd.draw(t, [100, 100], 1, [200, 50]), 1);
    assert.deepEqual(ofColour(drawn(LU), 31), want, `t ${t}`);
  }
  for (const face of [1, -1]) {
    blank(LU);
    Wd.draw(0, [100, 100], face, [200, 50]);
    const rise = [0, 1, 1, 2, 2, 3, 3, 4];
    const want = {};
    rise.forEach((r, i) => (want[`${100 + face * i},${100 - r}`] = i < 6 ? 0 : 5));
    assert.deepEqual(drawn(LU), want, `face ${face}`);
  }
});

test("the glasses' extra pixel lies inside the bar facing left and lengthens it facing right", () => {
  const LU = open();
  const G = LU.TOOLS.glasses;
  const cases = [
    // [face, eye, black columns]
    [-1, [100, 80], [97, 99, 100, 102]],
    [1, [100, 80], [97, 99, 100, 102, 103]],
    [1, [100.6, 80], [97, 99, 100, 102, 103]],
    [-1, [100.6, 80], [97, 99, 100, 102]],
  ];
  for (const [face, eye, black] of cases) {
    blank(LU);
    assert.equal(G.draw(0, [0, 0], face, [0, 0], eye), 1);
    const px = drawn(LU);
    assert.deepEqual(ofColour(px, 0), black.map((x) => `${x},80`).sort(), `face ${face} eye ${eye}`);
    assert.deepEqual(ofColour(px, 29), ['101,80', '98,80']);
  }
  for (const [t, lens] of [
    [0.05, 29],
    [0.15, 31],
    [0.25, 19],
    [0.35, 29],
  ]) {
    blank(LU);
    G.draw(t, [0, 0], 1, [0, 0], [100, 80]);
    assert.equal(drawn(LU)['98,80'], lens, `t ${t}`);
  }
});

test('the tool table: order, poses, durations, sway values; snap draws nothing', () => {
  const LU = open();
  const T = LU.TOOLS;
  assert.deepEqual(Object.keys(T), ['pendulum', 'disc', 'penlight', 'pen', 'wand', 'glasses', 'snap']);
  const pose = (name, t) => (typeof T[name].pose === 'function' ? T[name].pose(t) : T[name].pose);
  // prettier-ignore
  const cases = [
    // [tool, t, pose, dur, value]
    ['pendulum', 1, 'castFwd', 2.6, Math.sin(4.2)],
    ['disc', 1, 'castFwd', 2.4, Math.sin(6)],
    ['penlight', 1, 'castFwd', 2.2, Math.sin(3)],
    ['pen', 1.19, 'castHigh', 2.6, 1],
    ['pen', 1.2, 'castFwd', 2.6, -1],
    ['pen', 1.99, 'castFwd', 2.6, -1],
    ['pen', 2, 'castLow', 2.6, -1],
    ['wand', 0.89, 'castHigh', 1.4, 1],
    ['wand', 0.9, 'castFwd', 1.4, 1],
    ['glasses', 1, 'idle0', 1.6, 1],
    ['snap', 0.5, 'castFwd', 1, 1],
  ];
  for (const [name, t, p, dur, v] of cases) {
    blank(LU);
    assert.equal(pose(name, t), p, `${name} pose at ${t}`);
    assert.equal(T[name].dur, dur, `${name} dur`);
    assert.equal(T[name].draw(t, [100, 100], 1, [140, 90], [100, 80]), v, `${name} value at ${t}`);
    if (name === 'snap') assert.deepEqual(drawn(LU), {});
  }
  // the pen: six pixels up from beside the hand
  blank(LU);
  T.pen.draw(0, [100, 100], -1);
  assert.deepEqual(drawn(LU), {
    ...pts(
      [
        [101, 99],
        [101, 98],
        [101, 97],
        [101, 96],
      ],
      6,
    ),
    ...pts(
      [
        [101, 95],
        [101, 94],
      ],
      18,
    ),
  });
});

test('effects at the picture edges clip and never wrap', () => {
  const LU = open();
  for (const name of ['pendulum', 'disc', 'penlight', 'pen', 'wand', 'glasses']) {
    for (const [hand, face] of [
      [[0, 0], -1],
      [[383, 239], 1],
    ]) {
      blank(LU);
      LU.TOOLS[name].draw(1.2, hand, face, [hand[0] + 60 * face, hand[1]], hand);
      for (const k of Object.keys(drawn(LU))) {
        const x = +k.split(',')[0];
        assert.ok(Math.abs(x - hand[0]) < 60, `${name} at ${hand}: stray pixel ${k}`);
      }
    }
  }
});

'use strict';
// The dream: its record, the sky mask that keeps the baked things in front of
// the spiral, the spiral and the stars, the sheep, and what opens when.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const W = 384;

// The whole page: the dream draws the hotel's bed and cat.
function open(query) {
  const page = loadPage({ query });
  return { page, LU: page.LU, S: page.LU.SCENES.dream };
}
const at = (LU, x, y) => LU.idx[y * W + x];
const layerAt = (LU, x, y) => LU.lay[y * W + x];
const plain = (v) => JSON.parse(JSON.stringify(v));
const SPIRAL = [27, 28, 29, 6];
const STAR = [5, 19, 31];

function baked(LU, S) {
  S.bake('night', false);
  const idx = LU.idx.slice();
  const lay = LU.lay.slice();
  const frame = (t, opened = null, prop = null) => {
    LU.idx.set(idx);
    LU.lay.set(lay);
    LU.time = t;
    S.draw(t, { period: 'night', december: false, opened, car: { y: 208, door: 0 } });
    if (prop) S.drawOpened(prop);
  };
  frame.idx = idx;
  frame.lay = lay;
  return frame;
}

test('the record: at night only, through an iris from the hotel, never darkened', () => {
  const { S } = open();
  // cropTop is pinned with the other places' in crop.test.js
  const { bake, draw, drawOpened, spots, guests, cropTop, ...fields } = S;
  assert.deepEqual(plain(fields), {
    id: 'dream',
    name: 'Drømmen',
    link: 'iris',
    dir: null,
    from: 'verod',
    feet: 208,
    x0: 24,
    x1: 360,
    entryX: 196,
    exitX: 196,
    lift: false,
    shift: 0,
    when: ['night'],
  });
  assert.deepEqual(plain(guests), ['bedstemor', 'oberst', 'piccolo', 'stuepige']);
  assert.deepEqual(plain(spots.map((s) => [s.tool, s.x, s.face, s.prop])), [
    ['wand', 66, -1, 'door'],
    ['disc', 124, -1, 'hat'],
    ['penlight', 150, -1, 'bed'],
    ['pendulum', 226, 1, 'clock'],
  ]);
  assert.ok(typeof bake === 'function' && typeof draw === 'function' && typeof drawOpened === 'function');
});

test('a trip never goes to the dream outside the night, and does at night', () => {
  for (const period of ['morning', 'midday', 'evening', 'night']) {
    const { LU } = open(`?seed=3&period=${period}`);
    const seen = new Set();
    for (let i = 0; i < 200; i++) seen.add(LU.debug.places.next());
    assert.equal(seen.has('dream'), period === 'night', period);
  }
});

test('baking paints every pixel and gives the same picture and the same sky every time', () => {
  const { LU, S } = open();
  LU.idx.fill(99);
  S.bake('night', false);
  assert.equal(
    LU.idx.findIndex((v) => v > 31),
    -1,
  );
  const first = LU.idx.slice();
  const sky = [];
  for (let y = 0; y < 196; y++) for (let x = 0; x < W; x++) sky.push(LU.DREAM.isSky(x, y) ? 1 : 0);
  const frame = baked(LU, S);
  frame(12.3); // a drawn frame in between must not leak into the next bake
  S.bake('midday', true);
  assert.deepEqual(LU.idx, first);
  for (let y = 0, i = 0; y < 196; y++) {
    for (let x = 0; x < W; x++, i++) assert.equal(LU.DREAM.isSky(x, y) ? 1 : 0, sky[i], `sky at ${x},${y}`);
  }
});

test('what stands in front of the sky is never repainted by the spiral', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  // [x, y, what]: pixels above row 196 that are not sky
  const solid = [
    [352, 30, 'the moon'],
    [354, 30, 'the moon’s rim'],
    [202, 188, 'a cloud top'],
    [358, 128, 'the top step'],
    [108, 190, 'the hat’s crown'],
  ];
  for (const [x, y, what] of solid) assert.equal(LU.DREAM.isSky(x, y), false, what);
  assert.equal(LU.DREAM.isSky(10, 10), true);
  assert.equal(LU.DREAM.isSky(344, 30), true, 'the dark of the crescent is sky');
  assert.equal(LU.DREAM.isSky(192, 196), false, 'the floor is never sky');
  // Regions with nothing that moves: the moon, the clouds between the bed and
  // the clock, the lower steps. Their baked pixels survive; their sky does not.
  const regions = [
    [334, 20, 354, 40],
    [180, 180, 228, 195],
    [320, 140, 357, 195],
  ];
  const repainted = new Set();
  for (const t of [0, 3.1, 7.7, 12.5, 40]) {
    frame(t);
    for (const [x0, y0, x1, y1] of regions) {
      for (let y = y0; y <= y1; y++) {
        for (let x = x0; x <= x1; x++) {
          const i = y * W + x;
          if (LU.DREAM.isSky(x, y)) {
            assert.ok(SPIRAL.includes(LU.idx[i]) || STAR.includes(LU.idx[i]), `sky at ${x},${y}`);
            if (LU.idx[i] !== frame.idx[i]) repainted.add(i);
          } else {
            assert.equal(LU.idx[i], frame.idx[i], `solid at ${x},${y}, time ${t}`);
          }
        }
      }
    }
  }
  assert.ok(repainted.size > 100, 'the spiral does turn behind them');
});

test('the spiral: a plum eye, two arms drifting outwards', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  // [x, y, show time, colour]
  const cases = [
    [192, 92, 0, 29], // the eye
    [196, 92, 0, 29], // r = 4
    [197, 92, 0, 28], // r = 5: the eye's rim
    [200, 92, 0, 28],
    [201, 92, 0, 27], // r = 9, f = 0.375
    [300, 92, 0, 6], // r = 108, f = 0.5
    [300, 92, 0.5, 28], // f = 0.46
    [300, 92, 0.875, 28], // f = 0.43
    [300, 92, 1.125, 27], // f = 0.41
    [300, 92, 2, 27], // f = 0.34
    [300, 92, 25, 6], // one turn later, the same
    [192, 200 - 108, 0, 29],
  ];
  for (const [x, y, t, c] of cases) {
    frame(t);
    assert.deepEqual([at(LU, x, y), layerAt(LU, x, y)], [c, 0], `${x},${y} at ${t}`);
  }
});

test('the stars twinkle, each hidden one beat in seven, none near the eye', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  // [star, x, y, show time, colour or null when hidden]
  const cases = [
    [0, 13, 5, 0, null], // (0 + 0) mod 7 = 0
    [0, 13, 5, 1, 19], // ⌊3t⌋ = 3: odd
    [0, 13, 5, 1.4, 31], // ⌊3t⌋ = 4: even
    [1, 102, 52, 0, 5],
    [1, 102, 52, 4, null], // 1 + ⌊6⌋ = 7
    [6, 163, 117, 0, 5], // 38 pixels from the eye: shown
  ];
  for (const [i, x, y, t, c] of cases) {
    frame(t);
    if (c === null) assert.ok(SPIRAL.includes(at(LU, x, y)), `star ${i} hidden at ${t}`);
    else assert.equal(at(LU, x, y), c, `star ${i} at ${t}`);
  }
  // Star 2 sits 7 pixels from the eye and never shows.
  for (let t = 0; t < 5; t += 0.1) {
    frame(t);
    assert.ok(SPIRAL.includes(at(LU, 191, 99)), `star 2 at ${t}`);
  }
});

test('the sheep crosses the sky every 51 seconds and passes behind the cat', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  const black = (x0, y0, x1, y1) => {
    let n = 0;
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) if (at(LU, x, y) === 0) n++;
    return n;
  };
  frame(0);
  assert.equal(black(0, 100, 20, 140), 0, 'at time 0 it is still off-screen at the left');
  // At 10 s (and one crossing later) it is at x 50, y 128: head 61-64 × 129-132.
  for (const t of [10, 10 + 460 / 9]) {
    frame(t);
    assert.equal(black(61, 129, 64, 132), 15, `head at ${t}`);
    assert.equal(at(LU, 63, 130), 5, `eye at ${t}`);
    assert.equal(at(LU, 55, 130), 5, `fleece at ${t}`);
  }
  // Over the cat on the top step (x 362, y 116): every cat pixel wins.
  const t = 402 / 9;
  frame(t);
  const cat = LU.cat.sit1;
  let over = 0;
  for (let r = 0; r < cat.h; r++) {
    for (let c = 0; c < cat.w; c++) {
      const v = cat.data[r * cat.w + cat.w - 1 - c];
      if (v === LU.CLEAR) continue;
      const x = 358 + c;
      const y = 128 - cat.h + r;
      assert.deepEqual([at(LU, x, y), layerAt(LU, x, y)], [v, 1], `cat at ${x},${y}`);
      if (y <= 122 && x >= 362) over++;
    }
  }
  assert.ok(over > 0, 'the sheep really is behind part of the cat');
});

test('door and clock open with the search; the hat and the bed only through their overlays', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  // [opened, overlay, x, y, colour, layer]; no colour: the frame is the idle one
  const cases = [
    [null, null, 46, 180, 12, 0], // the shut door's leaf
    ['door', null, 46, 180, 5, 2], // the teal glow's white core
    ['door', null, 30, 190, 12, 0], // the leaf swung open to the left
    ['clock', null, 233, 190, 9, 0], // the glass door swung out
    ['hat', null], // searching the hat or the bed changes nothing by itself
    ['bed', null],
    ['hat', 'hat', 104, 183, 28, 2], // the overlay lifts the disc out of the hat
  ];
  frame(3);
  const idle = LU.idx.slice();
  assert.notEqual(at(LU, 233, 190), 9, 'the clock shut');
  for (const [opened, prop, x, y, c, l] of cases) {
    frame(3, opened, prop);
    if (x === undefined) assert.deepEqual(LU.idx, idle, `${opened} alone draws nothing more`);
    else assert.deepEqual([at(LU, x, y), layerAt(LU, x, y)], [c, l], `${opened}/${prop} at ${x},${y}`);
  }
  // The clock's pendulum glows while its door is open: its highlight's layer.
  const d = Math.floor(3 * Math.sin(9) + 0.5);
  frame(3);
  assert.equal(layerAt(LU, 243 + d, 195), 0);
  frame(3, 'clock');
  assert.equal(layerAt(LU, 243 + d, 195), 2);
  // The lifted pillow rides with the floating bed.
  frame(3, 'bed', 'bed');
  const y = 196 + Math.floor(3 * Math.sin(3 * (0.9 + 0.39) + 6) + 0.5) - 13;
  assert.deepEqual([at(LU, 136, y - 3), at(LU, 136, y + 1)], [5, 0]);
});

test('a night trip to the dream: an iris from the shut car, and back to the car on the ground floor', () => {
  const page = loadPage({ query: '?scene=dream&period=night&seed=2' });
  const LU = page.LU;
  const D = LU.debug;
  const seen = [];
  let left = null;
  let ts = 0;
  for (let f = 0; f < 60000 && !(seen.length > 1 && D.where === 'verod'); f++) {
    const before = { where: D.where, x: D.hyp.x, floor: D.hyp.floor, door: D.car.door };
    page.frame((ts += 1000 / 60)); // one step a frame, to see the state before the iris
    if (D.where !== before.where) {
      if (D.where === 'dream') left = before;
      seen.push([D.where, Math.round(D.hyp.x), D.trans && D.trans.kind]);
    }
  }
  assert.deepEqual(seen, [
    ['dream', 196, 'iris'],
    ['verod', 192, 'iris'],
  ]);
  // (the doors' last step of shutting runs in the same update as the iris)
  assert.deepEqual([left.floor, Math.round(left.x), Math.round(left.door)], [1, 192, 1], 'from the shut car');
  assert.deepEqual(page.errors, []);
});

'use strict';
// The hotel's background: geometry, furniture, the poster's name, and what the
// baker leaves on which layer in each period.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const W = 384;
const H = 240;
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/scenes/verod.js'];
const PERIODS = ['morning', 'midday', 'evening', 'night'];

function open(name) {
  return loadPage({ only: SCRIPTS, config: name === undefined ? undefined : { name } }).LU;
}
const at = (LU, x, y) => LU.idx[y * W + x];
const layerAt = (LU, x, y) => LU.lay[y * W + x];

// Bounding box of the pixels in [x0..x1] × [y0..y1] (inclusive) that pass pick.
function bbox(LU, x0, y0, x1, y1, pick) {
  const b = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity, n: 0 };
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      if (!pick(y * W + x)) continue;
      b.x0 = Math.min(b.x0, x);
      b.y0 = Math.min(b.y0, y);
      b.x1 = Math.max(b.x1, x);
      b.y1 = Math.max(b.y1, y);
      b.n++;
    }
  }
  return b;
}

const plain = (o) => JSON.parse(JSON.stringify(o));

test('the geometry record', () => {
  const V = open().verod;
  // prettier-ignore
  assert.deepEqual(plain(V.ROOMS), {
    '4L': { name: 'Suite 401',  wall: [17, 18, 11, 'stripe'] },
    '4R': { name: 'Bibliotek',  wall: [20, 21, 10, 'damask'] },
    '3L': { name: '301',        wall: [7, 8, 6, 'damask'] },
    '3R': { name: '302',        wall: [27, 28, 1, 'damask'] },
    '2L': { name: 'Bar',        wall: [11, 12, 10, 'panel'] },
    '2R': { name: 'Restaurant', wall: [4, 5, 3, 'stripe'] },
    '1L': { name: 'Lobby',      wall: [15, 14, 10, 'damask'] },
    '1R': { name: 'Lounge',     wall: [12, 13, 11, 'panel'] },
  });
  assert.deepEqual(plain(V.LAMPS), { 1: [104, 272], 2: [96, 272], 3: [96, 272], 4: [72, 296] });
  assert.deepEqual({ ...V.FEET }, { 1: 212, 2: 164, 3: 116, 4: 68 });
  assert.deepEqual({ ...V.TOP }, { 1: 168, 2: 120, 3: 72, 4: 24 });
  assert.deepEqual({ ...V.SHAFT }, { x0: 176, x1: 208 });
  assert.deepEqual(Array.from(V.LAMPS[4]), [72, 296]);
  assert.deepEqual(Array.from(V.LAMPS[1]), [104, 272]);
  assert.deepEqual(Object.keys(V.ROOMS), ['4L', '4R', '3L', '3R', '2L', '2R', '1L', '1R']);
  assert.equal(V.ROOMS['1L'].name, 'Lobby');
  assert.deepEqual(Array.from(V.ROOMS['3R'].wall), [27, 28, 1, 'damask']);
  for (const f of [1, 2, 3, 4]) assert.equal(V.FEET[f] - V.TOP[f], 44, `floor ${f} is 44 rows of room`);
  assert.ok(Object.isFrozen(V) && Object.isFrozen(V.FEET) && Object.isFrozen(V.ROOMS['4L'].wall));
});

test('the overlay geometry the director draws over the hotel', () => {
  const O = open().verodOverlays;
  // prettier-ignore
  assert.deepEqual(plain(O), {
    rooms: { L: [16, 175], R: [208, 367] },
    opened: {
      wardrobe: [[73, 29, 11, 38, 0], [62, 29, 10, 38, 12], [74, 40, 9, 1, 11]],
      desk: [[110, 199, 16, 4, 13], [110, 203, 16, 1, 11]],
      writing: [[286, 55, 14, 4, 13], [286, 59, 14, 1, 11]],
      trunk: [[320, 93, 24, 7, 12], [321, 100, 22, 2, 0]],
    },
    twinkle: { bookcase: [250, 38], piano: [150, 134], plant: [302, 190] },
    december: {
      tree: { x: 302, top: 172, rows: 34, trunk: [300, 206, 4, 6, 11], pot: [296, 209, 12, 3, 16] },
      star: [[302, 170], [301, 171], [303, 171], [302, 172]],
      wreath: { ring: [140, 182, 20, 3], candles: [142, 147, 152, 157], top: 176, glow: [137, 171, 26, 17] },
      calendar: { x: 88, bottom: 190, tallest: 19, shortest: 2 },
    },
    car: { cables: [190, 193], cableTop: 24 },
    lounge: { firebox: [240, 263], walk: [300, 358], cat: [272, 350], catX: 300 },
  });
  assert.ok(Object.isFrozen(O.opened.desk[0]) && Object.isFrozen(O.december.calendar));
});

// The poster's board is colour 5 with a colour-15 stripe and lettering; the
// name is the only colour-1 lettering on it.
const BOARD = [28, 176, 83, 199];

test('the poster centres the name in the large font up to 9 characters, else the small one', () => {
  const cases = [
    // [config name, left, right, top, bottom]
    [undefined, 30, 82, 187, 193], // "KÆRE GÆST": 53 columns
    ['a', 54, 58, 187, 193], // one character, 5 columns
    ['AAAAAAAAA', 30, 82, 187, 193], // 9 characters, 53 columns: still the large font
    ['AAAAAAAAAA', 37, 75, 189, 193], // 10 characters, 39 columns in the small font
    ['AAAAAAAAAAAAA', 31, 81, 189, 193], // 13 characters, 51 columns: not cut
  ];
  for (const [name, left, right, top, bottom] of cases) {
    const LU = open(name);
    LU.bakeVerod('midday');
    const b = bbox(LU, ...BOARD, (i) => LU.idx[i] === 1);
    assert.deepEqual([b.x0, b.x1, b.y0, b.y1], [left, right, top, bottom], `name ${name}`);
    const lay = bbox(LU, ...BOARD, (i) => LU.idx[i] === 1 && LU.lay[i] !== 0);
    assert.equal(lay.n, 0, `name ${name} on layer 0`);
  }
});

test('the poster says VELKOMMEN at columns 39-73, rows 180-184, in colour 15', () => {
  const LU = open();
  LU.bakeVerod('morning');
  // below the stripe (row 177), the only colour-15 pixels are the lettering
  const b = bbox(LU, 28, 178, 83, 199, (i) => LU.idx[i] === 15);
  assert.deepEqual([b.x0, b.x1, b.y0, b.y1], [39, 73, 180, 184]);
  assert.equal(at(LU, 40, 177), 15, 'stripe');
  assert.equal(at(LU, 28, 176), 5, 'board corner');
});

// What the cones and the firebox light, worked out from their description.
function litSet(LU) {
  const lit = new Set();
  const { FEET, TOP, LAMPS } = LU.verod;
  for (const f of [1, 2, 3, 4]) {
    const h = FEET[f] - TOP[f] - 3;
    for (const cx of LAMPS[f]) {
      for (let r = 0; r < h; r++) {
        const wr = Math.floor(10 + (46 * r) / h + 0.5);
        for (let x = cx - Math.floor(wr / 2); x < cx - Math.floor(wr / 2) + wr; x++)
          lit.add((TOP[f] + 3 + r) * W + x);
      }
    }
  }
  for (let y = 190; y <= 211; y++) {
    for (let x = 240; x <= 263; x++) {
      const d = Math.min(x - 240, 263 - x, y - 190, 211 - y);
      if (d >= 2 || (x + y) % 2 === 0) lit.add(y * W + x);
    }
  }
  return lit;
}

test('only the lamp cones and the firebox are lit, and only in the evening and at night', () => {
  const LU = open();
  const lit = litSet(LU);
  for (const period of PERIODS) {
    LU.bakeVerod(period);
    const dark = period === 'morning' || period === 'midday';
    const wrong = [];
    for (let i = 0; i < W * H; i++) {
      const want = dark || !lit.has(i) ? 0 : 2;
      if (LU.lay[i] !== want) wrong.push(`${i % W},${Math.floor(i / W)}`);
    }
    assert.deepEqual(wrong.slice(0, 10), [], `${period}: ${wrong.length} pixels on the wrong layer`);
  }
});

test('the cone under the top floor lamp at column 72', () => {
  const LU = open();
  LU.bakeVerod('night');
  const cone = bbox(LU, 40, 24, 110, 67, (i) => LU.lay[i] === 2);
  assert.deepEqual([cone.y0, cone.y1], [27, 67]);
  const row = (y) => bbox(LU, 40, y, 110, y, (i) => LU.lay[i] === 2);
  assert.deepEqual([row(27).x0, row(27).x1], [67, 76]);
  assert.deepEqual([row(67).x0, row(67).x1], [45, 99]);
  // the cap above the cone darkens with the room; the shade glows
  assert.equal(layerAt(LU, 72, 25), 0);
  assert.equal(at(LU, 72, 25), 17);
  assert.equal(layerAt(LU, 72, 27), 2);
  assert.equal(at(LU, 72, 27), 19);
  assert.equal(layerAt(LU, 72, 68), 0, 'the floor slab is not lit');
});

test('the lobby floor is a dark and a light row of dashes', () => {
  const LU = open();
  LU.bakeVerod('morning');
  // columns the lobby's furniture leaves free down to the floor
  const free = [];
  for (let x = 16; x <= 35; x++) free.push(x);
  for (let x = 38; x <= 69; x++) free.push(x);
  for (let x = 132; x <= 151; x++) free.push(x);
  for (let x = 160; x <= 175; x++) free.push(x);
  for (const x of free) {
    const tile = (x - 16) % 4 < 2 && x <= 173;
    assert.deepEqual(
      [208, 209, 210, 211].map((y) => at(LU, x, y)),
      tile ? [1, 1, 5, 5] : [10, 10, 10, 10],
      `column ${x}`,
    );
  }
  // the lounge keeps its plain wainscot
  for (let x = 208; x < 232; x++) assert.equal(at(LU, x, 209), 11, `lounge column ${x}`);
});

function shaftColour(x, y) {
  if (y >= 216) return 0;
  if (y >= 212) return 3;
  for (const top of [24, 72, 120, 168]) if (x >= 186 && x <= 197 && y >= top - 4 && y <= top) return 0;
  for (const top of [24, 72, 120, 168]) if (y === top || y === top + 1) return 2;
  for (const feet of [68, 116, 164]) if (y >= feet && y <= feet + 3) return 2;
  return x === 178 || x === 205 ? 1 : 0;
}

test('the shaft: black with two rails, lintels, sills, indicator boxes, then plain black below', () => {
  const LU = open();
  for (const period of ['midday', 'night']) {
    LU.bakeVerod(period);
    for (let y = 24; y < H; y++) {
      for (let x = 176; x < 208; x++) {
        assert.equal(at(LU, x, y), shaftColour(x, y), `${period} (${x}, ${y})`);
        assert.equal(layerAt(LU, x, y), 0);
      }
    }
  }
});

test('the edges, the roof sign board and the places the director draws into', () => {
  const LU = open();
  LU.bakeVerod('evening');
  for (let y = 24; y <= 215; y++) {
    for (const x of [0, 7, 376, 383]) assert.equal(at(LU, x, y), 1, `surround (${x}, ${y})`);
  }
  assert.equal(at(LU, 8, 100), 3, 'outer wall highlight');
  assert.equal(at(LU, 12, 100), 2, 'outer wall');
  const sign = bbox(LU, 100, 0, 283, 17, (i) => LU.idx[i] === 0);
  assert.deepEqual([sign.x0, sign.x1, sign.y0, sign.y1, sign.n], [130, 253, 2, 14, 124 * 13]);
  const dial = bbox(LU, 340, 168, 363, 211, (i) => LU.idx[i] === 5);
  assert.deepEqual([dial.x0, dial.x1, dial.y0, dial.y1], [346, 357, 174, 185]);
  // the firebox, where the flames burn: all black, surround above and beside it
  const box = bbox(LU, 240, 190, 263, 211, (i) => LU.idx[i] === 0);
  assert.equal(box.n, 24 * 22);
  assert.deepEqual([at(LU, 240, 189), at(LU, 239, 205), at(LU, 264, 205)], [4, 4, 4]);
  // the dresser is drawn live by the director, not baked: no drawer wood at x 40 on floor 3
  const dresser = bbox(LU, 38, 91, 73, 115, (i) => LU.idx[i] === 13 || LU.idx[i] === 12);
  assert.equal(dresser.n, 0);
});

test('morning and midday differ only in the sky colours, as do evening and night', () => {
  const LU = open();
  const bake = (p) => {
    LU.bakeVerod(p);
    return Uint8Array.from(LU.idx);
  };
  const windows = (x, y) =>
    y < 24 ||
    [
      [124, 24],
      [150, 72],
      [290, 72],
    ].some(([wx, top]) => x >= wx && x < wx + 16 && y >= top + 8 && y < top + 32);
  for (const [a, b] of [
    ['morning', 'midday'],
    ['evening', 'night'],
  ]) {
    const A = bake(a);
    const B = bake(b);
    let n = 0;
    for (let i = 0; i < W * H; i++) {
      if (A[i] === B[i]) continue;
      n++;
      assert.ok(windows(i % W, Math.floor(i / W)), `${a}/${b} differ at (${i % W}, ${Math.floor(i / W)})`);
    }
    assert.ok(n > 0);
  }
});

test('a bake repaints every pixel, whatever was in the framebuffer', () => {
  const LU = open();
  for (const period of PERIODS) {
    LU.idx.fill(0);
    LU.lay.fill(0);
    LU.bakeVerod(period);
    const idx = Uint8Array.from(LU.idx);
    const lay = Uint8Array.from(LU.lay);
    for (const [c, l] of [
      [31, 1],
      [0, 2],
      [255, 2],
    ]) {
      LU.idx.fill(c);
      LU.lay.fill(l);
      if (c === 0) LU.bakeVerod('night'); // a lit night under a morning bake
      LU.bakeVerod(period);
      assert.ok(Buffer.from(LU.idx).equals(Buffer.from(idx)), `${period} over ${c}/${l}: colours`);
      assert.ok(Buffer.from(LU.lay).equals(Buffer.from(lay)), `${period} over ${c}/${l}: layers`);
    }
  }
});

// prettier-ignore
const FOOTPRINTS = {
  // name: [x from, x to, rows from, rows to] relative to (x, feet)
  dresser:   [-2, 33, -25, -1],
  bed:       [0, 47, -20, -1],
  desk:      [-2, 57, -26, -1],
  keyboard:  [0, 19, -38, -27],
  plant:     [0, 11, -24, -1],
  bookcase:  [0, 47, -40, -1],
  fireplace: [-2, 41, -37, -1],
  clock:     [0, 15, -40, -1],
  piano:     [0, 39, -28, -1],
  counter:   [-2, 65, -30, -1],
  table:     [0, 27, -18, -1],
  trunk:     [0, 23, -16, -1],
  wardrobe:  [0, 23, -40, -1],
  armchair:  [-2, 21, -18, -3],
  poster:    [0, 55, 8, 41], // from (x, top)
};

test('every piece of furniture keeps to its footprint, on layer 0', () => {
  const LU = open();
  assert.deepEqual(Object.keys(LU.furniture).sort(), Object.keys(FOOTPRINTS).sort());
  for (const [name, [a, b, c, d]] of Object.entries(FOOTPRINTS)) {
    for (const open of [false, true]) {
      if (open && name !== 'dresser') continue;
      LU.idx.fill(255);
      LU.lay.fill(1);
      LU.furniture[name](100, 150, open);
      const box = bbox(LU, 0, 0, W - 1, H - 1, (i) => LU.idx[i] !== 255);
      assert.deepEqual([box.x0, box.x1, box.y0, box.y1], [100 + a, 100 + b, 150 + c, 150 + d], name);
      const lay = bbox(LU, 0, 0, W - 1, H - 1, (i) => LU.idx[i] !== 255 && LU.lay[i] !== 0);
      assert.equal(lay.n, 0, `${name} on layer 0`);
    }
  }
});

test('the dresser with its top drawer pulled out', () => {
  const LU = open();
  const draw = (open) => {
    LU.idx.fill(255);
    LU.furniture.dresser(40, 116, open);
    return Uint8Array.from(LU.idx);
  };
  const shut = draw(false);
  const open_ = draw(true);
  const px = (buf, x, y) => buf[y * W + x];
  // shut: knob in the middle of the top drawer at row feet - 20
  assert.deepEqual([px(shut, 55, 96), px(shut, 56, 96)], [18, 18]);
  // open: a dark cavity above the drawer, which sticks out one column each side
  assert.equal(px(open_, 42, 94), 0);
  assert.equal(px(open_, 69, 95), 0);
  assert.equal(px(open_, 41, 96), 13);
  assert.equal(px(open_, 70, 99), 13);
  assert.deepEqual([px(open_, 55, 98), px(open_, 56, 98)], [18, 18]);
  // the second drawer covers the pulled-out drawer's lowest row, and nothing
  // below the top drawer's rows changes
  assert.equal(px(open_, 50, 100), 13);
  assert.equal(px(open_, 50, 104), 11, 'second drawer shadow');
  for (let i = 0; i < W * H; i++) {
    if (shut[i] === open_[i]) continue;
    const y = Math.floor(i / W);
    assert.ok(y >= 94 && y <= 100, `differs at row ${y}`);
  }
});

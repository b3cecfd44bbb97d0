'use strict';
// The drawing primitives: clipping, rounding, patterns, lighting and sprites.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const W = 384;
function fresh() {
  const LU = loadPage({ upTo: 'js/engine.js' }).LU;
  return LU;
}
// The set pixels of a 0/non-0 test over the framebuffer, as "x,y" strings.
function pixels(LU, pick = (i) => LU.idx[i] !== 0) {
  const out = [];
  for (let i = 0; i < LU.idx.length; i++) if (pick(i)) out.push(`${i % W},${Math.floor(i / W)}`);
  return out;
}
const box = (x0, y0, x1, y1) => {
  const out = [];
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) out.push(`${x},${y}`);
  return out;
};

test('px truncates toward zero and clips', () => {
  const cases = [
    // [x, y, where it lands or null]
    [2.7, 3.9, '2,3'],
    [-0.7, 5, '0,5'],
    [384, 5, null],
    [-1, 5, null],
    [5, 240, null],
    [383, 239, '383,239'],
  ];
  for (const [x, y, want] of cases) {
    const LU = fresh();
    LU.px(x, y, 7, 2);
    assert.deepEqual(pixels(LU), want ? [want] : [], `px(${x}, ${y})`);
    if (want)
      assert.deepEqual(
        pixels(LU, (i) => LU.lay[i] === 2),
        [want],
      );
  }
});

test('rect rounds its corner, clips, and draws nothing for empty extents', () => {
  const cases = [
    // [x, y, w, h, expected box or null]
    [-3, -3, 10, 10, [0, 0, 6, 6]],
    [2.5, 0, 2, 1, [3, 0, 4, 0]],
    [-0.5, 0, 2, 1, [0, 0, 1, 0]],
    [380, 0, 10, 1, [380, 0, 383, 0]],
    [10, 10, 0, 5, null],
    [10, 10, -4, 5, null],
    [500, 10, 5, 5, null],
    [0, 238, 2, 9, [0, 238, 1, 239]],
  ];
  for (const [x, y, w, h, want] of cases) {
    const LU = fresh();
    LU.rect(x, y, w, h, 9);
    assert.deepEqual(pixels(LU), want ? box(...want) : [], `rect(${x}, ${y}, ${w}, ${h})`);
  }
});

test('dither patterns are anchored to the framebuffer', () => {
  const cases = [
    [
      [0, 0, 4, 1, 'checker'],
      ['0,0', '2,0'],
    ],
    [
      [1, 0, 4, 1, 'checker'],
      ['2,0', '4,0'],
    ],
    [
      [0, 0, 4, 4, 'quarter'],
      ['0,0', '2,0', '0,2', '2,2'],
    ],
    [
      [0, 0, 4, 4, 'anything'],
      ['0,0', '2,0', '0,2', '2,2'],
    ],
    [[382, 239, 4, 4, 'checker'], ['383,239']],
  ];
  for (const [[x, y, w, h, p], want] of cases) {
    const LU = fresh();
    LU.dither(x, y, w, h, 4, 0, p);
    assert.deepEqual(pixels(LU).sort(), want.sort(), `dither ${p} at ${x},${y}`);
  }
});

test('light lights the inside solidly and the border band on a checkerboard', () => {
  const LU = fresh();
  LU.lay[12 * W + 12] = 1; // a character standing inside keeps its layer
  LU.light(10, 10, 6, 6, 2);
  const lit = pixels(LU, (i) => LU.lay[i] === 2);
  const want = box(10, 10, 15, 15).filter((p) => {
    const [x, y] = p.split(',').map(Number);
    const inner = x >= 12 && x <= 13 && y >= 12 && y <= 13;
    return !(x === 12 && y === 12) && (inner || (x + y) % 2 === 0);
  });
  assert.deepEqual(lit.sort(), want.sort());
  assert.equal(LU.lay[12 * W + 12], 1);

  const solid = fresh();
  solid.light(-2, -2, 5, 5, 0);
  assert.deepEqual(pixels(solid, (i) => solid.lay[i] === 2).sort(), box(0, 0, 2, 2).sort());
});

test('lightTrap widens row by row and falls short of the bottom width', () => {
  const LU = fresh();
  LU.lightTrap(100, 10, 10, 56, 4);
  const rows = [];
  for (let y = 10; y < 14; y++) {
    const xs = [];
    for (let x = 0; x < W; x++) if (LU.lay[y * W + x] === 2) xs.push(x);
    rows.push([xs[0], xs.length, xs[xs.length - 1] - xs[0] + 1]);
  }
  assert.deepEqual(rows, [
    [95, 10, 10],
    [89, 22, 22],
    [84, 33, 33],
    [78, 45, 45],
  ]);
});

const DEF = {
  w: 4,
  h: 3,
  slots: { a: 7, b: 9 },
  frames: {
    one: ['ab.a', 'a', 'zzzzzz', 'bbbb'],
    two: ['....', '.b..'],
  },
};

test('bake fills slots, leaves dots and missing cells clear, ignores overflow', () => {
  const LU = fresh();
  const set = LU.bake(DEF);
  assert.deepEqual(Object.keys(set), ['one', 'two']);
  const C = LU.CLEAR;
  assert.deepEqual(Array.from(set.one.data), [7, 9, C, 7, 7, C, C, C, 0, 0, 0, 0]);
  assert.deepEqual(Array.from(set.two.data), [C, C, C, C, C, 9, C, C, C, C, C, C]);
  const re = LU.bake(DEF, { b: 16 });
  assert.deepEqual(Array.from(re.one.data), [7, 16, C, 7, 7, C, C, C, 0, 0, 0, 0], 'only b changes');
});

// A w × h sprite whose every pixel is set to 1 + its column.
function columns(w, h) {
  const data = new Uint8Array(w * h);
  for (let i = 0; i < data.length; i++) data[i] = 1 + (i % w);
  return { w, h, data };
}

test('blit stands the sprite on row y, mirrors, leans and skips rows', () => {
  const LU = fresh();
  const s = columns(4, 32);
  LU.blit(s, 10, 212);
  assert.equal(LU.idx[211 * W + 10], 1, 'bottom row on y − 1');
  assert.equal(LU.idx[180 * W + 13], 4, 'top row 32 rows up');
  assert.equal(LU.idx[179 * W + 10], 0);
  assert.equal(LU.lay[211 * W + 10], 1, 'sprites default to layer 1');

  const leans = [
    // [shear, row, expected offset]
    [14, 0, 14],
    [14, 16, 7],
    [14, 31, 0],
    [-14, 0, -14],
    [-14, 16, -7],
    [-14, 31, 0],
  ];
  for (const [shear, r, off] of leans) {
    const L = fresh();
    L.blit(s, 100, 100, false, 1, shear);
    const y = 100 - 32 + r;
    const first = pixels(L).filter((p) => p.endsWith(',' + y))[0];
    assert.equal(first, `${100 + off},${y}`, `shear ${shear} row ${r}`);
  }

  const f = fresh();
  f.blit(columns(4, 2), 0, 2, true, 2, 0, 1);
  assert.deepEqual(
    [0, 1, 2, 3].map((x) => f.idx[1 * W + x]),
    [4, 3, 2, 1],
    'mirrored',
  );
  assert.deepEqual(
    [0, 1, 2, 3].map((x) => f.idx[x]),
    [0, 0, 0, 0],
    'row 0 skipped by top = 1',
  );
  assert.equal(f.lay[W], 2);
});

test('blit skips clear pixels and clips each pixel at the edges', () => {
  const LU = fresh();
  const s = columns(4, 2);
  s.data[1] = LU.CLEAR;
  LU.blit(s, 381.5, 1); // rounds to 382: only the bottom row shows, in columns 382 and 383
  assert.deepEqual(pixels(LU).sort(), ['382,0', '383,0'].sort());
  const L2 = fresh();
  L2.blit(s, -2, 245);
  assert.deepEqual(pixels(L2), []);
  L2.blit(s, -2, 2);
  assert.deepEqual(pixels(L2).sort(), ['0,0', '1,0', '0,1', '1,1'].sort());
});

test('rot90 turns a quarter turn without resampling', () => {
  const LU = fresh();
  const s = { w: 16, h: 32, data: new Uint8Array(16 * 32) };
  s.data[0] = 5; // top-left
  s.data[15] = 6; // top-right
  const cw = LU.rot90(s, 1);
  const ccw = LU.rot90(s, -1);
  assert.deepEqual([cw.w, cw.h, ccw.w, ccw.h], [32, 16, 32, 16]);
  assert.equal(cw.data[31], 5, 'clockwise: top-left goes to the top-right corner');
  assert.equal(cw.data[15 * 32 + 31], 6);
  assert.equal(ccw.data[15 * 32], 5, 'counter-clockwise: top-left goes to the bottom-left corner');
  assert.equal(ccw.data[0], 6);
  assert.deepEqual(Array.from(LU.rot90(cw, -1).data), Array.from(s.data), 'turning back restores');
});

'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const LU = loadPage({ upTo: 'js/pal.js' }).LU;

test('every index belongs to exactly one ramp', () => {
  const seen = Object.values(LU.RAMPS)
    .flat()
    .sort((a, b) => a - b);
  assert.deepEqual(
    seen,
    Array.from({ length: 32 }, (_, i) => i),
  );
  assert.equal(LU.PAL.length, 32);
});

test('shiftLUT moves colours along their ramps and clamps at both ends', () => {
  const cases = [
    // [shift, from, to]
    [0, 5, 5],
    [0, 17, 17],
    [1, 5, 4],
    [1, 9, 8],
    [1, 26, 25],
    [1, 0, 0],
    [1, 6, 6],
    [2, 5, 3],
    [2, 9, 7],
    [2, 19, 17],
    [9, 5, 0],
    [9, 9, 6],
    [9, 26, 23],
    [9, 30, 30],
    [9, 31, 31],
    [-1, 0, 1],
    [-9, 14, 16],
  ];
  for (const [n, from, to] of cases) assert.equal(LU.shiftLUT(n)[from], to, `shift ${n}: ${from}`);
  assert.deepEqual(
    Array.from(LU.shiftLUT(0)),
    Array.from({ length: 32 }, (_, i) => i),
  );
});

test('periodAt splits the day at 6, 11, 16 and 22', () => {
  const cases = {
    night: [0, 5, 22, 23, -1, 24, NaN],
    morning: [6, 10],
    midday: [11, 15],
    evening: [16, 21],
  };
  for (const [period, hours] of Object.entries(cases)) {
    for (const h of hours) assert.equal(LU.periodAt(h), period, `hour ${h}`);
  }
});

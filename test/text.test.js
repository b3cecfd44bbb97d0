'use strict';
// The bitmap fonts and speech bubbles.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const W = 384;
const fresh = () => loadPage({ upTo: 'js/engine.js' }).LU;
const snapshot = (LU) => Array.from(LU.idx).join('');

test('the fonts hold every glyph they promise', () => {
  const LU = fresh();
  const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZÆØÅ0123456789';
  const big = Object.keys(LU.FONT);
  const small = Object.keys(LU.FONT_SMALL);
  assert.equal(big.length, 44);
  assert.equal(small.length, 43);
  for (const ch of letters + '!?.: ') assert.ok(big.includes(ch), `large ${ch}`);
  for (const ch of letters + '-!. ') assert.ok(small.includes(ch), `small ${ch}`);
  for (const g of Object.values(LU.FONT)) assert.ok(g.length === 7 && g.every((r) => r >= 0 && r < 32));
  for (const g of Object.values(LU.FONT_SMALL)) assert.ok(g.length === 5 && g.every((r) => r >= 0 && r < 8));
  // no two glyphs of a font look alike
  for (const font of [LU.FONT, LU.FONT_SMALL]) {
    const shapes = Object.values(font).map((g) => g.join());
    assert.equal(new Set(shapes).size, shapes.length);
  }
});

test('the telling glyphs are exact', () => {
  const LU = fresh();
  const cases = [
    [LU.FONT, 'A', [14, 17, 17, 31, 17, 17, 17]],
    [LU.FONT, 'Æ', [15, 20, 20, 31, 20, 20, 23]],
    [LU.FONT, 'Å', [4, 10, 14, 17, 31, 17, 17]],
    [LU.FONT, '0', [14, 17, 19, 21, 25, 17, 14]],
    [LU.FONT, '.', [0, 0, 0, 0, 0, 12, 12]],
    [LU.FONT_SMALL, 'A', [2, 5, 7, 5, 5]],
    [LU.FONT_SMALL, 'Æ', [3, 6, 7, 6, 7]],
    // Redrawn to read at 1×: Å as an A with its ring, Ø as a crossed O.
    [LU.FONT_SMALL, 'Å', [2, 0, 2, 7, 5]],
    [LU.FONT_SMALL, 'Ø', [1, 7, 5, 7, 4]],
    [LU.FONT_SMALL, '0', [7, 5, 5, 5, 7]],
  ];
  for (const [font, ch, rows] of cases) assert.deepEqual(Array.from(font[ch]), rows, ch);
  // Ø is a closed ring, open in its middle, with the stroke's ends standing
  // out alone above its right and below its left: a tall O crossed through
  // its middle read as B. Å stands on the A's open legs under a crossbar.
  const S = LU.FONT_SMALL;
  assert.deepEqual(Array.from(S['Ø'].slice(1, 4)), [7, 5, 7], 'the ring');
  assert.deepEqual([S['Ø'][0], S['Ø'][4]], [1, 4], 'the stroke ends at opposite corners');
  assert.deepEqual(Array.from(S['Å'].slice(3)), Array.from(S.A.slice(2, 4)));
});

test('text draws glyph bits at their cells, on layer 2 by default', () => {
  const LU = fresh();
  LU.text('A0', 10, 20, 7);
  const at = (x, y) => LU.idx[y * W + x];
  // row 0 of A is .###. and row 2 of 0 is #..##
  assert.deepEqual(
    [10, 11, 12, 13, 14].map((x) => at(x, 20)),
    [0, 7, 7, 7, 0],
  );
  assert.deepEqual(
    [16, 17, 18, 19, 20].map((x) => at(x, 22)),
    [7, 0, 0, 7, 7],
  );
  assert.equal(LU.lay[20 * W + 11], 2);
  const s = fresh();
  s.text('A', 0, 0, 3, 0, true);
  assert.deepEqual(
    [0, 1, 2].map((x) => s.idx[2 * W + x]),
    [3, 3, 3],
    'small A row 2 is ###',
  );
  assert.equal(s.lay[2 * W], 0);
});

test('lower case draws as capitals; missing glyphs leave a blank cell', () => {
  const a = fresh();
  const b = fresh();
  a.text('velkommen æøå', 3, 3, 5);
  b.text('VELKOMMEN ÆØÅ', 3, 3, 5);
  assert.equal(snapshot(a), snapshot(b));

  const cases = [
    ['A#A', 'A A', false],
    ['A-A', 'A A', false],
    ['AéA', 'A A', false],
    ['A?A', 'A A', true],
    ['A:A', 'A A', true],
  ];
  for (const [s, same, small] of cases) {
    const x = fresh();
    const y = fresh();
    x.text(s, 0, 0, 5, 2, small);
    y.text(same, 0, 0, 5, 2, small);
    assert.equal(snapshot(x), snapshot(y), s);
  }
});

test('textW counts characters as passed', () => {
  const LU = fresh();
  assert.equal(LU.textW('SOV!'), 23);
  assert.equal(LU.textW('VELKOMMEN', true), 35);
  assert.equal(LU.textW(''), -1);
  assert.equal(LU.textW('ß'), 5, 'before upper-casing');
});

test('text is clipped pixel by pixel', () => {
  const LU = fresh();
  LU.text('AAAA', 370, 236, 5);
  LU.text('A', -3, -3, 5);
  assert.equal(LU.idx[236 * W + 371], 5);
  assert.equal(LU.idx[0 * W + 1], 5, 'the bar of A, three rows down, reaches into the frame');
  assert.equal(LU.idx[0 * W + 2], 0);
});

test('bubble draws the rounded box, the tail and the text', () => {
  const LU = fresh();
  LU.bubble('SOV!', 100, 150);
  const at = (x, y) => LU.idx[y * W + x];
  const lay = (x, y) => LU.lay[y * W + x];
  const cases = [
    // corners are not drawn; the border is black; the inside white
    [86, 137, 0, 0],
    [114, 137, 0, 0],
    [86, 147, 0, 0],
    [114, 147, 0, 0],
    [87, 137, 0, 2],
    [113, 147, 0, 2],
    [86, 138, 0, 2],
    [114, 146, 0, 2],
    [87, 138, 5, 2],
    [113, 146, 5, 2],
    [88, 139, 5, 2],
    // the tail
    [100, 148, 5, 2],
    [99, 148, 0, 2],
    [101, 148, 0, 2],
    [100, 149, 0, 2],
    [100, 147, 0, 2],
    [98, 148, 0, 0],
    [100, 150, 0, 0],
    // first pixels of S (.####) from (89, 139)
    [89, 139, 5, 2],
    [90, 139, 0, 2],
    [85, 142, 0, 0],
    [115, 142, 0, 0],
  ];
  for (const [x, y, c, l] of cases) assert.deepEqual([at(x, y), lay(x, y)], [c, l], `(${x}, ${y})`);
  const border = fresh();
  border.bubble('SOV!', 100, 150);
  // The box is drawn over whatever was there: the whole area belongs to layer 2.
  let count = 0;
  for (let y = 137; y <= 147; y++) for (let x = 86; x <= 114; x++) if (border.lay[y * W + x] === 2) count++;
  assert.equal(count, 29 * 11 - 4);
});

'use strict';
// What a window shorter than the picture loses: on 16:9 the canvas is 24 rows
// taller than the window, and each place chooses which of its rows go, so the
// hotel keeps its roof sign. Between two places the view glides or changes in
// the dark, never jumps.
const test = require('node:test');
const assert = require('node:assert/strict');
const { show, steps, withScenes, place } = require('./director-util.js');

const HD = { w: 1920, h: 1080, dpr: 1 }; // scale 5: 1200 device rows, 120 lost
const top = (page) => parseFloat(page.canvas.style.top);
// The picture rows the window shows, first and last.
const shownRows = (page) => [-top(page) / 5, (1080 - top(page)) / 5 - 1];

// [place, rows lost at the top of the 24, picture rows that must show at 16:9, what they are]
// prettier-ignore
const CROPS = [
  ['verod',    0,  [[5, 11], [168, 212]], 'the roof sign "VEROD LUNARA" and the lobby down to its floor'],
  ['basement', 12, [[36, 40], [200, 204]], 'the beam under the earth and the concrete floor (centred: the record says nothing)'],
  ['rooftop',  0,  [[0, 60]],              'the sky with the mast, the moon and the neon sign'],
  ['street',   16, [[16, 24], [217, 231]], 'most of the moon; the passing car down to its wheels\' middle, the upper tram rail'],
  ['metro',    0,  [[0, 40]],              'the vault arches over the platform'],
  ['museum',   0,  [[4, 34]],              'the skylight with its moon'],
  ['dream',    0,  [[0, 20], [200, 208]],  'the top of the stairs and the floor line'],
];

test('on a 16:9 window each place loses the rows it can spare, the hotel its foundation and never its sign', () => {
  const { page, LU, D } = show({ query: '?seed=7&period=night', viewport: HD });
  for (const [id, cropTop, keep, what] of CROPS) {
    if (id === 'verod') D.places.home(1, 192);
    else D.places.arrive(LU.SCENES[id], LU.SCENES[id].entryX);
    const record = id === 'verod' ? LU.verod.CROP_TOP : LU.SCENES[id].cropTop;
    assert.equal(record === undefined ? 12 : record, cropTop, `${id}: its record`);
    LU.draw();
    assert.equal(top(page), 0 - 5 * cropTop, `${id}: the canvas's top`);
    const [first, last] = shownRows(page);
    assert.equal(last - first + 1, 216, `${id}: 216 rows show`);
    for (const [a, b] of keep)
      assert.ok(first <= a && b <= last, `${id}: rows ${a}–${b} (${what}) show in ${first}–${last}`);
  }
});

// The canvas's top on every frame of script gen, and the frames' framebuffers
// where the top changed.
function tops(LU, page, gen) {
  const seen = [];
  steps(LU, gen, () => {
    LU.draw();
    seen.push({ top: top(page), trans: LU.debug.trans && LU.debug.trans.kind });
  });
  return seen;
}

test('a slide to the street and back, and a ride to the basement, move the view with the picture, a few device pixels a frame', () => {
  const { page, LU, D } = show({ query: '?seed=7&period=midday', viewport: HD });
  LU.draw();
  const S = D.scripts;
  for (const [what, gen, from, to] of [
    ['to the street', () => S.travelTo(LU.SCENES.street), 0, -80],
    ['back from the street', () => S.travelBack(LU.SCENES.street), -80, 0],
    ['down to the basement', () => S.travelTo(LU.SCENES.basement), 0, -60],
    ['up from the basement', () => S.travelBack(LU.SCENES.basement), -60, 0],
  ]) {
    const seen = tops(LU, page, gen());
    const during = seen.filter((f) => f.trans);
    assert.ok(during.length > 60, `${what}: a transition ran`);
    assert.equal(seen[seen.length - 1].top, to, `${what}: the new place's own crop when it is live`);
    let prev = from;
    for (const f of seen) {
      assert.ok(
        Math.abs(f.top - prev) <= 4,
        `${what}: the view moved ${f.top - prev} device pixels in a frame`,
      );
      assert.ok((f.top - prev) * (to - from) >= 0, `${what}: the view turned back`);
      prev = f.top;
    }
  }
});

test('an iris changes the crop at its middle, where the screen is black', () => {
  const page = withScenes(
    (LU) => (LU.SCENES.deep = place(LU, 'deep', { link: 'iris', lift: false, cropTop: 24 })),
    {
      query: '?seed=7&period=midday',
      viewport: HD,
    },
  );
  const { LU } = page;
  const D = LU.debug;
  LU.draw();
  let changed = 0;
  steps(LU, D.scripts.travelTo(D.places.scenes.deep), () => {
    const before = top(page);
    LU.draw();
    if (top(page) === before) return;
    changed++;
    assert.ok(D.trans, 'inside the transition');
    assert.equal(before, 0);
    assert.equal(top(page), -120);
    let lit = 0;
    for (let i = 0; i < LU.idx.length; i++) if (LU.idx[i] !== 0 || LU.lay[i] !== 2) lit++;
    assert.ok(lit < 400, `${lit} pixels not black when the view moves`);
  });
  assert.equal(changed, 1, 'the view moves once');
});

test('a crop a record gets wrong (not a number, outside 0–24) is taken as no crop said: centred', () => {
  const bad = ['top', -3, 30, NaN, null, { rows: 4 }];
  const page = withScenes(
    (LU) => bad.forEach((v, i) => (LU.SCENES['bad' + i] = place(LU, 'bad' + i, { cropTop: v }))),
    { query: '?seed=7&period=midday', viewport: HD },
  );
  const { LU } = page;
  const D = LU.debug;
  bad.forEach((v, i) => {
    const S = D.places.scenes['bad' + i];
    assert.ok(S, `the place with cropTop ${String(v)} is visited`);
    D.places.arrive(S, S.entryX);
    LU.draw();
    assert.equal(top(page), -60, `cropTop ${String(v)}`);
  });
  assert.deepEqual(page.errors, []);
});

'use strict';
// The rooftop: its record, the sign's back read from its own text, the stars,
// lights, pigeons and weather vane by period, December, the opened props, and
// one whole trip up the lift and back through the real frame loop.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');
const { runTrip } = require('./director-util.js');

const W = 384;
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/scenes/verod.js', 'js/scenes/rooftop.js'];

const LU = loadPage({ only: SCRIPTS }).LU;
const R = LU.SCENES.rooftop;
// Values from the page's own realm, made comparable with deepEqual.
const plain = (v) => JSON.parse(JSON.stringify(v));
const at = (x, y) => LU.idx[y * W + x];
const layerAt = (x, y) => LU.lay[y * W + x];

function st(period, december = false) {
  return { period, december, opened: null, car: { y: 200, door: 0 } };
}

// Bakes, keeps the background, draws one frame at t and returns the pixels the
// frame changed inside [x0..x1] × [y0..y1].
function changed(period, t, [x0, y0, x1, y1], december = false) {
  R.bake(period, december);
  const bg = LU.idx.slice();
  LU.time = t;
  R.draw(t, st(period, december));
  const out = [];
  for (let y = y0; y <= y1; y++)
    for (let x = x0; x <= x1; x++) if (LU.idx[y * W + x] !== bg[y * W + x]) out.push([x, y]);
  return out;
}

test('the record: a lift place up from the top floor with its guests and four spots', () => {
  // cropTop is pinned with the other places' in crop.test.js
  const { bake, draw, drawOpened, spots, guests, cropTop, ...fields } = R;
  assert.deepEqual(plain(fields), {
    id: 'rooftop',
    name: 'Tag',
    link: 'lift',
    dir: 'up',
    from: 'verod',
    feet: 200,
    x0: 24,
    x1: 360,
    entryX: 192,
    exitX: 192,
    lift: true,
    shift: null,
    when: null,
    shaftTop: 159,
    indicator: [186, 150, 197, 154],
  });
  assert.deepEqual(plain(guests), ['turist', 'oberst', 'teenager', 'skeptiker', 'stuepige']);
  assert.deepEqual(plain(spots.map((s) => [s.tool, s.x, s.face, s.prop])), [
    ['pendulum', 110, -1, 'box'],
    ['penlight', 142, 1, 'case'],
    ['disc', 222, 1, 'dish'],
    ['wand', 330, 1, 'bag'],
  ]);
  for (const f of [bake, draw, drawOpened]) assert.equal(typeof f, 'function');
});

test("the sign's back is the text mirrored, with a gap for the lift tower at the word space", () => {
  R.bake('midday', false);
  // the text's pixels, from the font itself, turned left to right
  const want = [];
  const text = 'VEROD LUNARA';
  for (let i = 0; i < text.length; i++) {
    const g = LU.FONT[text[i]];
    for (let y = 0; y < 7; y++)
      for (let b = 0; b < 5; b++) if (g[y] & (1 << (4 - b))) want.push(`${70 - (6 * i + b)},${y}`);
  }
  const mask = LU.ROOFTOP.mask().map(([x, y]) => `${x},${y}`);
  assert.deepEqual(plain(mask).sort(), want.sort());
  const xs = LU.ROOFTOP.mask().map(([mx]) => 77 + 3 * mx);
  assert.equal(Math.min(...xs), 77);
  assert.equal(Math.max(...xs) + 2, 289);
  // nothing of the letters (c3, c4) in the word space, and no bracket there
  for (let y = 46; y <= 66; y++)
    for (let x = 185; x <= 199; x++) assert.ok(![3, 4].includes(at(x, y)), `${x},${y}`);
  assert.equal(at(173, 67), 2, 'the bracket left of the gap');
  assert.notEqual(at(191, 67), 2, 'no bracket in the gap');
  // the scratch corner is painted over by the sky
  for (let y = 0; y <= 6; y++) for (let x = 0; x <= 71; x++) assert.notEqual(at(x, y), 31);
});

test('the halo glows beside and above the letters, never below them', () => {
  R.bake('night', false);
  const halo = LU.ROOFTOP.halo();
  const block = new Set();
  for (const [mx, my] of LU.ROOFTOP.mask()) {
    for (let v = 0; v < 3; v++)
      for (let u = 0; u < 3; u++) block.add(`${77 + 3 * mx + u},${46 + 3 * my + v}`);
  }
  assert.ok(halo.length > 0);
  for (let i = 0; i < halo.length; i += 2) {
    const x = halo[i];
    const y = halo[i + 1];
    assert.ok(
      block.has(`${x + 1},${y}`) || block.has(`${x - 1},${y}`) || block.has(`${x},${y + 1}`),
      `halo pixel ${x},${y} touches no letter from the left, right or above`,
    );
  }
  // drawn in neon at night, in the flicker's darker pink at its moments
  R.draw(0.5, st('night'));
  assert.deepEqual([at(halo[0], halo[1]), layerAt(halo[0], halo[1])], [29, 2]);
  const flicker = (3 * Math.PI) / 2 / 13; // sin(13 t) = −1
  R.draw(flicker, st('night'));
  assert.equal(at(halo[0], halo[1]), 27);
});

test('stars, glow, warning light and bulbs by period', () => {
  // (period, star rows below, halo lit, bulb colour and layer of the first bulb)
  const first = { x: 81, y: Math.floor(112 + 12 * (4 / 103) + 36 * (4 / 103) * (99 / 103) + 0.5) + 1 };
  const cases = [
    ['morning', 0, false, [4, 0]],
    ['midday', 0, false, [4, 0]],
    ['evening', 40, true, [19, 2]],
    ['night', 120, true, [19, 2]],
  ];
  for (const [period, rows, lit, bulb] of cases) {
    R.bake(period, false);
    const stars = LU.ROOFTOP.stars();
    if (!rows) assert.equal(stars.length, 0, period);
    else {
      assert.ok(stars.length > 0 && stars.length <= 3 * (period === 'night' ? 70 : 14), period);
      for (let i = 0; i < stars.length; i += 3) {
        assert.ok(stars[i + 1] < rows, `${period} star row ${stars[i + 1]}`);
        assert.ok(stars[i] < 176 || stars[i] > 208, `${period} star column ${stars[i]}`);
      }
    }
    // no star (nor anything glowing) over the lift tower
    for (let y = 0; y < 120; y++)
      for (let x = 176; x <= 208; x++) assert.notEqual(layerAt(x, y), 2, `${period} ${x},${y}`);
    assert.deepEqual([at(first.x, first.y), layerAt(first.x, first.y)], bulb, `${period} bulb`);
    R.draw(1, st(period)); // ⌊1.2 t⌋ odd: the warning light is on when lit
    assert.equal(at(192, 5) === 16 && layerAt(192, 5) === 2, lit, `${period} warning light`);
  }
  R.bake('night', false);
  assert.ok(
    LU.ROOFTOP.stars().some((v, i) => i % 3 === 1 && v >= 40),
    'night stars reach below row 40',
  );
});

test('pigeons fly an arc by day, alternating direction, and sleep at their first perch at night', () => {
  // pigeon 0 (258, 184, +26): at t 0.4 a quarter of the way right, at t 17.4
  // (its second cycle) a quarter of the way back left from 284
  const cases = [
    ['midday', 0.4, [265, 168]],
    ['midday', 17.4, [278, 168]],
    ['evening', 0.8, [271, 162]],
  ];
  for (const [period, t, [x, y]] of cases) {
    const px = changed(period, t, [x - 4, y - 5, x + 3, y - 1]);
    assert.ok(px.length >= 8, `${period} t=${t}: pigeon at ${x},${y}`);
    const quiet = changed('night', t, [x - 4, y - 5, x + 3, y - 1]);
    assert.equal(quiet.length, 0, `night t=${t}: no pigeon in the air at ${x},${y}`);
  }
  // at night the sleeping pigeon is always the same, at its first perch
  const a = changed('night', 3, [254, 179, 261, 183]);
  const b = changed('night', 60, [254, 179, 261, 183]);
  assert.ok(a.length > 0);
  assert.deepEqual(a, b);
});

test('the weather vane: edge-on in a lull, the cockerel turned with the wind', () => {
  const tail = (x0, x1) => {
    let n = 0;
    for (let y = 53; y <= 59; y++) for (let x = x0; x <= x1; x++) if (at(x, y) === 16) n++;
    return n;
  };
  // (t, edge-on, tail at the right)
  for (const [t, edge, right] of [
    [0, true, null],
    [4, false, true],
    [12, false, false],
  ]) {
    R.bake('midday', false);
    R.draw(t, st('midday'));
    const bar = at(337, 56) === 0 && at(338, 52) === 0 && at(338, 60) === 0;
    assert.equal(bar && tail(334, 341) === 0, edge, `t=${t} edge-on`);
    if (!edge) assert.equal(tail(338, 341) > 0 && tail(334, 337) === 0, right, `t=${t} tail side`);
  }
});

test('December snows on the deck, the coping and the letters, and only then', () => {
  for (const december of [false, true]) {
    R.bake('midday', december);
    const row = Array.from({ length: W }, (_, x) => at(x, 201));
    assert.equal(
      row.every((c) => c === 5),
      december,
      'deck row 201',
    );
    assert.equal(at(100, 184) === 5, december, 'coping');
    const [mx, my] = LU.ROOFTOP.mask().find(([, y]) => y === 0);
    assert.equal(at(77 + 3 * mx, 45) === 5, december, 'snow on a letter');
    const flakes = changed('midday', 5, [0, 0, W - 1, 239], december).filter(
      ([x, y]) => at(x, y) === 5 && layerAt(x, y) === 2,
    );
    assert.equal(flakes.length > 0, december, 'flakes');
  }
});

test('each prop opens where it hides, and an unknown prop draws nothing', () => {
  // (prop, a pixel it changes, its colour)
  const cases = [
    ['box', [90, 177], 13],
    ['case', [156, 191], 0],
    ['bag', [345, 190], 0],
  ];
  for (const [prop, [x, y], c] of cases) {
    R.bake('midday', false);
    LU.time = 1;
    R.drawOpened(prop);
    assert.equal(at(x, y), c, prop);
  }
  R.bake('midday', false);
  const bg = LU.idx.slice();
  LU.time = 1;
  R.drawOpened('dish');
  let spiral = 0;
  for (let y = 166; y <= 182; y++)
    for (let x = 238; x <= 248; x++) if (LU.idx[y * W + x] !== bg[y * W + x]) spiral++;
  assert.ok(spiral > 10, 'the dish spins a spiral');
  R.bake('midday', false);
  const before = LU.idx.slice();
  R.drawOpened('chest');
  assert.deepEqual(LU.idx, before);
});

test('a whole trip up to the roof and back, through the real frame loop', () => {
  const page = loadPage({ query: '?seed=7&scene=rooftop' });
  const D = page.LU.debug;
  let car = null;
  const tools = new Set();
  const r = runTrip(page, {
    each() {
      if (D.where !== 'rooftop' || D.trans) return;
      const L = page.LU;
      if (car === null) car = L.idx[165 * W + 179];
      if (D.hyp.tool) tools.add(D.hyp.tool);
    },
  });
  assert.deepEqual(r.places, ['verod', 'rooftop', 'verod']);
  assert.ok(r.home);
  assert.deepEqual(plain(page.errors), []);
  assert.deepEqual(plain(D.places.refused), {});
  assert.equal(car, 17, "the car stands in the machine house's doorway");
  assert.ok([...tools].every((t) => R.spots.some((s) => s.tool === t)) && tools.size > 0, [...tools].join());
  assert.equal(D.hyp.floor, 4);
});

'use strict';
// The street: its record, what the period changes in the houses and signs, the
// night's stars, the passing car, the kringle, December, the opened props, and
// one whole trip out through the lobby door and back through the real loop.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');
const { runTrip } = require('./director-util.js');

const W = 384;
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/scenes/street.js'];

const LU = loadPage({ only: SCRIPTS }).LU;
const S = LU.SCENES.street;
// Values from the page's own realm, made comparable with deepEqual.
const plain = (v) => JSON.parse(JSON.stringify(v));
const at = (x, y) => LU.idx[y * W + x];
const layerAt = (x, y) => LU.lay[y * W + x];

function st(period, december = false) {
  return { period, december, opened: null, car: { y: 206, door: 0 } };
}

// Bakes, draws one frame at t and returns the pixels the frame changed inside
// [x0..x1] × [y0..y1].
function changed(period, t, [x0, y0, x1, y1], december = false) {
  S.bake(period, december);
  const bg = LU.idx.slice();
  LU.time = t;
  S.draw(t, st(period, december));
  const out = [];
  for (let y = y0; y <= y1; y++)
    for (let x = x0; x <= x1; x++) if (LU.idx[y * W + x] !== bg[y * W + x]) out.push([x, y]);
  return out;
}

test('the record: reached on foot from the hotel, with its guests and four spots', () => {
  // cropTop is pinned with the other places' in crop.test.js
  const { bake, draw, drawOpened, spots, guests, cropTop, ...fields } = S;
  assert.deepEqual(fields, {
    id: 'street',
    name: 'Gaden',
    link: 'push',
    from: 'verod',
    feet: 206,
    x0: 16,
    x1: 318,
    entryX: 350,
    exitX: 360,
    lift: false,
    shift: null,
    when: null,
  });
  assert.deepEqual(plain(guests), [
    'turist',
    'forretning',
    'loeber',
    'bedstemor',
    'skeptiker',
    'teenager',
    'julemand',
  ]);
  assert.deepEqual(plain(spots.map((s) => [s.tool, s.x, s.face, s.prop])), [
    ['pendulum', 52, 1, 'bakery'],
    ['pen', 156, -1, 'kiosk'],
    ['penlight', 206, 1, 'lost'],
    ['disc', 262, 1, 'case'],
  ]);
  for (const f of [bake, draw, drawOpened]) assert.equal(typeof f, 'function');
});

// The townhouses' windows: for each, whether it is lit and whether it has a box.
function windows() {
  const out = [];
  for (const h of LU.STREET.HOUSES) {
    for (const dy of [12, 44, 76]) {
      for (const cx of h.wins)
        out.push([layerAt(cx + 3, h.roof + dy + 3) === 2, at(cx - 2, h.roof + dy + 20) === 11]);
    }
  }
  return out;
}

test('morning and midday share the houses; the evening and the night each have their own windows', () => {
  S.bake('morning', false);
  const morning = LU.idx.slice(60 * W, 190 * W);
  const wm = windows();
  S.bake('midday', false);
  assert.deepEqual(LU.idx.slice(60 * W, 190 * W), morning);
  assert.ok(
    wm.every(([lit]) => !lit),
    'no window lit by day',
  );
  S.bake('evening', false);
  const we = windows();
  S.bake('night', false);
  const wn = windows();
  assert.ok(we.some(([lit]) => lit) && wn.some(([lit]) => lit));
  assert.notDeepEqual(we, wn);
  assert.notDeepEqual(
    we.map(([, b]) => b),
    wm.map(([, b]) => b),
    'the window boxes move',
  );
  // the same period twice gives the same street
  S.bake('night', false);
  assert.deepEqual(windows(), wn);
});

test("the night's stars stay over the townhouses, never over the hotel's front", () => {
  S.bake('night', false);
  let n = 0;
  for (let y = 0; y < 60; y++) {
    for (let x = 0; x < W; x++) {
      if (layerAt(x, y) !== 2 || (at(x, y) !== 5 && at(x, y) !== 9)) continue;
      n++;
      assert.ok(x < 312 && y < 40, `star at ${x},${y}`);
    }
  }
  assert.ok(n > 20, `${n} stars`);
  S.bake('midday', false);
  for (let y = 0; y < 60; y++)
    for (let x = 0; x < W; x++) assert.ok(!(layerAt(x, y) === 2 && at(x, y) === 9), 'no star by day');
});

test('only the shop signs and the name plate light up in the evening', () => {
  // (sign, a pixel of its text, colour, lit in the evening)
  const signs = [
    ['BAGER', 31, 134, 18, true],
    ['KIOSK', 110, 159, 19, true],
    ['VEROD LUNARA', 330, 128, 18, true],
    ['SPORVOGN', 200, 140, 0, false],
    ['HITTE', 218, 163, 5, false],
    ['GODS', 221, 170, 5, false],
    ['TAK', 289, 186, 10, false],
    ['T', 254, 129, 0, false],
  ];
  for (const period of ['morning', 'midday', 'evening', 'night']) {
    S.bake(period, false);
    const lit = period === 'evening' || period === 'night';
    for (const [name, x, y, c, glows] of signs) {
      assert.deepEqual([at(x, y), layerAt(x, y)], [c, lit && glows ? 2 : 0], `${period} ${name}`);
    }
  }
});

test('the car: right in red, then left in blue, gone from second 7 to 19', () => {
  // (t, pixel colour at (200, 226), headlight column, tail column)
  const cases = [
    [3.5, 16, 225, 192],
    [22.5, 8, 192, 225],
  ];
  for (const [t, c, head, tail] of cases) {
    S.bake('midday', false);
    S.draw(t, st('midday'));
    assert.equal(at(200, 226), c, `t=${t} colour`);
    assert.deepEqual([at(head, 225), at(tail, 225)], [5, 16], `t=${t} lights`);
  }
  for (const t of [7.1, 12, 18.9, 19 + 7.5, 38 + 10]) {
    assert.deepEqual(changed('midday', t, [0, 214, W - 1, 239]), [], `t=${t}: no car`);
  }
  // at night its headlight glows and throws a beam ahead
  S.bake('night', false);
  S.draw(3.5, st('night'));
  assert.deepEqual([at(225, 225), layerAt(225, 225)], [19, 2]);
  let beam = 0;
  for (let y = 218; y < 232; y++)
    for (let x = 226; x <= 238; x++) if (at(x, y) === 19 && layerAt(x, y) === 2) beam++;
  assert.ok(beam > 5, `${beam} beam pixels`);
});

test('the kringle swings at most one column either way', () => {
  const seen = new Set();
  for (let t = 0; t < 8; t += 0.05) {
    // on an empty picture: the sign is as gold as the bakery's wall
    LU.idx.fill(1);
    S.draw(t, st('midday'));
    let lo = Infinity;
    let hi = -Infinity;
    for (let x = 80; x <= 100; x++) {
      if (at(x, 135) !== 18) continue;
      lo = Math.min(lo, x);
      hi = Math.max(hi, x);
    }
    assert.equal(hi - lo, 6, `t=${t}`);
    seen.add(lo + 3);
  }
  assert.deepEqual([...seen].sort(), [89, 90, 91]);
});

test('the kringle shows against the bakery wall behind it', () => {
  S.bake('midday', false);
  S.draw(0, st('midday'));
  // the wall around the sign is gold and dotted: count what outlines the sign
  let rim = 0;
  for (let y = 127; y <= 138; y++) for (let x = 83; x <= 98; x++) if (at(x, y) === 11) rim++;
  assert.ok(rim >= 20, `${rim} rim pixels`);
});

test('December brings the wire, hearts, snow and the wreath, and only December', () => {
  for (const december of [false, true]) {
    const sky = changed('night', 2, [0, 56, 310, 90], december);
    assert.equal(sky.length > 0, december, 'wire and hearts');
    assert.equal(at(352, 137) === 21, december, 'wreath');
    assert.equal(at(100, 212) === 5, december, 'snow on the pavement');
    const flakes = changed('midday', 5, [0, 0, W - 1, 239], december).filter(
      ([x, y]) => at(x, y) === 5 && layerAt(x, y) === 2,
    );
    assert.equal(flakes.length > 0, december, 'flakes');
  }
});

test('each prop opens where it hides, and an unknown prop draws nothing', () => {
  // (prop, a pixel it changes, its colour)
  const cases = [
    ['bakery', [65, 160], 0],
    ['kiosk', [145, 178], 7],
    ['lost', [220, 182], 7],
    ['case', [275, 201], 15],
  ];
  for (const [prop, [x, y], c] of cases) {
    S.bake('midday', false);
    LU.time = 1;
    S.drawOpened(prop);
    assert.equal(at(x, y), c, prop);
  }
  S.bake('midday', false);
  const before = LU.idx.slice();
  S.drawOpened('box');
  assert.deepEqual(LU.idx, before);
});

test('a whole trip out through the lobby door and back, through the real frame loop', () => {
  const page = loadPage({ query: '?seed=7&scene=street' });
  const D = page.LU.debug;
  let arrived = null;
  let back = null;
  let far = 0;
  const tools = new Set();
  const r = runTrip(page, {
    each() {
      const h = D.hyp;
      if (D.trans && D.trans.kind === 'push') {
        if (D.where === 'street' && !arrived) arrived = [h.x, h.y, h.face];
        if (D.where === 'verod' && !back) back = [h.x, h.floor, h.face];
      }
      if (D.where !== 'street') return;
      for (const g of D.guests) if (g.x > 318 || g.x < 16) far++;
      if (h.tool) tools.add(h.tool);
    },
  });
  assert.deepEqual(r.places, ['verod', 'street', 'verod']);
  assert.ok(r.home);
  assert.deepEqual(plain(page.errors), []);
  assert.deepEqual(arrived, [350, 206, -1], 'in front of the revolving door, facing left');
  assert.deepEqual(back, [24, 1, 1], 'on floor 1 at the street door, facing right');
  assert.equal(far, 0, 'no guest beyond its walking range');
  assert.ok(tools.size > 0 && [...tools].every((t) => S.spots.some((s) => s.tool === t)), [...tools].join());
});

test('at night the fourth house stands out from the night sky', () => {
  // [period, darkening]: what a viewer sees is each index after the period's
  // darkening, per layer (layer 2 never darkens)
  for (const [period, shift] of [
    ['evening', 1],
    ['night', 2],
  ]) {
    S.bake(period, false);
    const luts = [LU.shiftLUT(shift), LU.shiftLUT(shift - 1), LU.shiftLUT(0)];
    const seen = (x, y) => luts[layerAt(x, y)][at(x, y)];
    // the sky's two lower bands (rows 30–59), the ones the house's top meets
    const sky = new Set(LU.PERIODS[period].sky.slice(2).map((c) => luts[0][c]));
    let apart = 0;
    let all = 0;
    for (let y = 44; y < 184; y++) for (let x = 262; x < 312; x++, all++) if (!sky.has(seen(x, y))) apart++;
    assert.ok(apart > 0.6 * all, `${period}: ${apart} of ${all} pixels of the house differ from the sky`);
  }
});

test('at night the fourth house is no brighter than in the evening, nor than its neighbours', () => {
  // the mean brightness a viewer sees over each facade, windows included,
  // from its roof line down to the pavement
  const mean = (period, shift, [x0, x1, roof]) => {
    S.bake(period, false);
    const luts = [LU.shiftLUT(shift), LU.shiftLUT(shift - 1), LU.shiftLUT(0)];
    let sum = 0;
    let n = 0;
    for (let y = roof; y < 184; y++)
      for (let x = x0; x < x1; x++, n++) {
        const hex = LU.PAL[luts[layerAt(x, y)][at(x, y)]];
        const v = parseInt(hex.slice(1), 16);
        sum += ((v >> 16) + ((v >> 8) & 255) + (v & 255)) / 3;
      }
    return sum / n;
  };
  const fourth = [262, 312, 40];
  const [third, hotel] = [
    [178, 262, 28],
    [312, 384, 20],
  ];
  const night = mean('night', 2, fourth);
  assert.ok(night <= mean('evening', 1, fourth), `night ${night.toFixed(0)} against the evening`);
  for (const side of [third, hotel])
    assert.ok(night <= mean('night', 2, side) + 2, `night ${night.toFixed(0)} beside ${side[0]}`);
});

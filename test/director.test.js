'use strict';
// The director's state: the seeded generator, the clock and the period, the
// December rule, the roster and the guests, the per-step rules of guests, the
// cat and the snow.
const test = require('node:test');
const assert = require('node:assert/strict');
const { DT, show, step, setGuests } = require('./director-util.js');

// mulberry32 written out independently, to check the page's draws against.
function mulberry32(a) {
  return () => {
    a |= 0;
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The first snowflake's x is the second draw of the run with hypnotist
// "auto" (the first decides the hypnotist).
function firstFlakeX(seed) {
  const r = mulberry32(seed);
  r();
  return r() * 384;
}

const MIDDAY = '2026-06-15T12:00:00';

test('seed: a number other than 0 seeds the generator, anything else the clock', () => {
  const clock = new Date(MIDDAY).getTime() % 1000000000;
  // [query, the seed it should give]
  // prettier-ignore
  const cases = [
    ['?seed=12345', 12345],
    ['?seed=-1', 4294967295],
    ['?seed=4294967298.9', 2],
    ['?seed=7.9', 7],
    ['', clock],
    ['?seed=', clock],
    ['?seed=0', clock],
    ['?seed=abc', clock],
    ['?seed=Infinity', clock],
    ['?seed=%00%FF', clock],
  ];
  for (const [query, seed] of cases) {
    const { D } = show({ query, date: MIDDAY });
    assert.equal(D.cast.snow[0].x, firstFlakeX(seed), `query ${JSON.stringify(query)}`);
  }
  // the same seed on another day (same period, so the same draws at load)
  const a = show({ query: '?seed=99&period=evening' }).D;
  const b = show({ query: '?seed=99&period=evening', date: '2027-01-01T03:00:00' }).D;
  assert.deepEqual(
    Array.from({ length: 20 }, () => a.random.rnd()),
    Array.from({ length: 20 }, () => b.random.rnd()),
  );
});

test('random orders and keyed sorts stay within the list', () => {
  const { D } = show();
  for (let n = 0; n < 12; n++) {
    const list = Array.from({ length: n }, (_, i) => i);
    const out = Array.from(D.random.shuffle(list.slice()));
    assert.deepEqual(
      out.slice().sort((a, b) => a - b),
      list,
    );
  }
  // a stable keyed sort keeps equal keys in their order
  const items = [3, 1, 2, 1, 3, 2].map((k, i) => ({ k, i }));
  const sorted = Array.from(
    D.random.sortWith(items, (a, b) => a.k - b.k),
    (o) => o.i,
  );
  assert.deepEqual(sorted, [1, 3, 2, 5, 0, 4]);
});

test('guest counts: 5, or 3 when loaded at night, fixed for the run', () => {
  // [query, wall clock, guests]
  // prettier-ignore
  const cases = [
    ['?seed=1', '2026-06-15T12:00:00', 5],
    ['?seed=2', '2026-06-15T23:30:00', 3],
    ['?seed=3', '2026-06-15T05:59:00', 3],
    ['?seed=4&period=night', '2026-06-15T12:00:00', 3],
    ['?seed=5&period=evening', '2026-06-15T12:00:00', 5],
    ['?seed=6', '2026-12-24T12:00:00', 5],
    ['?seed=7', '2026-12-24T23:00:00', 3],
  ];
  for (const [query, date, n] of cases) {
    const { LU, D } = show({ query, date });
    const gs = D.guests;
    assert.equal(gs.length, n, `${query} at ${date}`);
    const rooms = new Set(Array.from(gs, (g) => `${g.floor}${g.range[0] < 192 ? 'L' : 'R'}`));
    assert.equal(rooms.size, n, 'every guest in its own room');
    const keys = new Set(Array.from(gs, (g) => g.key));
    assert.equal(keys.size, n);
    for (const g of gs) {
      assert.ok(g.x >= g.range[0] && g.x <= g.range[1]);
      assert.equal(g.y, LU.verod.FEET[g.floor]);
      assert.ok(g.pause >= 0 && g.pause < 2);
      assert.ok(!['man', 'woman'].includes(g.key));
      if (!date.startsWith('2026-12')) assert.notEqual(g.key, 'julemand');
    }
  }
  const night = show({ query: '?seed=2', date: '2026-06-15T23:30:00' });
  night.page.setDate('2026-06-16T08:00:00');
  step(night.LU);
  assert.equal(night.D.stage.period, 'morning');
  assert.equal(night.D.guests.length, 3);
});

test('December: Santa joins the roster up to the 26th, decided at load', () => {
  // prettier-ignore
  const ELEVEN = [
    'oberst', 'diva', 'piccolo', 'turist', 'forretning', 'bedstemor', 'kok', 'skeptiker',
    'teenager', 'loeber', 'stuepige',
  ];
  // [wall clock, december]
  // prettier-ignore
  const cases = [
    ['2026-12-01T00:00:00', true],
    ['2026-12-26T23:59:00', true],
    ['2026-12-27T00:00:00', false],
    ['2026-11-30T23:59:00', false],
    ['2031-12-10T12:00:00', true],
  ];
  for (const [date, dec] of cases) {
    const { page, LU, D } = show({ date });
    const roster = Array.from(D.cast.roster);
    assert.equal(D.stage.december, dec, date);
    assert.deepEqual(roster.slice(0, 11), ELEVEN);
    assert.equal(roster.length, dec ? 12 : 11);
    assert.equal(roster.includes('julemand'), dec);
    if (dec) assert.equal(roster[11], 'julemand');
    page.setDate('2026-12-27T01:00:00');
    step(LU, 2);
    assert.equal(D.stage.december, dec, 'unchanged after the date moves on');
  }
});

test('period follows the clock and bakes once per change; keys switch it', () => {
  const { page, LU, D } = show({ date: '2026-06-15T10:59:00' });
  let bakes = 0;
  const bakeVerod = LU.bakeVerod;
  LU.bakeVerod = (p) => {
    bakes++;
    bakeVerod(p);
  };
  assert.equal(D.stage.period, 'morning');
  step(LU, 10);
  assert.equal(bakes, 0);
  page.setDate('2026-06-15T11:00:00');
  step(LU, 10);
  assert.equal(D.stage.period, 'midday');
  assert.equal(bakes, 1);
  // A key pins its period until another key; 0 hands back to the clock.
  // [key, period after it and after ten minutes of clock, bakes so far]
  // prettier-ignore
  const keys = [
    ['4', 'night', 2],
    ['4', 'night', 2],   // the same period again: no bake
    ['1', 'morning', 3],
    ['0', 'midday', 4],  // back to the clock
    ['0', 'midday', 4],
  ];
  for (const [key, p, n] of keys) {
    page.fire('keydown', { key });
    assert.equal(D.stage.period, p, `key ${key}`);
    page.setDate('2026-06-15T12:00:00');
    step(LU, 30);
    assert.equal(D.stage.period, p, `key ${key}, then the clock moves on`);
    assert.equal(bakes, n, `bakes after key ${key}`);
  }
  for (const key of ['5', 'a', '', undefined]) page.fire('keydown', { key });
  page.fire('keydown', {});
  assert.equal(bakes, 4, 'other keys do nothing');
  // a pinned period outlasts the clock's own change of period
  page.fire('keydown', { key: '3' });
  page.setDate('2026-06-15T22:30:00');
  step(LU, 5);
  assert.equal(D.stage.period, 'evening');
});

test('a fixed period ignores the clock; the keys switch it and it stays', () => {
  const { page, LU, D } = show({ query: '?period=night', date: '2026-06-15T12:00:00' });
  assert.equal(D.stage.period, 'night');
  page.setDate('2026-06-15T08:00:00');
  step(LU, 5);
  assert.equal(D.stage.period, 'night');
  for (const [key, p] of [
    ['1', 'morning'],
    ['2', 'midday'],
    ['3', 'evening'],
    ['4', 'night'],
    ['2', 'midday'],
  ]) {
    page.fire('keydown', { key });
    step(LU, 3);
    assert.equal(D.stage.period, p);
  }
  page.fire('keydown', { key: '0' });
  assert.equal(D.stage.period, 'night', '0 returns to the address');
});

test('period values a person might type: unknown names follow the clock', () => {
  for (const q of ['?period=', '?period=Night', '?period=constructor', '?period=__proto__', '?period=%F0']) {
    const { page, LU, D } = show({ query: q, date: '2026-06-15T17:00:00' });
    assert.equal(D.stage.period, 'evening', q);
    step(LU, 3);
    LU.draw();
    assert.deepEqual(page.errors, []);
  }
});

test('fast clock: a show hour every 50 s; periods last 250, 250, 300 and 400 s', () => {
  // 6 o'clock on the fast clock: 6 × 50 s after a whole fast day
  const start = 1200000 * 1000 + 6 * 50000;
  const { page, LU, D } = show({ query: '?fast', date: start });
  const changes = [];
  let last = D.stage.period;
  for (let s = 0; s < 1200; s++) {
    page.setDate(start + s * 1000);
    step(LU);
    if (D.stage.period !== last) {
      changes.push([s, D.stage.period]);
      last = D.stage.period;
    }
  }
  assert.deepEqual(changes, [
    [250, 'midday'],
    [500, 'evening'],
    [800, 'night'],
  ]);
});

test('an idle guest walks at 14 px/s and stops short of its target', () => {
  const { LU, D } = show();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
  D.play(D.scripts.wait(1e9));
  g.pause = 0;
  g.tx = 100.4;
  step(LU);
  assert.equal(g.x, 100, 'not moved onto the target');
  assert.equal(g.tx, null);
  assert.ok(g.pause >= 1 && g.pause < 4);
  g.pause = 0;
  g.tx = 90;
  step(LU, 30);
  assert.ok(Math.abs(g.x - 93) < 1e-9);
  assert.equal(g.face, -1);
  assert.match(g.f, /^walk[0-5]$/);
});

test('pausing guests blink together for 0.12 s every 3.5 s', () => {
  const { LU, D } = show();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
  D.play(D.scripts.wait(1e9));
  LU.time = 3.5 * 4 - DT;
  const frames = [];
  for (let i = 0; i < 12; i++) {
    step(LU);
    frames.push(g.f);
  }
  assert.deepEqual(frames.slice(0, 7), Array(7).fill('blink'));
  assert.deepEqual(frames.slice(8), Array(4).fill('idle0'));
});

test('wake: limp and straightening, blinking, then idle after 1.4 s', () => {
  const { LU, D } = show();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
  D.play(D.scripts.wait(1e9));
  Object.assign(g, { state: 'lie', f: 'lieL', dir: -1, sleep: 2 * DT + 1e-9, tx: 60 });
  const log = [];
  for (let i = 0; i < 140; i++) {
    step(LU);
    log.push([g.state, g.f, g.shear + 0]);
  }
  assert.deepEqual(log[0], ['lie', 'lieL', 0]);
  // the step on which the sleep runs out already straightens up
  assert.deepEqual(log[2], ['wake', 'limp', -14]);
  assert.deepEqual(log[7], ['wake', 'limp', -9]); // wake 6/60 = 0.1
  assert.deepEqual(log[12], ['wake', 'limp', -5]);
  assert.deepEqual(log[26], ['wake', 'blink', 0]);
  assert.deepEqual(log[64], ['wake', 'idle0', 0]);
  const idleAt = log.findIndex((l) => l[0] === 'idle');
  assert.equal(idleAt, 2 + 84); // wake > 1.4 after 85 steps of waking
  assert.equal(log[idleAt][1], 'idle0');
  // half a second of pause, then back toward the old target
  assert.equal(g.tx, 60);
  assert.ok(g.x < 100);
});

test('the cat turns at 350 and at 272, right of the fire, and sits 3 to 8 s now and then', () => {
  const { LU, D } = show();
  const cat = D.cast.cat;
  D.play(D.scripts.wait(1e9));
  Object.assign(cat, { x: 349.9, face: 1, sit: 0 });
  step(LU);
  assert.equal(cat.x, 350);
  assert.equal(cat.face, -1);
  Object.assign(cat, { x: 272.1, face: -1, sit: 0 });
  step(LU);
  assert.equal(cat.x, 272);
  assert.equal(cat.face, 1);
  let sits = 0;
  let yawns = 0;
  for (let i = 0; i < 60 * 600; i++) {
    const was = cat.sit;
    step(LU);
    if (was === 0 && cat.sit > 0) {
      sits++;
      assert.ok(cat.sit >= 3 && cat.sit < 8);
    }
    if (cat.f.startsWith('yawn')) yawns++;
    assert.ok(cat.x >= 272 && cat.x <= 350);
    assert.ok(cat.f in LU.cat, cat.f);
  }
  assert.ok(sits > 10 && sits < 60, `${sits} sits in ten minutes`);
  assert.ok(yawns > 0);
});

test('a sitting cat yawns in its last 0.6 s and between 4.6 and 4 s left, every quarter second', () => {
  const { LU, D } = show();
  const cat = D.cast.cat;
  D.play(D.scripts.wait(1e9));
  Object.assign(cat, { sit: 4.5, t: 0 });
  const frames = [];
  while (cat.sit > 0) {
    step(LU);
    frames.push(cat.f);
  }
  // [first step of each frame]: sit counts down from 4.5 by 1/60 a step; the
  // sit frames alternate every 2/3 s of the cat's own clock
  // prettier-ignore
  const changes = [
    [0, 'yawn1'], [15, 'yawn0'], [30, 'sit0'], [39, 'sit1'], [79, 'sit0'], [120, 'sit1'],
    [160, 'sit0'], [200, 'sit1'], [234, 'yawn0'], [240, 'yawn1'], [255, 'yawn0'],
  ];
  const got = [];
  frames.forEach((f, i) => {
    if (i === 0 || f !== frames[i - 1]) got.push([i, f]);
  });
  assert.deepEqual(got, changes);
  assert.equal(frames.length, 271);
});

test('snow stays in rows 0 to 22 and restarts at the top', () => {
  const { LU, D } = show();
  assert.equal(D.cast.snow.length, 50);
  let restarts = 0;
  for (let i = 0; i < 600; i++) {
    const before = D.cast.snow.map((f) => f.y);
    step(LU);
    D.cast.snow.forEach((f, k) => {
      assert.ok(f.y >= 0 && f.y <= 22);
      assert.ok(f.v >= 6 && f.v < 12);
      if (f.y < before[k]) {
        restarts++;
        assert.equal(f.y, 0);
      }
    });
  }
  assert.ok(restarts > 50);
});

test("scene guests keep 30 px from the entry and prefer the scene's keys", () => {
  const { D } = show();
  const S = { x0: 20, x1: 120, entryX: 50, feet: 200, guests: ['kok', 'diva', 'nobody'] };
  for (let i = 0; i < 200; i++) {
    const gs = D.cast.spawnSceneGuests(S);
    assert.equal(gs.length, 3);
    assert.deepEqual(Array.from(gs.slice(0, 2), (g) => g.key).sort(), ['diva', 'kok']);
    for (const g of gs) {
      assert.ok(Math.abs(g.x - 50) >= 30, `x ${g.x}`);
      assert.equal(g.floor, 'S');
      assert.equal(g.y, 200);
    }
  }
  // A range that lies wholly near the entry must not hang the page.
  const bad = D.cast.spawnSceneGuests({ x0: 40, x1: 60, entryX: 50, feet: 200, guests: [] });
  assert.equal(bad.length, 3);
});

test('hypnotist values a person might type', () => {
  // [query, the hypnotist's key]
  for (const [q, key] of [
    ['?hypnotist=man', 'man'],
    ['?hypnotist=woman', 'woman'],
    ['?hypnotist=oberst', 'oberst'],
  ]) {
    assert.equal(show({ query: q }).D.hyp.key, key, q);
  }
  for (const q of [
    '?hypnotist=nobody',
    '?hypnotist=__proto__',
    '?hypnotist=hasOwnProperty',
    '?hypnotist=MAN',
  ]) {
    const { page, LU, D } = show({ query: q });
    assert.ok(['man', 'woman'].includes(D.hyp.key), q);
    step(LU, 5);
    LU.draw();
    assert.deepEqual(page.errors, []);
  }
});

test('whatever a person types in the address, the page loads and runs', () => {
  const queries = [
    '?scene=basement',
    '?scene=__proto__',
    '?scene=constructor&seed=3',
    '?scene=%00%20',
    '?fast=0&seed=1e999',
    '?seed=-0&period=night&fast',
    '?seed=%F0%9F%98%80&hypnotist=%C3%A6',
    '?period=evening&period=night',
    '?speed=-3&seed=5',
    '?seed&fast&period&scene&hypnotist',
  ];
  for (const query of queries) {
    const { page, LU } = show({ query });
    for (let i = 1; i <= 120; i++) page.frame(i * 100);
    assert.deepEqual(page.errors, [], query);
    assert.equal(LU.lastError, undefined, query);
  }
});

test("the debug record's stage follows the show and cannot change it", () => {
  const { LU, D } = show({ query: '?seed=7&period=midday' });
  const S = LU.SCENES.basement;
  const home = D.guests;
  D.places.arrive(S, S.entryX);
  assert.equal(D.stage.where, 'basement');
  assert.equal(D.stage.scene, S);
  assert.equal(D.stage.verodGuests, home);
  for (const [key, value] of [
    ['where', 'verod'],
    ['period', 'night'],
    ['trans', {}],
    ['guests', []],
  ]) {
    assert.throws(() => (D.stage[key] = value), TypeError, key);
  }
  assert.throws(() => (D.stage.extra = 1), TypeError);
  assert.equal(D.where, 'basement');
  assert.equal(D.stage.period, 'midday');
  assert.notEqual(D.guests, home);
});

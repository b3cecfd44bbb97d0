'use strict';
// Trips: the transitions between two pictures, the change of place, the legs
// of a trip with their lift, door and iris, the spot bags, and the checks that
// keep a broken scene record from ever being visited.
const test = require('node:test');
const assert = require('node:assert/strict');
const { DT, show, step, steps, runTrip, place, withScenes } = require('./director-util.js');
const { loadPage } = require('./harness.js');

const W = 384;
const N = W * 240;

// Two snapshots whose pixels say where they came from: idx is the row (lift),
// or half the column (push), lay 1 in the old picture and 2 in the new one.
function snapPair(by, fromCar = 212, toCar = 200) {
  const mk = (lay, car) => {
    const s = { idx: new Uint8Array(N), lay: new Uint8Array(N).fill(lay), car, hx: 192, hy: 200 };
    for (let y = 0; y < 240; y++) for (let x = 0; x < W; x++) s.idx[y * W + x] = by === 'row' ? y : x >> 1;
    return s;
  };
  return { from: mk(1, fromCar), to: mk(2, toCar) };
}

// The band of earth and shaft, written out from its description.
function bandColour(x, b) {
  if (x >= 176 && x <= 207) return x === 178 || x === 205 ? 1 : 0;
  if (b % 24 === 6 && x <= 175) return 3;
  return (x + b) % 2 === 1 && (7 * x + 3 * b) % 5 !== 0 ? 11 : 10;
}

// t after n steps of the transition loop, grown by repeated addition.
function lastT(dur) {
  let t = 0;
  while (t < dur) t += DT;
  return t;
}

// The street's record as the fixtures give it: pushed in from the right.
const STREET = {
  link: 'push',
  dir: null,
  feet: 206,
  entryX: 350,
  exitX: 360,
  x0: 16,
  x1: 318,
  lift: false,
};
const at = (LU, x, y) => [LU.idx[y * W + x], LU.lay[y * W + x]];

test('lift: rows of the old place, the band and the new place; the held car', () => {
  const { LU, D } = show();
  // [dir, t, what screen row y shows: ['from'|'to', row] or ['band', b]]
  const half = 1.2;
  // prettier-ignore
  const cases = [
    ['down', half, (y) => (y < 96 ? ['from', y + 144] : y < 144 ? ['band', y - 96] : ['to', y - 144])],
    ['up', half, (y) => (y >= 144 ? ['from', y - 144] : y >= 96 ? ['band', y - 96] : ['to', y + 144])],
    ['down', lastT(2.4), (y) => ['to', y]],
    ['up', lastT(2.4), (y) => ['to', y]],
  ];
  for (const [dir, t, expect] of cases) {
    const { from, to } = snapPair('row');
    D.picture.composite({ kind: 'lift', dir, from, to, t, dur: 2.4 });
    for (let y = 0; y < 240; y++) {
      const [src, r] = expect(y);
      // every column outside the held car (178–205)
      for (let x = 0; x < W; x += x === 177 ? 29 : 1) {
        const want = src === 'band' ? [bandColour(x, r), 0] : [r, src === 'from' ? 1 : 2];
        assert.deepEqual(at(LU, x, y), want, `${dir} t ${t} at ${x}, ${y}`);
      }
    }
  }
});

test('lift: the car is held between its two rows, shut, as the live car looks with its doors shut', () => {
  const { LU, D } = show();
  // [car row of the old place, of the new place, t, the car's floor line on screen]
  // prettier-ignore
  const cases = [
    [68, 200, 0, 68],       // floor 4 up to a roof on row 200
    [68, 200, 1.2, 134],
    [68, 200, lastT(2.4), 200],
    [212, 204, 1.2, 208],   // floor 1 down to a floor line on row 204
    [212, 200, 0.6, 210],   // e = 0.15625: 212 − 12 × 0.15625 = 210.125
  ];
  for (const [a, b, t, cy] of cases) {
    const { from, to } = snapPair('row', a, b);
    D.picture.composite({ kind: 'lift', dir: a > b ? 'up' : 'down', from, to, t, dur: 2.4 });
    const what = `car ${a}→${b} at t ${t}`;
    for (let y = cy - 40; y < cy; y++) assert.deepEqual(at(LU, 178, y), [17, 0], `${what}: box row ${y}`);
    assert.notDeepEqual(at(LU, 178, cy), [17, 0], `${what}: below the box`);
    // the shut doors cover the ceiling light and meet without a seam
    for (const x of [180, 185, 191, 192, 203]) {
      assert.deepEqual(at(LU, x, cy - 38), [17, 1], `${what}: door at the top, column ${x}`);
      assert.deepEqual(at(LU, x, cy - 20), [17, 1], `${what}: door, column ${x}`);
      assert.deepEqual(at(LU, x, cy - 1), [17, 1], `${what}: door at the floor, column ${x}`);
    }
  }
});

test('push: the old picture slides out, the new one follows from the other side', () => {
  const { LU, D } = show();
  // [dir, t, for screen column x: [source, column]]
  // prettier-ignore
  const cases = [
    [-1, 0.6, (x) => (x < 192 ? ['to', x + 192] : ['from', x - 192])],
    [1, 0.6, (x) => (x < 192 ? ['from', x + 192] : ['to', x - 192])],
    [-1, 0.3, (x) => (x < 60 ? ['to', x + 324] : ['from', x - 60])], // e = 0.15625: o = 60
    [1, lastT(1.2), (x) => ['to', x]],
  ];
  for (const [dir, t, expect] of cases) {
    const { from, to } = snapPair('col');
    D.picture.composite({ kind: 'push', dir, from, to, t, dur: 1.2 });
    for (const y of [0, 117, 239]) {
      for (let x = 0; x < W; x++) {
        const [src, c] = expect(x);
        assert.deepEqual(at(LU, x, y), [c >> 1, src === 'from' ? 1 : 2], `dir ${dir} t ${t} at ${x}, ${y}`);
      }
    }
  }
});

test('iris: closes on the hypnotist, black in the middle, opens on the new place', () => {
  const { LU, D } = show();
  const mk = (c, hx, hy) => ({
    idx: new Uint8Array(N).fill(c),
    lay: new Uint8Array(N).fill(1),
    car: 0,
    hx,
    hy,
  });
  const from = mk(7, 100, 150); // centre (100, 134)
  const to = mk(9, 300, 210); // centre (300, 194)
  const count = () => {
    let n = 0;
    for (let i = 0; i < N; i++) if (LU.idx[i] !== 0 || LU.lay[i] !== 2) n++;
    return n;
  };
  // The circle runs between the corner farthest from its centre and the
  // centre: from (100, 134) that is (383, 0), 313.1 away.
  // p = 0.25: the old place inside a radius of 156.6
  D.picture.composite({ kind: 'iris', dir: 0, from, to, t: 0.45, dur: 1.8 });
  assert.deepEqual(at(LU, 256, 134), [7, 1]);
  assert.deepEqual(at(LU, 257, 134), [0, 2]);
  assert.deepEqual(at(LU, 210, 108), [7, 1]); // 110² + 26² < 156.6²
  assert.deepEqual(at(LU, 220, 30), [0, 2]); // 120² + 104² > 156.6²
  assert.deepEqual(at(LU, 383, 0), [0, 2]);
  // the first frame: only that far corner is black
  D.picture.composite({ kind: 'iris', dir: 0, from, to, t: 1 / 60, dur: 1.8 });
  assert.deepEqual(at(LU, 383, 0), [0, 2]);
  assert.deepEqual(at(LU, 383, 20), [7, 1]);
  assert.deepEqual(at(LU, 0, 239), [7, 1]);
  // p = 0.5: black but for the new centre
  D.picture.composite({ kind: 'iris', dir: 0, from, to, t: 0.9, dur: 1.8 });
  assert.equal(count(), 1);
  assert.deepEqual(at(LU, 300, 194), [9, 1]);
  // the last frame (p just above 1): the new place whole, corners too
  D.picture.composite({ kind: 'iris', dir: 0, from, to, t: lastT(1.8), dur: 1.8 });
  assert.equal(count(), N);
  assert.deepEqual(at(LU, 0, 0), [9, 1]);
  // and a step before it, the corner farthest from (300, 194) is still black
  D.picture.composite({ kind: 'iris', dir: 0, from, to, t: lastT(1.8) - 2 / 60, dur: 1.8 });
  assert.deepEqual(at(LU, 0, 0), [0, 2]);
  assert.deepEqual(at(LU, 383, 239), [9, 1]);
});

test('a transition lasts 145, 72 or 109 steps and changes the place once, between its snapshots; the doors 25', () => {
  const { LU, D } = show();
  for (const [kind, n] of [
    ['lift', 145],
    ['push', 72],
    ['iris', 109],
  ]) {
    let changes = 0;
    let last = 0;
    const lasted = steps(
      LU,
      D.scripts.transition(kind, kind === 'lift' ? 'down' : 0, () => changes++),
      () => (last = D.trans ? D.trans.t : last),
    );
    assert.equal(lasted, n, kind);
    assert.equal(changes, 1);
    assert.ok(last >= { lift: 2.4, push: 1.2, iris: 1.8 }[kind], `${kind}: last frame at t ${last}`);
    assert.equal(D.trans, null);
  }
  // the doors: 25 steps either way, moving all the way, and then exactly open or shut
  for (const [open, first, end] of [
    [true, 1, 0],
    [false, 0, 1],
  ]) {
    const seen = [];
    const lasted = steps(LU, D.scripts.doors(open), () => seen.push(D.car.door));
    assert.equal(lasted, 25, `doors ${open ? 'opening' : 'shutting'}`);
    assert.equal(seen[0], first);
    assert.ok(Math.abs(seen[24] - end) < 0.05, `the last step at ${seen[24]}`);
    assert.equal(D.car.door, end);
  }
});

test('lift snapshots leave out the car and the hypnotist; the car door is drawn again afterwards', () => {
  const { LU, D } = show({ query: '?seed=7&period=midday' });
  const S = LU.SCENES.basement;
  D.hyp.f = 'idle0';
  const lift = D.picture.snapshot('lift');
  const plain = D.picture.snapshot('push');
  // the hotel's car stands on floor 1 (rows 172–211) with the hypnotist in it
  let diff = 0;
  for (let y = 172; y < 212; y++)
    for (let x = 178; x < 206; x++) if (lift.idx[y * W + x] !== plain.idx[y * W + x]) diff++;
  assert.ok(diff > 100, `car and hypnotist missing from the lift snapshot (${diff} pixels differ)`);
  assert.equal(D.stage.inCar, false);
  D.places.arrive(S, S.entryX);
  const a = D.picture.snapshot('lift');
  const b = D.picture.snapshot('push');
  assert.equal(a.car, 200);
  assert.equal(a.hy, 200);
  assert.notDeepEqual(a.idx, b.idx);
});

test('a lift trip rides to floor 1 or 4 first, then the held car moves between the two floor lines', () => {
  // [the hypnotist's floor at the start, link, dir, feet, car rows of the two snapshots]
  // prettier-ignore
  const cases = [
    [4, 'up', 200, 68, 200],
    [1, 'down', 204, 212, 204],
    [3, 'down', 200, 212, 200],
    [2, 'up', 200, 68, 200],
  ];
  for (const [floor, dir, feet, a, b] of cases) {
    const page = withScenes((LU) => (LU.SCENES.trip = place(LU, 'trip', { dir, feet })));
    const LU = page.LU;
    const D = LU.debug;
    const FEET = LU.verod.FEET;
    D.hyp.floor = floor;
    D.hyp.y = D.car.y = FEET[floor];
    let snaps = null;
    let doorsShut = false;
    steps(LU, D.scripts.travelTo(D.places.scenes.trip), () => {
      if (D.trans && !snaps) {
        snaps = [D.trans.from.car, D.trans.to.car];
        doorsShut = D.car.door === 1;
      }
    });
    assert.deepEqual(snaps, [a, b], `from floor ${floor} ${dir}`);
    assert.equal(D.trans, null);
    assert.ok(doorsShut);
    assert.equal(D.car.door, 0, 'the doors open at the place');
    assert.equal(D.where, 'trip');
    assert.deepEqual([D.hyp.x, D.hyp.y, D.hyp.floor, D.car.y], [192, feet, 'S', feet]);
    assert.deepEqual(page.errors, []);
  }
});

test('the spots of a place never come twice in a row, across visits too', () => {
  const { LU, D } = show({ query: '?seed=5&period=midday' });
  const S = LU.SCENES.basement;
  const props = [];
  function* visits() {
    for (let i = 0; i < 12; i++) {
      D.places.arrive(S, S.entryX);
      for (const g of D.guests) g.state = 'lie'; // nobody to hypnotise: short sketches
      for (const g of D.guests) g.sleep = 1e9;
      yield* D.scripts.sceneSketch(S);
      D.places.home(1, 192);
    }
  }
  let open = null;
  steps(LU, visits(), () => {
    if (D.fx.opened && D.fx.opened !== open) props.push(D.fx.opened);
    open = D.fx.opened;
  });
  assert.equal(props.length, 12);
  for (let i = 1; i < props.length; i++) assert.notEqual(props[i], props[i - 1], props.join(' '));
  assert.deepEqual([...new Set(props.slice(0, 4))].sort(), ['chest', 'plumb', 'toolbox', 'washer']);
});

test('a trip to the basement through the frame loop: there and back, guests set aside and restored', () => {
  const { page, LU, D } = show({ query: '?seed=7&scene=basement&period=midday' });
  const hotelGuests = D.guests;
  // The place's first picture is the transition's snapshot, taken in the same
  // update as the arrival: the guests stand where they were placed.
  const S = D.places.scenes.basement;
  const draw = S.draw;
  let placed = null;
  S.draw = function (t, st) {
    if (!placed) placed = D.guests.map((g) => [g.floor, g.y, g.x]);
    return draw.call(this, t, st);
  };
  const where = () => hotelGuests.map((g) => [g.key, g.x, g.state]);
  let frozen = null;
  let backHome = false;
  let catX = null;
  let inScene = null;
  let catMoved = false;
  let sketchInScene = false;
  const r = runTrip(page, {
    each: () => {
      if (D.where === 'verod' && frozen && !backHome) {
        // back home they go on from where they stood (a frame's worth of steps at most)
        backHome = true;
        assert.equal(D.guests, hotelGuests);
        D.guests.forEach((g, i) => assert.ok(Math.abs(g.x - frozen[i][1]) <= 1, g.key));
      }
      if (D.where === 'basement' && !D.trans) {
        inScene = inScene || D.guests.slice();
        assert.equal(D.stage.verodGuests, hotelGuests);
        // the hotel's guests stand still while the show is away
        frozen = frozen || where();
        assert.deepEqual(where(), frozen);
        assert.equal(D.hyp.floor, 'S');
        if (catX === null) catX = D.cast.cat.x;
        if (D.cast.cat.x !== catX) catMoved = true;
        if (D.fx.eff) sketchInScene = true;
      }
    },
  });
  assert.deepEqual(r.places, ['verod', 'basement', 'verod']);
  assert.ok(r.home);
  assert.deepEqual(page.errors, []);
  assert.ok(sketchInScene, 'a guest was hypnotised in the cellar');
  assert.ok(!catMoved, 'the cat waits');
  assert.equal(inScene.length, 3);
  assert.equal(placed.length, 3);
  for (const [floor, y, x] of placed) {
    assert.equal(floor, 'S');
    assert.equal(y, 200);
    assert.ok(Math.abs(x - 192) >= 30, `placed at ${x}, within 30 columns of the lift`);
  }
  assert.equal(D.guests, hotelGuests);
  assert.ok(backHome, 'the hotel guests came back');
  assert.equal(D.stage.verodGuests, null);
  assert.deepEqual([D.hyp.floor, D.hyp.x, D.hyp.y, D.car.y], [1, 192, 212, 212]);
  assert.equal(D.counts.trips.basement, 1);
});

test('street, museum through the metro, and the dream: each leg as its link says', () => {
  const register = (LU) => {
    LU.SCENES.metro = place(LU, 'metro', { feet: 204, shift: 1 });
    LU.SCENES.museum = place(LU, 'museum', {
      link: 'iris',
      dir: null,
      from: 'metro',
      feet: 208,
      x0: 60,
      entryX: 30,
      exitX: 30,
      departX: 268,
      lift: false,
    });
    LU.SCENES.street = place(LU, 'street', STREET);
    LU.SCENES.dream = place(LU, 'dream', {
      link: 'iris',
      dir: null,
      feet: 208,
      entryX: 196,
      exitX: 196,
      lift: false,
      when: ['night'],
    });
  };

  // A trip chosen at midday never goes to the dream.
  const mid = withScenes(register, { query: '?seed=3&period=midday' }).LU.debug;
  const chosen = new Set();
  for (let i = 0; i < 200; i++) chosen.add(mid.places.next());
  // Other places of the page may be registered too; these must all be reachable.
  assert.ok(!chosen.has('dream'));
  for (const id of ['basement', 'metro', 'museum', 'street']) assert.ok(chosen.has(id), id);
  const night = withScenes(register, { query: '?seed=3&period=night' }).LU.debug;
  for (let i = 0; i < 20; i++) chosen.add(night.places.next());
  assert.ok(chosen.has('dream'));

  // [scene, places, where the hypnotist stands when the hotel comes back: [floor, x, face]]
  // prettier-ignore
  const cases = [
    ['museum', ['verod', 'metro', 'museum', 'metro', 'verod'], [1, 192]],
    ['street', ['verod', 'street', 'verod'], [1, 24, 1]],
    ['dream', ['verod', 'dream', 'verod'], [1, 192]],
  ];
  for (const [id, places, want] of cases) {
    const page = withScenes(register, { query: `?seed=4&period=midday&scene=${id}` });
    const D = page.LU.debug;
    const hotelGuests = D.guests;
    const seen = [];
    let metroGuests = [];
    let prev = 'verod';
    const r = runTrip(page, {
      each: () => {
        if (D.where !== prev) {
          seen.push([D.where, D.hyp.x, D.hyp.face, D.hyp.floor]);
          if (D.where === 'metro') metroGuests.push(D.guests);
          prev = D.where;
        }
      },
    });
    assert.deepEqual(r.places, places, id);
    assert.equal(D.guests, hotelGuests, `${id}: the hotel's guests come back`);
    const back = seen[seen.length - 1];
    assert.deepEqual([back[3], back[1], back[2]].slice(0, want.length), want, id);
    assert.deepEqual(page.errors, []);
    if (id === 'museum') {
      // into the museum at 30; back in the metro at the train's door, with new guests
      assert.deepEqual(seen.map((s) => s.slice(0, 2)).slice(0, 3), [
        ['metro', 192],
        ['museum', 30],
        ['metro', 268],
      ]);
      assert.notEqual(metroGuests[0], metroGuests[1]);
    }
    if (id === 'street') assert.deepEqual(seen[0].slice(0, 3), ['street', 350, -1]);
  }
});

test('a trip that leaves from a shut car: the dream starts and ends in the car on floor 1', () => {
  const page = withScenes(
    (LU) => {
      LU.SCENES.dream = place(LU, 'dream', {
        link: 'iris',
        dir: null,
        feet: 208,
        entryX: 196,
        exitX: 196,
        lift: false,
      });
    },
    { query: '?seed=2&period=night' },
  );
  const LU = page.LU;
  const D = LU.debug;
  D.hyp.floor = 3;
  D.hyp.y = D.car.y = LU.verod.FEET[3];
  // the snapshots are reused buffers: note what each iris started from and went to
  const log = [];
  let last = null;
  steps(LU, D.scripts.trip('dream'), () => {
    if (D.trans && D.trans !== last) {
      last = D.trans;
      const T = D.trans;
      log.push([T.kind, T.from.hx, T.from.hy, T.from.car, T.to.hx, T.to.hy, D.car.door]);
    }
  });
  // from the shut car on floor 1 to the dream's entry, and back into the shut car
  assert.deepEqual(log, [
    ['iris', 192, 212, 212, 196, 208, 0],
    ['iris', 196, 208, 208, 192, 212, 1],
  ]);
  assert.equal(D.car.door, 0);
});

// The six places with their links, as fixtures painted in one colour each.
function registerAll(LU) {
  // each place's props carry its name, so a sketch tells whose spot it used
  const fix = (id, over) => {
    const S = place(LU, id, over);
    S.spots = S.spots.map((sp) => ({ ...sp, prop: `${id}:${sp.prop}` }));
    LU.SCENES[id] = S;
  };
  const iris = { link: 'iris', dir: null, feet: 208, lift: false };
  fix('rooftop', { dir: 'up', feet: 200 });
  fix('street', STREET);
  fix('metro', { feet: 204, shift: 1 });
  fix('museum', { ...iris, from: 'metro', x0: 60, entryX: 30, exitX: 30, departX: 268 });
  fix('dream', { ...iris, entryX: 196, exitX: 196 });
}

// Runs trip(id) on a fresh page; returns every transition as [kind, dir, from,
// to] and every sketch made away as the place whose spot it searched, and the
// place where that happened.
function tripLog(id, seed) {
  const page = withScenes(registerAll, { query: `?seed=${seed}&period=night` });
  const D = page.LU.debug;
  const legs = [];
  const sketches = [];
  let T = null;
  let was = D.where;
  let open = null;
  steps(page.LU, D.scripts.trip(id), () => {
    if (D.trans && D.trans !== T) legs.push([D.trans.kind, D.trans.dir, was, D.where]);
    T = D.trans;
    was = D.where;
    if (D.fx.opened && D.fx.opened !== open) sketches.push(`${D.fx.opened.split(':')[0]} in ${D.where}`);
    open = D.fx.opened;
  });
  assert.deepEqual(page.errors, []);
  return { legs, sketches };
}

test('every link runs its way out and the other way home', () => {
  // [place, the transitions of its trip: kind, dir, from, to]
  // prettier-ignore
  const cases = [
    ['basement', [['lift', 'down', 'verod', 'basement'], ['lift', 'up', 'basement', 'verod']]],
    ['rooftop',  [['lift', 'up', 'verod', 'rooftop'], ['lift', 'down', 'rooftop', 'verod']]],
    // out through the lobby's left door the street comes in from the left (−1)
    ['street',   [['push', -1, 'verod', 'street'], ['push', 1, 'street', 'verod']]],
    ['museum',   [['lift', 'down', 'verod', 'metro'], ['iris', 0, 'metro', 'museum'],
                  ['iris', 0, 'museum', 'metro'], ['lift', 'up', 'metro', 'verod']]],
    ['dream',    [['iris', 0, 'verod', 'dream'], ['iris', 0, 'dream', 'verod']]],
  ];
  for (const [id, legs] of cases) assert.deepEqual(tripLog(id, 3).legs, legs, id);
});

test("a chained trip sketches once in each place; the extra sketch is the last place's", () => {
  const extra = [];
  for (const seed of [1, 2, 3, 4, 5, 6]) {
    const { sketches } = tripLog('museum', seed);
    const what = `seed ${seed}: ${sketches.join(', ')}`;
    assert.deepEqual(sketches.slice(0, 2), ['metro in metro', 'museum in museum'], what);
    assert.ok(sketches.length === 2 || (sketches.length === 3 && sketches[2] === 'museum in museum'), what);
    extra.push(sketches.length === 3);
  }
  assert.ok(extra.includes(true) && extra.includes(false), `extra sketches: ${extra}`);
});

test('guests per period: three in a place and five in the hotel, two and three at night', () => {
  // [period, hotel guests, guests in a place]
  // prettier-ignore
  const cases = [
    ['morning', 5, 3],
    ['midday',  5, 3],
    ['evening', 5, 3],
    ['night',   3, 2],
  ];
  for (const [period, hotel, away] of cases) {
    const { LU, D } = show({ query: `?seed=7&period=${period}` });
    assert.equal(D.guests.length, hotel, `${period}: hotel`);
    const S = LU.SCENES.basement;
    for (let i = 0; i < 20; i++) {
      D.places.arrive(S, S.entryX);
      assert.equal(D.guests.length, away, `${period}: away`);
      // placed inside the range, at least 30 columns from the entry
      for (const g of D.guests)
        assert.ok(g.x >= S.x0 && g.x <= S.x1 && Math.abs(g.x - S.entryX) >= 30, `${g.x}`);
    }
  }
});

test('only the lift places draw the car, with its cables, in their shaft', () => {
  const { LU, D } = show({ query: '?seed=7&period=midday' });
  const lifts = [];
  for (const id of Object.keys(D.places.scenes)) {
    const S = D.places.scenes[id];
    D.places.arrive(S, S.entryX);
    D.guests.length = 0;
    D.hyp.x = -100; // out of the picture
    D.car.door = 0;
    D.picture.render();
    const withCar = LU.idx.slice();
    D.car.y = -1000; // far above the picture
    D.picture.render();
    if (!LU.idx.every((c, i) => c === withCar[i])) lifts.push(id);
  }
  assert.deepEqual(lifts.sort(), ['basement', 'metro', 'rooftop']);
  assert.equal(Object.keys(D.places.scenes).length, 6);
});

test("the museum is reached through the standing train's open door, and left back through it", () => {
  let waited = false;
  for (const seed of [1, 2, 3, 4]) {
    const page = loadPage({ query: `?seed=${seed}&period=night&scene=museum` });
    const { LU } = page;
    const D = LU.debug;
    const open = (t) => LU.METRO.trainAt(t).open === 1;
    const doors = [];
    let prev = 'verod';
    let trans = null;
    let atDoor = null;
    const r = runTrip(page, {
      each: () => {
        // the iris out of the metro starts with the train's door open, and it stays open throughout
        if (D.trans && D.trans !== trans && D.where === 'metro' && D.trans.kind === 'iris')
          doors.push(['leaving', open(LU.time) && open(LU.time + 1.8)]);
        trans = D.trans;
        if (D.where === 'metro' && D.hyp.x === 268 && !D.trans) atDoor = atDoor === null ? LU.time : atDoor;
        if (D.where === 'metro' && D.trans && D.hyp.x === 268 && atDoor !== null && LU.time - atDoor > 1)
          waited = true;
        // back from the museum, the hypnotist steps out of that door
        if (D.where !== prev && D.where === 'metro' && prev === 'museum') doors.push(['back', open(LU.time)]);
        prev = D.where;
      },
    });
    assert.deepEqual(r.places, ['verod', 'metro', 'museum', 'metro', 'verod'], `seed ${seed}`);
    assert.deepEqual(doors, [
      ['leaving', true],
      ['back', true],
    ]);
    assert.deepEqual(page.errors, []);
  }
  assert.ok(waited, 'some trip waited at the door for the train');
});

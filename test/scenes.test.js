'use strict';
// The scene contract as the director keeps it (broken records refused, a place
// whose code throws dropped) and the basement's own picture and animation.
const test = require('node:test');
const assert = require('node:assert/strict');
const { show, step, runTrip, place, withScenes } = require('./director-util.js');

const W = 384;

test('a broken scene record is refused with one message, never visited, and the show goes on', () => {
  // [what is wrong, the fields that make it so (or a function of LU giving the record)]
  // prettier-ignore
  const cases = [
    ['not a record', () => 42],
    [
      'a field that throws',
      (LU) =>
        Object.defineProperty(place(LU, 'bad'), 'feet', {
          get() {
            throw new Error('no feet');
          },
        }),
    ],
    ['id differs from key', { id: 'other' }],
    ['unknown from', { from: 'atlantis' }],
    ['from missing', { from: undefined }],
    ['lift without dir', { dir: undefined }],
    ['lift dir sideways', { dir: 'left' }],
    ['feet off the picture', { feet: 260 }],
    ['feet not a number', { feet: '200' }],
    ['range upside down', { x0: 300, x1: 100 }],
    ['range off the picture', { x1: 500 }],
    ['entry outside', { entryX: -5 }],
    ['exit missing', { exitX: undefined }],
    ['departX not a number', { departX: 'door' }],
    ['range hugs the entry', { x0: 170, x1: 222, entryX: 192 }],
    ['lift not boolean', { lift: 'yes' }],
    ['shift 3', { shift: 3 }],
    ['when not a list', { when: 'night' }],
    ['when names no period', { when: ['noon'] }],
    ['guests not a list', { guests: 'kok' }],
    ['no spots', { spots: [] }],
    ['spots missing', { spots: undefined }],
    ['spot with the glasses', { spots: [{ tool: 'glasses', x: 60, face: 1, prop: 'a' }] }],
    ['spot facing nowhere', { spots: [{ tool: 'pen', x: 60, face: 0, prop: 'a' }] }],
    ['spot off the picture', { spots: [{ tool: 'pen', x: 400, face: 1, prop: 'a' }] }],
    ['spot without prop', { spots: [{ tool: 'pen', x: 60, face: 1 }] }],
    ['spot standing above the picture', { spots: [{ tool: 'pen', x: 60, face: 1, prop: 'a', y: 10 }] }],
    ['no bake', { bake: undefined }],
    ['draw not a function', { draw: 'frame' }],
    ['drawOpened not a function', { drawOpened: {} }],
    ['child by lift', { from: 'basement' }],
    ['child pushed', { from: 'basement', link: 'push' }],
  ];
  for (const [why, over] of cases) {
    const page = withScenes(
      (LU) => (LU.SCENES.bad = typeof over === 'function' ? over(LU) : place(LU, 'bad', over)),
      { query: '?seed=3&scene=bad' },
    );
    const D = page.LU.debug;
    assert.equal(page.errors.length, 1, why);
    assert.match(String(page.errors[0][0]), /scene "bad" refused, it is never visited: \S/, why);
    assert.ok(!('bad' in D.places.scenes) && D.places.refused.bad, why);
    assert.ok('basement' in D.places.scenes, why);
    for (let i = 0; i < 20; i++) assert.notEqual(D.places.next(), 'bad', why);
    // the forced trip cannot go there: the show starts in the hotel and draws on
    page.frame(0);
    page.frame(1000);
    assert.equal(D.where, 'verod', why);
    assert.equal(page.errors.length, 1, why);
    assert.ok(
      page.logs.some((l) => /no scene "bad"/.test(l[0])),
      why,
    );
  }
});

test('children: through a sound parent only, never round in a loop', () => {
  const iris = (LU, id, from) => place(LU, id, { link: 'iris', dir: null, from, lift: false });
  // [records as [id, from], the ids that are sound]
  // prettier-ignore
  const cases = [
    [[['a', 'verod'], ['b', 'a'], ['c', 'b']], ['a', 'b', 'c']],
    [[['c', 'b'], ['b', 'a'], ['a', 'verod']], ['c', 'b', 'a']],   // a parent registered later
    [[['a', 'b'], ['b', 'a']], []],                                 // a loop
    [[['a', 'a']], []],
    [[['a', 'verod'], ['b', 'x'], ['c', 'b']], ['a']],              // a child of a refused place
  ];
  for (const [list, sound] of cases) {
    const page = withScenes((LU) => {
      for (const [id, from] of list) LU.SCENES[id] = iris(LU, id, from);
    });
    const D = page.LU.debug;
    // the page's own places are registered too; only the fixture's are judged here
    const ids = Object.keys(D.places.scenes).filter((k) => list.some(([id]) => id === k));
    assert.deepEqual(ids, sound, JSON.stringify(list));
    assert.equal(page.errors.length, list.length - sound.length);
    if (sound.includes('c'))
      assert.deepEqual(
        Array.from(D.places.chain('c'), (S) => S.id),
        ['a', 'b', 'c'],
      );
  }
});

test('an unknown link behaves as an iris; a null shift follows the period, a number holds', () => {
  const page = withScenes(
    (LU) => {
      LU.SCENES.odd = place(LU, 'odd', { link: 'tunnel', lift: false });
      LU.SCENES.dim = place(LU, 'dim', { shift: 2 });
    },
    { query: '?seed=5&period=midday&scene=odd' },
  );
  const D = page.LU.debug;
  const kinds = [];
  runTrip(page, {
    each: () => D.trans && kinds[kinds.length - 1] !== D.trans.kind && kinds.push(D.trans.kind),
  });
  assert.deepEqual(kinds, ['iris']);
  // [period, the place, the shift it is presented with]
  for (const [period, id, shift] of [
    ['midday', 'odd', 0],
    ['night', 'odd', 2],
    ['evening', 'odd', 1],
    ['midday', 'dim', 2],
    ['night', 'basement', 0],
  ]) {
    const p = withScenes(
      (LU) => {
        LU.SCENES.odd = place(LU, 'odd', { link: 'tunnel', lift: false });
        LU.SCENES.dim = place(LU, 'dim', { shift: 2 });
      },
      { query: `?seed=5&period=${period}` },
    );
    const PD = p.LU.debug;
    PD.places.arrive(PD.places.scenes[id], 192);
    assert.equal(PD.picture.shift(), shift, `${id} at ${period}`);
  }
});

test('a place whose own code throws is dropped and the show comes home', () => {
  // [which operation throws]
  for (const broken of ['bake', 'draw', 'drawOpened']) {
    const page = withScenes(
      (LU) => {
        const S = place(LU, 'boom', { guests: [] });
        const fail = () => {
          throw new Error('broken ' + broken);
        };
        if (broken === 'bake') S.bake = fail;
        else if (broken === 'draw') S.draw = fail;
        else S.drawOpened = fail;
        LU.SCENES.boom = S;
      },
      { query: '?seed=5&period=midday&scene=boom' },
    );
    const LU = page.LU;
    const D = LU.debug;
    // a failed bake brings the show home within the same update
    const r = runTrip(page, { maxSeconds: 40 });
    assert.ok(r.home || r.places.length === 1, broken);
    assert.equal(D.where, 'verod');
    assert.equal(D.trans, null);
    assert.equal(page.errors.length, 1, broken + ': ' + page.errors.map((e) => e[0]).join(' | '));
    assert.match(String(page.errors[0][0]), /scene "boom" failed and is not visited again/);
    assert.ok(D.places.refused.boom);
    for (let i = 0; i < 20; i++) assert.notEqual(D.places.next(), 'boom');
    // and the show carries on in the hotel
    const sketches = D.counts.sketches;
    for (let i = 0; i < 60 * 60; i++) step(LU);
    LU.draw();
    assert.ok(D.counts.sketches > sketches, broken);
    // (by now it may be away on a trip to one of the page's own places)
    assert.notEqual(D.where, 'boom');
    assert.equal(LU.lastError, undefined);
  }
});

// ------------------------------------------------------------------ basement

function cellar(period = 'midday') {
  const { page, LU, D } = show({ query: `?seed=9&period=${period}` });
  const S = LU.SCENES.basement;
  return { page, LU, D, S };
}
const at = (LU, x, y) => [LU.idx[y * W + x], LU.lay[y * W + x]];

test('the basement paints every pixel and looks the same at noon and at midnight', () => {
  const pics = [];
  for (const period of ['midday', 'night']) {
    const { page, LU, D, S } = cellar(period);
    LU.idx.fill(99);
    LU.lay.fill(7);
    S.bake(period, period === 'night');
    assert.ok(!LU.idx.includes(99) && !LU.lay.includes(7), 'every pixel painted');
    assert.ok(LU.idx.every((c) => c < 32));
    D.places.arrive(S, S.entryX);
    LU.present(D.picture.shift());
    pics.push(page.lastImage().slice());
  }
  assert.deepEqual(pics[0], pics[1]);
});

test('basement: the car stands in the door frame on row 200, the indicator says K', () => {
  for (const period of ['morning', 'midday', 'evening', 'night']) {
    const { LU, D, S } = cellar(period);
    D.places.arrive(S, S.entryX);
    D.picture.render();
    // the car's box fills rows 160–199 at its left edge, the floor starts below
    for (let y = 160; y < 200; y++) assert.equal(at(LU, 178, y)[0], 17, `${period} car row ${y}`);
    assert.notEqual(at(LU, 178, 159)[0], 17);
    assert.deepEqual(at(LU, 178, 200), [4, 0]);
    // inside the frame: lintel rows 156–158, jambs 174–175 and 208–209
    assert.deepEqual([at(LU, 175, 180)[0], at(LU, 208, 180)[0], at(LU, 192, 157)[0]], [3, 3, 3]);
    // the letter K of the small font in the indicator box, as baked (the
    // frame with the car is checked with the other lift places)
    S.bake(period, false);
    const K = [];
    for (let y = 150; y < 155; y++) {
      let row = '';
      for (let x = 190; x < 193; x++) row += at(LU, x, y)[0] === 30 ? '#' : '.';
      K.push(row);
    }
    assert.deepEqual(K, ['#.#', '#.#', '##.', '#.#', '#.#']);
    assert.equal(at(LU, 190, 150)[1], 2);
    assert.deepEqual(at(LU, 186, 150), [0, 0]);
  }
});

test('basement: the washer opens black with its door aside, the other drum turns on', () => {
  const { LU, S } = cellar();
  const count = (x0, y0, w, h, c) => {
    let n = 0;
    for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) if (LU.idx[y * W + x] === c) n++;
    return n;
  };
  for (const t of [0, 0.3, 1.7, 42.05]) {
    S.bake('midday', false);
    S.draw(t, { opened: null });
    assert.ok(count(300, 176, 14, 14, 16) > 40, 'left stripes');
    assert.ok(count(336, 176, 14, 14, 9) > 40, 'right stripes');
    S.bake('midday', false);
    S.draw(t, { opened: 'washer' });
    assert.equal(count(300, 176, 14, 14, 16), 0, 'no stripes in the open drum');
    S.drawOpened('washer');
    assert.equal(count(298, 174, 18, 18, 0), 18 * 18, 'a black opening');
    assert.equal(count(282, 174, 8, 18, 4), 8 * 18, 'the door to the left');
    assert.ok(count(336, 176, 14, 14, 9) > 40, 'right stripes go on');
    // stripes two wide, moving: a pixel on and its diagonal neighbour
    const shift = Math.floor(9 * t);
    for (let v = 0; v < 14; v++)
      for (let u = 0; u < 14; u++)
        assert.equal(
          at(LU, 336 + u, 176 + v)[0] === 9,
          (u + v + shift) % 6 < 2,
          `right drum ${u},${v} t ${t}`,
        );
  }
});

test('basement: roots hang from under the foundation, wander, fork and taper', () => {
  const { LU, S } = cellar();
  S.bake('midday', false);
  // the roots' colour in the earth below the foundation's underside, beside the shaft
  const root = (x, y) => y >= 7 && y < 36 && (x < 176 || x > 207) && LU.idx[y * W + x] === 12;
  const seen = new Set();
  const roots = [];
  for (let y = 7; y < 36; y++)
    for (let x = 0; x < 384; x++) {
      if (!root(x, y) || seen.has(y * W + x)) continue;
      const px = [];
      const todo = [[x, y]];
      seen.add(y * W + x);
      while (todo.length) {
        const [u, v] = todo.pop();
        px.push([u, v]);
        for (let dv = -1; dv <= 1; dv++)
          for (let du = -1; du <= 1; du++)
            if (root(u + du, v + dv) && !seen.has((v + dv) * W + u + du)) {
              seen.add((v + dv) * W + u + du);
              todo.push([u + du, v + dv]);
            }
      }
      roots.push(px);
    }
  // nine roots, of which the one at 188 hangs behind the shaft
  assert.equal(roots.length, 8);
  for (const px of roots) {
    const ys = px.map((p) => p[1]);
    const where = `root at ${px[0]}`;
    assert.equal(Math.min(...ys), 7, `${where}: hangs from the foundation`);
    assert.ok(Math.max(...ys) - 7 >= 10, `${where}: reaches down into the earth`);
    // thicker at the top than at the tip
    const width = (y) => px.filter((p) => p[1] === y).length;
    assert.ok(width(7) >= 2 && width(Math.max(...ys)) === 1, `${where}: tapers`);
    // it forks: a row where the root shows two separate runs
    const forks = ys.filter((y) => {
      const xs = px.filter((p) => p[1] === y).map((p) => p[0]);
      return Math.max(...xs) - Math.min(...xs) + 1 > xs.length;
    });
    assert.ok(forks.length > 0, `${where}: forks`);
    // and wanders: no straight stroke
    assert.ok(new Set(px.map((p) => p[0])).size >= 3, `${where}: wanders`);
  }
});

test("basement: the drip falls from the pipe's end at row 90 to the floor's top row, 200, every 7.5 s", () => {
  const { LU, S } = cellar();
  let shown = 0;
  let lowest = 0;
  const n = 7500;
  for (let i = 0; i < n; i++) {
    const t = 30 + i / 1000;
    LU.idx.fill(0, 0);
    LU.lay.fill(0);
    S.draw(t, { opened: null });
    let rows = 0;
    for (let y = 0; y < 240; y++) {
      if (LU.idx[y * W + 301] === 9 && LU.lay[y * W + 301] === 2) {
        rows++;
        assert.ok(y >= 90 && y <= 200, `drop at row ${y}`);
        lowest = Math.max(lowest, y);
      }
    }
    assert.ok(rows <= 1);
    shown += rows;
  }
  assert.equal(lowest, 200, 'the drop reaches the floor');
  // 111 rows at 20 a second
  assert.ok(Math.abs(shown / n - 5.55 / 7.5) < 0.002, `${shown} of ${n}`);
});

test('basement: nine flames 3 to 9 rows tall, all ending on row 184', () => {
  const { LU, S } = cellar();
  const heights = new Set();
  for (let k = 0; k < 70; k++) {
    S.bake('midday', false);
    S.draw(k / 10 + 0.05, { opened: null });
    for (let i = 0; i < 9; i++) {
      for (const x of [232 + 2 * i, 233 + 2 * i]) {
        assert.equal(at(LU, x, 184)[1], 2, `flame ${i} reaches 184`);
        assert.deepEqual(at(LU, x, 185), [0, 0], `nothing below 184`);
        let h = 0;
        while (at(LU, x, 184 - h)[1] === 2) h++;
        assert.ok(h >= 3 && h <= 9, `flame ${i} is ${h} tall`);
        heights.add(h);
      }
    }
  }
  assert.equal(heights.size, 7);
});

test('basement: each prop opens as it should', () => {
  const { LU, S } = cellar();
  // [prop, pixels [x, y, colour, layer] that show it open]
  // prettier-ignore
  const cases = [
    ['chest', [[98, 172, 13, 0], [125, 177, 12, 0], [110, 182, 0, 0], [124, 183, 0, 0]]],
    ['toolbox', [[136, 166, 15, 0], [153, 169, 15, 0], [137, 172, 0, 0], [152, 173, 0, 0]]],
    ['plumb', [[166, 169, 19, 2]]],
    ['washer', [[298, 174, 0, 0], [315, 191, 0, 0], [282, 174, 4, 0], [289, 191, 4, 0]]],
  ];
  for (const [prop, pixels] of cases) {
    S.bake('midday', false);
    LU.time = 1; // the bob on its left swing
    S.drawOpened(prop);
    for (const [x, y, c, l] of pixels) assert.deepEqual(at(LU, x, y), [c, l], `${prop} at ${x}, ${y}`);
  }
  // the bob swings eight times a second
  S.bake('midday', false);
  LU.time = 1.125;
  S.drawOpened('plumb');
  assert.deepEqual(at(LU, 167, 169), [19, 2]);
});

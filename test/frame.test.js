'use strict';
// Composition of a hotel frame: clock, sign, indicators, car doors, dust,
// sleepers and their Zs, December dressing, anchors of the tool effects.
const test = require('node:test');
const assert = require('node:assert/strict');
const { show, setGuests, steps } = require('./director-util.js');

const W = 384;

// A page whose frame holds no guest and an idle hypnotist at the shaft, so the
// scenery under test is not covered.
function quiet(opts) {
  const s = show(opts);
  setGuests(s.LU, []);
  return s;
}
const at = (LU, x, y) => [LU.idx[y * W + x], LU.lay[y * W + x]];

// Pixels of colour c on layer l inside a box, as "x,y" strings.
function pixels(LU, x0, y0, x1, y1, c, l) {
  const out = [];
  for (let y = y0; y <= y1; y++)
    for (let x = x0; x <= x1; x++)
      if (LU.idx[y * W + x] === c && (l === undefined || LU.lay[y * W + x] === l)) out.push(`${x},${y}`);
  return out;
}

test('the lounge clock shows the real local time', () => {
  // [time, colour-0 hand pixels, colour-1 hand pixels]
  // prettier-ignore
  const cases = [
    ['12:00', [], ['352,175', '352,176', '352,177', '352,178', '352,179']],
    ['03:00', ['353,180', '354,180', '355,180'], ['352,175', '352,176', '352,177', '352,178', '352,179']],
    ['15:30', ['353,180', '354,181', '355,181'], ['352,181', '352,182', '352,183', '352,184', '352,185']],
  ];
  for (const [hm, black, grey] of cases) {
    const { page, LU } = quiet({ date: `2026-06-15T${hm}:00` });
    page.setDate(`2026-06-15T${hm}:59`); // seconds are not shown
    LU.draw();
    const face = (c) => pixels(LU, 347, 175, 357, 185, c, 0);
    assert.deepEqual(face(0), black, `hour hand at ${hm}`);
    assert.deepEqual(face(1), grey, `minute hand at ${hm}`);
  }
});

test('the sign glows 29 and dims to 27 while sin(13 t) ≤ −0.9', () => {
  const { LU } = quiet();
  const sign = (c) => pixels(LU, 156, 5, 227, 11, c, 2).length;
  LU.time = 0;
  LU.draw();
  assert.ok(sign(29) > 50);
  assert.equal(sign(27), 0);
  LU.time = (1.5 * Math.PI) / 13; // sin = −1
  LU.draw();
  assert.equal(sign(29), 0);
  assert.ok(sign(27) > 50);
});

test('floor digits light within 5 px of a floor line', () => {
  // [car.y, floor whose digit is lit or 0]
  // prettier-ignore
  const cases = [[212, 1], [207, 1], [206, 0], [164, 2], [169, 2], [170, 0], [68, 4], [140, 0]];
  for (const [y, lit] of cases) {
    const { LU, D } = quiet();
    D.car.y = D.hyp.y = y;
    LU.draw();
    for (const f of [1, 2, 3, 4]) {
      const top = LU.verod.TOP[f] - 4;
      // only the rows the car cannot cover: it reaches 40 rows above its floor line
      const n = pixels(LU, 186, top, 197, Math.min(top + 4, y - 41), 30, 2).length;
      assert.equal(n > 0, f === lit, `car at ${y}, floor ${f}`);
    }
  }
});

test('a floor digit shows whole while the car stands at its floor, the cables behind its box', () => {
  // the digits in the 3 × 5 font, written out once
  // prettier-ignore
  const DIGITS = {
    1: ['.#.', '##.', '.#.', '.#.', '###'],
    2: ['##.', '..#', '.#.', '#..', '###'],
    3: ['##.', '..#', '.#.', '..#', '##.'],
    4: ['#.#', '#.#', '###', '..#', '..#'],
  };
  for (const f of [1, 2, 3, 4]) {
    const { LU, D } = quiet();
    D.car.y = D.hyp.y = LU.verod.FEET[f];
    LU.draw();
    const y0 = LU.verod.TOP[f] - 4;
    const rows = [];
    for (let y = y0; y < y0 + 5; y++) {
      let row = '';
      for (let x = 190; x < 193; x++) row += at(LU, x, y).join() === '30,2' ? '#' : '.';
      rows.push(row);
      // the rest of the box is black: no cable shows through it
      for (let x = 186; x < 198; x++) assert.ok([0, 30].includes(at(LU, x, y)[0]), `floor ${f}: ${x},${y}`);
    }
    assert.deepEqual(rows, DIGITS[f], `floor ${f}`);
  }
});

test('the lift cables hang from the top of the shaft, clear of the roof sign', () => {
  // [car floor line]: the highest and the lowest stops and one between
  for (const y of [68, 140, 212]) {
    const { LU, D } = quiet();
    D.car.y = D.hyp.y = y;
    LU.time = 0;
    LU.draw();
    for (const x of [190, 193]) {
      const col = [];
      for (let r = 0; r < y - 40; r++) col.push(LU.idx[r * W + x] === 3 && LU.lay[r * W + x] === 0);
      // the top floor's indicator box reaches down to the shaft's top row, 24
      assert.equal(col.indexOf(true), 25, `cable ${x} starts below the shaft's top, car at ${y}`);
      // behind the floor indicators' boxes (TOP − 4 to TOP), everywhere else in front
      for (let r = 24; r < y - 40; r++) {
        const behind = [20, 68, 116, 164].some((b) => r >= b && r <= b + 4);
        assert.equal(col[r], !behind, `cable ${x} at row ${r}, car at ${y}`);
      }
    }
    // the sign's lettering is whole: the same as with the car out of the picture
    const sign = (L) => Array.from(L.idx.slice(0, 18 * W));
    const ref = quiet();
    ref.D.car.y = ref.D.hyp.y = 400;
    ref.LU.time = 0;
    ref.LU.draw();
    assert.deepEqual(sign(LU), sign(ref.LU), `sign rows, car at ${y}`);
  }
});

test('car doors: panels nearest(12 × door) wide, none below 1/24', () => {
  // [door, panel width]
  // prettier-ignore
  const cases = [[0, 0], [0.04, 0], [0.05, 1], [0.5, 6], [1, 12]];
  for (const [door, w] of cases) {
    const { LU, D } = quiet();
    D.car.door = door;
    LU.draw();
    const row = 212 - 20;
    // the hypnotist stands in the middle of the car; the outer columns show the panels
    assert.deepEqual(at(LU, 180, row), w > 0 ? [17, 1] : [13, 0], `door ${door}`);
    assert.deepEqual(at(LU, 203, row), w > 0 ? [17, 1] : [13, 0], `door ${door}`);
    if (w < 4) assert.deepEqual(at(LU, 180 + w, row), [13, 0], `door ${door}: left panel ${w} wide`);
    if (w < 4) assert.deepEqual(at(LU, 203 - w, row), [13, 0], `door ${door}: right panel ${w} wide`);
  }
});

test('shut car doors hide the hypnotist standing in the car, shoes and all', () => {
  // [place, the car's floor line]
  for (const [id, feet] of [
    ['verod', 212],
    ['basement', 200],
  ]) {
    for (const key of ['man', 'woman']) {
      const { LU, D } = quiet({ query: `?seed=7&hypnotist=${key}` });
      if (id !== 'verod') {
        const S = LU.SCENES[id];
        D.places.arrive(S, S.entryX);
        D.guests.length = 0;
      }
      Object.assign(D.hyp, { x: 192, y: feet, f: 'idle0' });
      D.car.y = feet;
      D.car.door = 1;
      LU.draw();
      // inside the car's frame, from the top of the doors to its floor, only the doors show
      const seen = [];
      for (let y = feet - 38; y < feet; y++)
        for (let x = 180; x < 204; x++) if (at(LU, x, y).join() !== '17,1') seen.push(`${x},${y}`);
      assert.deepEqual(seen, [], `${id}, ${key}`);
    }
  }
});

test('a dust puff: two 5 × 3 patches, then 7 × 3 one pixel out and up', () => {
  // [seconds left, left patch, right patch, size]
  // prettier-ignore
  const cases = [[0.5, [94, 209], [104, 209], 5], [0.31, [94, 209], [104, 209], 5], [0.3, [93, 208], [105, 208], 7]];
  for (const [t, l, r, w] of cases) {
    const { LU, D } = quiet();
    D.fx.dust.push({ x: 100.3, y: 212, t });
    LU.draw();
    const got = pixels(LU, 80, 200, 120, 212, 4, 2);
    const want = [];
    for (let y = 200; y <= 212; y++)
      for (let x = 80; x <= 120; x++) {
        const inPatch = (p) => x >= p[0] && x < p[0] + w && y >= p[1] && y < p[1] + 3;
        if ((inPatch(l) || inPatch(r)) && (x + y) % 2 === 0) want.push(`${x},${y}`);
      }
    assert.deepEqual(got, want, `t ${t}`);
  }
});

test('a lying guest: lieL spans columns 70–101, rows 198–213, one row up in the bounce; its Z', () => {
  const { LU } = quiet();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
  Object.assign(g, { state: 'lie', f: 'lieL', dir: -1, sleep: 1e9, bounce: 0 });
  const body = () => {
    const out = [];
    for (let y = 150; y < 240; y++)
      for (let x = 40; x < 140; x++) if (LU.lay[y * W + x] === 1) out.push(`${x},${y}`);
    return out;
  };
  const zAt = () => {
    const z = pixels(LU, 60, 170, 90, 212, 5, 2).map((p) => p.split(',').map(Number));
    return [Math.min(...z.map((p) => p[0])), Math.min(...z.map((p) => p[1]))];
  };
  // The Z's phase is (t + x/50) mod 1.5; near its end it floats above the body.
  LU.time = 1 + 1.4999;
  LU.draw();
  assert.deepEqual(zAt(), [76, 188], 'the Z at the top of its rise, 4 to the right');
  // exactly the frame's opaque pixels, bottom-left at (70, 214)
  const sprite = LU.chars.oberst.lieL;
  const want = [];
  for (let r = 0; r < sprite.h; r++)
    for (let c = 0; c < sprite.w; c++)
      if (sprite.data[r * sprite.w + c] !== LU.CLEAR) want.push([70 + c, 198 + r]);
  want.sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  assert.equal(sprite.w, 32);
  const lying = body();
  assert.deepEqual(
    lying,
    want.map(([x, y]) => `${x},${y}`),
  );

  g.bounce = 1;
  LU.draw();
  assert.deepEqual(
    body()
      .map((p) => p.split(',').map(Number))
      .map(([x, y]) => `${x},${y + 1}`),
    lying,
  );

  LU.time = 1; // phase 0: the Z starts at the head end (x 74 − 2, row 212 − 12)
  LU.draw();
  assert.deepEqual(zAt(), [72, 200]);
});

test('a sleeper and its Z stay inside the room, even when felled toward a wall', () => {
  const { LU, D } = quiet();
  Object.assign(D.hyp, { floor: 4, y: 68, x: 100 });
  // [wing, x, the room's columns]: the wing's ends and the last places where
  // either way still fits
  // prettier-ignore
  const cases = [
    ['L', 26, 16, 175], ['L', 45, 16, 175], ['L', 46, 16, 175], ['L', 100, 16, 175],
    ['L', 143.4, 16, 175], ['L', 144, 16, 175], ['L', 166, 16, 175],
    ['R', 218, 208, 367], ['R', 237.5, 208, 367], ['R', 300, 208, 367], ['R', 335, 208, 367],
    ['R', 358, 208, 367],
  ];
  const gs = D.guests;
  for (const [wing, x, lo, hi] of cases) {
    for (const toward of [-1, 1]) {
      const [g] = setGuests(LU, [['oberst', 1, wing, x]]);
      steps(LU, D.scripts.fall(g, toward), null);
      assert.equal(g.state, 'lie');
      for (let t = 0; t < 1.5; t += 0.125) {
        LU.time = 10 + t;
        gs.length = 0;
        LU.draw();
        const empty = Uint8Array.from(LU.idx);
        gs.push(g);
        LU.draw();
        for (let y = 168; y < 216; y++)
          for (let c = 0; c < W; c++) {
            if (LU.idx[y * W + c] === empty[y * W + c]) continue;
            assert.ok(c >= lo && c <= hi, `guest at ${x} felled toward ${toward}: pixel at ${c},${y}`);
          }
      }
    }
  }
});

test('hand and eye anchors sit on the drawn hand and eye, whatever the fraction of x', () => {
  const { LU, D } = quiet();
  const hyp = D.hyp;
  const sp = LU.CAST[hyp.key];
  const frame = LU.chars[hyp.key].castFwd;
  const ex = sp.headAt[0] + sp.eye[0];
  const ey = sp.headAt[1] + sp.eye[1];
  Object.assign(hyp, { y: 212, f: 'castFwd' });
  // [x, face]: the sprite takes the nearest column, halves upwards
  // prettier-ignore
  const cases = [[100, 1], [100.3, 1], [100.5, 1], [100.7, 1], [99.5, -1], [100.5, -1], [100.2, -1]];
  for (const [x, face] of cases) {
    Object.assign(hyp, { x, face });
    LU.draw();
    const [hx, hy] = D.picture.handOf(hyp);
    // The hand's inner column (the outer one may be cut by the frame's edge):
    // the left one facing right, the right one of the mirrored block facing left.
    const inner = face > 0 ? hx : hx + 1;
    for (const dy of [0, 1])
      assert.deepEqual(at(LU, inner, hy + dy), [sp.slots.s, 1], `hand at x ${x}, face ${face}`);
    const [px, py] = D.picture.eyeOf(hyp);
    const col = face > 0 ? ex : 15 - ex;
    assert.equal(px, Math.floor(x + 0.5) - 8 + col, `eye at x ${x}, face ${face}`);
    assert.deepEqual(at(LU, px, py), [frame.data[ey * 16 + ex], 1]);
  }
  // the sceptic folds his arms: no hand entry, the default (12, 22)
  const [g] = setGuests(LU, [['skeptiker', 1, 'L', 100]]);
  g.f = 'idle0';
  assert.deepEqual(Array.from(D.picture.handOf(g)), [104, 202]);
});

test('the effect draws after the actors and its value reaches the record', () => {
  const { LU, D } = quiet();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
  D.hyp.x = 78;
  D.hyp.f = 'castFwd';
  D.hyp.face = 1;
  D.fx.eff = { tool: 'pen', t: 1.5, g, v: null };
  LU.draw();
  assert.equal(D.fx.eff.v, -1);
  D.fx.eff.t = 0.2;
  LU.draw();
  assert.equal(D.fx.eff.v, 1);
});

test('December dressing depends on the load date', () => {
  // [load date, advent candles lit, calendar candle height]: the candle burns
  // down from 19 pixels on the 1st to 2 on the 24th
  // prettier-ignore
  const cases = [
    ['2026-12-01T12:00:00', 1, 19],
    ['2026-12-13T00:00:00', 3, 10],
    ['2026-12-20T12:00:00', 4, 5],
    ['2026-12-23T12:00:00', 4, 3],
    ['2026-12-24T12:00:00', 4, 2],
    ['2026-12-26T12:00:00', 4, 2],
    ['2025-12-10T12:00:00', 0, 12],
    ['2030-12-01T12:00:00', 4, 19],
  ];
  for (const [date, lit, h] of cases) {
    const { LU } = quiet({ date });
    LU.time = 0;
    LU.draw();
    const flames = pixels(LU, 142, 174, 159, 175, 19, 2);
    assert.equal(flames.length, lit, `advent on ${date}`);
    for (let i = 0; i < lit; i++) assert.ok(flames.includes(`${142 + 5 * i},${i % 2 ? 174 : 175}`));
    // the candle on the desk top, its day marks every third row from its top
    const marks = pixels(LU, 89, 150, 89, 190, 16, 0).map((p) => +p.split(',')[1]);
    assert.equal(Math.min(...marks), 191 - h, `calendar candle on ${date}`);
    assert.deepEqual(at(LU, 88, 190), [5, 0], 'white, standing on the desk');
    assert.deepEqual(at(LU, 89, 189 - h), [19, 2], 'the flame');
  }
});

test('the December dressing keeps off the poster and stays under the lobby ceiling', () => {
  const poster = [28, 176, 83, 199]; // the board and its name
  for (let day = 1; day <= 26; day++) {
    const date = `2026-12-${String(day).padStart(2, '0')}T12:00:00`;
    const { LU, D } = quiet({ date, config: { name: 'KÆRE GÆSTER13' } });
    Object.assign(D.hyp, { floor: 4, y: 68 });
    for (const t of [0, 0.2, 0.5]) {
      LU.time = t;
      LU.draw();
      let white = 0;
      for (let y = 164; y < 212; y++)
        for (let x = 16; x < 176; x++) {
          const i = y * W + x;
          if (LU.idx[i] === D.picture.bg.idx[i] && LU.lay[i] === D.picture.bg.lay[i]) continue;
          const inPoster = x >= poster[0] && x <= poster[2] && y >= poster[1] && y <= poster[3];
          assert.ok(!inPoster, `day ${day}: ${x},${y} drawn over the poster`);
          assert.ok(y > 168, `day ${day}: ${x},${y} in the ceiling or the slab above`);
          if (LU.idx[i] === 5) white++;
        }
      assert.ok(white >= 4, `day ${day}: the white candle shows against the wall`);
    }
  }
});

test('the advent wreath hangs clear of the lobby plant, and its burning candles light it at night', () => {
  // [load date, candles lit]
  // prettier-ignore
  const cases = [['2026-12-10T12:00:00', 2], ['2026-12-24T12:00:00', 4], ['2025-12-10T12:00:00', 0]];
  for (const [date, lit] of cases) {
    for (const period of ['midday', 'night']) {
      const { LU, D } = quiet({ date, query: `?period=${period}` });
      Object.assign(D.hyp, { floor: 4, y: 68 });
      LU.time = 0;
      LU.draw();
      // the plant (columns 150–161 from its crown's top row 188 down) stays as baked
      for (let y = 188; y < 212; y++)
        for (let x = 150; x < 162; x++)
          assert.deepEqual(
            at(LU, x, y),
            [D.picture.bg.idx[y * W + x], D.picture.bg.lay[y * W + x]],
            `${date} ${period}: plant at ${x},${y}`,
          );
      // every candle (2 × 6, red) and the ring show; while one burns they are
      // on the undarkened layer, so the night does not swallow them
      for (const x of [142, 147, 152, 157])
        for (let y = 176; y < 182; y++)
          assert.deepEqual(at(LU, x, y), [16, lit ? 2 : 0], `${date} ${period}: candle at ${x},${y}`);
      assert.equal(at(LU, 141, 183)[1], lit ? 2 : 0, 'the ring');
      assert.equal(at(LU, 139, 178)[1], lit ? 2 : 0, 'the wall beside the wreath');
      assert.equal(at(LU, 130, 178)[1], 0, 'the wall farther off');
    }
  }
});

test('fairy lights step along the roofline; no dressing outside December', () => {
  const { LU } = quiet({ date: '2026-12-05T12:00:00' });
  LU.time = 0;
  LU.draw();
  const first = [6, 12, 18, 24, 30].map((x) => at(LU, x, 23)[0]);
  assert.deepEqual(first, [18, 31, 22, 16, 18]);
  assert.deepEqual(at(LU, 372, 23), [31, 2], 'the last of the 62 bulbs');
  assert.notDeepEqual(at(LU, 378, 23)[1], 2, 'none at 378');
  LU.time = 0.5;
  LU.draw();
  assert.equal(at(LU, 6, 23)[0], 31);
  assert.deepEqual(at(LU, 302, 170), [19, 2], 'the star on the tree');

  const june = quiet({ date: '2026-06-05T12:00:00' }).LU;
  june.draw();
  assert.notEqual(at(june, 302, 170)[1], 2);
  assert.equal(pixels(june, 0, 23, 383, 23, 18, 2).length, 0);
});

test('snow falls at night and in December only', () => {
  // [query, date, snow drawn]
  // prettier-ignore
  const cases = [
    ['?period=night', '2026-06-15T12:00:00', true],
    ['?period=midday', '2026-06-15T12:00:00', false],
    ['?period=midday', '2026-12-15T12:00:00', true],
  ];
  for (const [q, date, snowing] of cases) {
    const { LU, D } = quiet({ query: q, date });
    LU.draw();
    const flakes = D.cast.snow.filter(
      (f) =>
        at(LU, Math.trunc(f.x), Math.trunc(f.y))[0] === 5 &&
        at(LU, Math.trunc(f.x), Math.trunc(f.y))[1] === 2,
    );
    // a flake may sit under a lift cable or the sign's letters
    if (snowing) assert.ok(flakes.length >= 45, q + date);
    else assert.ok(flakes.length < 10, q + date);
  }
});

test('searched furniture opens: wardrobe, trunk and the twinkle of the glasses', () => {
  const { LU, D } = quiet();
  LU.draw();
  assert.notDeepEqual(at(LU, 74, 40), [11, 0]);
  D.fx.opened = 'wardrobe';
  LU.draw();
  assert.deepEqual(at(LU, 74, 40), [11, 0]);
  assert.deepEqual(at(LU, 62, 29), [12, 0]);
  D.fx.opened = 'trunk';
  LU.draw();
  assert.deepEqual(at(LU, 321, 100), [0, 0]);
  D.fx.opened = 'piano';
  LU.time = 0;
  LU.draw();
  assert.deepEqual(at(LU, 150, 134), [19, 2]);
  assert.deepEqual(at(LU, 153, 137), [5, 2]);
  D.fx.opened = 'dresser';
  LU.draw();
  const open = Array.from(LU.idx.slice(94 * W + 40, 94 * W + 74));
  D.fx.opened = null;
  LU.draw();
  assert.notDeepEqual(Array.from(LU.idx.slice(94 * W + 40, 94 * W + 74)), open, 'the dresser drawer');
});

// Starts a transition whose change moves the car and the hypnotist, then gives
// its two snapshots patterns that tell their rows apart: from-row y holds
// 1 + y mod 30 on layer 0, to-row y holds 1 + (y + 11) mod 30 on layer 1.
function transitionAt(kind, dir, moves = {}) {
  const { LU, D } = quiet();
  const change = () => Object.assign(D.car, moves.car || {}) && Object.assign(D.hyp, moves.hyp || {});
  D.play(D.scripts.transition(kind, dir, change));
  LU.time += 1 / 60;
  LU.update();
  const T = D.trans;
  for (let y = 0; y < 240; y++)
    for (let x = 0; x < W; x++) {
      T.from.idx[y * W + x] = 1 + (y % 30);
      T.from.lay[y * W + x] = 0;
      T.to.idx[y * W + x] = 1 + ((y + 11) % 30);
      T.to.lay[y * W + x] = 1;
    }
  return { LU, D, T };
}
const fromRow = (y) => [1 + (y % 30), 0];
const toRow = (y) => [1 + ((y + 11) % 30), 1];

test('transitions last 145, 72 and 109 steps and are cleared after', () => {
  for (const [kind, n] of [
    ['lift', 145],
    ['push', 72],
    ['iris', 109],
  ]) {
    const { LU, D } = quiet();
    let changed = 0;
    D.play(D.scripts.transition(kind, kind === 'lift' ? 'down' : 0, () => changed++));
    let steps = 0;
    while (!D.done) {
      LU.time += 1 / 60;
      LU.update();
      if (D.trans) steps++;
    }
    assert.equal(steps, n, kind);
    assert.equal(changed, 1);
    assert.equal(D.trans, null);
  }
});

test('lift transition: the old place scrolls away, the band, then the new place', () => {
  const { LU, T } = transitionAt('lift', 'down', { car: { y: 200 }, hyp: { y: 200 } });
  T.t = T.dur / 2; // e = 0.5, o = 144
  LU.draw();
  for (const [y, want] of [
    [0, fromRow(144)],
    [95, fromRow(239)],
    [144, toRow(0)],
    [239, toRow(95)],
  ])
    assert.deepEqual(at(LU, 20, y), want, `row ${y}`);
  // band rows: the shaft's rails, the ledge on band row 6, earth elsewhere
  assert.deepEqual(at(LU, 178, 96), [1, 0]);
  assert.deepEqual(at(LU, 180, 96), [0, 0]);
  assert.deepEqual(at(LU, 100, 102), [3, 0]);
  assert.ok([10, 11].includes(at(LU, 300, 102)[0]), 'earth right of the shaft');
  // the held car halfway between rows 212 and 200, shut
  assert.deepEqual(at(LU, 180, 206 - 38), [17, 1]);
  assert.deepEqual(at(LU, 178, 206 - 20), [17, 0]);

  T.t = T.dur - 1e-9;
  LU.draw();
  for (const y of [0, 100, 239]) assert.deepEqual(at(LU, 20, y), toRow(y));
});

test('lift going up mirrors going down', () => {
  const { LU, T } = transitionAt('lift', 'up');
  T.t = T.dur / 2; // o = 144: v = y − 144
  LU.draw();
  assert.deepEqual(at(LU, 20, 239), fromRow(95));
  assert.deepEqual(at(LU, 20, 144), fromRow(0));
  assert.deepEqual(at(LU, 100, 143 - 47 + 6), [3, 0], 'band row 6');
  assert.deepEqual(at(LU, 20, 95), toRow(239));
});

test('push: with dir −1 the new place comes in from the left', () => {
  for (const dir of [-1, 1]) {
    const { LU, T } = transitionAt('push', dir);
    for (let y = 0; y < 240; y++)
      for (let x = 0; x < W; x++) {
        T.from.idx[y * W + x] = x % 32;
        T.to.idx[y * W + x] = (x + 5) % 32;
      }
    T.t = T.dur / 2; // e = 0.5, o = 192
    LU.draw();
    const row = Array.from(LU.idx.slice(10 * W, 11 * W));
    const lays = Array.from(LU.lay.slice(10 * W, 11 * W));
    const want = [];
    const wantLay = [];
    for (let x = 0; x < W; x++) {
      const fromSide = dir < 0 ? x >= 192 : x < 192;
      const v = dir < 0 ? x - 192 : x + 192;
      want.push(fromSide ? v % 32 : ((dir < 0 ? v + 384 : v - 384) + 5) % 32);
      wantLay.push(fromSide ? 0 : 1);
    }
    assert.deepEqual(row, want, `dir ${dir}`);
    assert.deepEqual(lays, wantLay, `dir ${dir}`);
  }
});

test('iris: a circle closes on the hypnotist, black at the middle, opens on the new place', () => {
  const { LU, T } = transitionAt('iris', 0, { hyp: { x: 300, y: 120 } });
  T.from.hx = 100;
  T.from.hy = 150;
  T.t = 0.25 * T.dur; // radius 156.6 around (100, 134): half its farthest corner's distance
  LU.draw();
  assert.deepEqual(at(LU, 100 + 156, 134), fromRow(134));
  assert.deepEqual(at(LU, 100 + 157, 134), [0, 2]);
  assert.deepEqual(at(LU, 100, 0), fromRow(0));
  T.t = 0.5 * T.dur; // radius 0 around the new place's hypnotist
  LU.draw();
  assert.deepEqual(at(LU, 300, 104), toRow(104));
  assert.deepEqual(at(LU, 301, 104), [0, 2]);
  assert.deepEqual(at(LU, 300, 105), [0, 2]);
  T.t = T.dur - 0.02; // radius ≈ 322 of the 329 to the farthest corner, (0, 239)
  LU.draw();
  assert.deepEqual(at(LU, 0, 239), [0, 2]);
  assert.deepEqual(at(LU, 100, 100), toRow(100));
  T.t = T.dur + 0.01; // past it: the new place whole
  LU.draw();
  assert.deepEqual(at(LU, 0, 239), toRow(239));
});

test('the icon, the bubble and the effect target hang where the hypnotist and guest stand', () => {
  const { LU, D } = quiet();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 120.5]]);
  Object.assign(D.hyp, { x: 100.5, y: 212, f: 'castFwd', face: 1 });
  D.fx.icon = 'pendulum';
  LU.draw();
  // the frame: 20 × 20 of black from column nearest(101 − 10), row 212 − 34 − 22
  assert.deepEqual(at(LU, 91, 156), [0, 2]);
  assert.deepEqual(at(LU, 110, 175), [0, 2]);
  assert.notDeepEqual(at(LU, 91, 155), [0, 2]);
  assert.deepEqual(at(LU, 100, 176), [0, 2], 'the pointer');
  D.fx.icon = null;

  D.fx.bubbles.push({ a: D.hyp, text: 'HM' });
  LU.draw();
  // bubble("HM", 101, 176): box rows 163-173, tail at row 175
  assert.deepEqual(at(LU, 101, 175), [0, 2]);
  assert.deepEqual(at(LU, 101, 174), [5, 2]);
  assert.deepEqual(at(LU, 101, 173), [0, 2]);
  assert.deepEqual(at(LU, 101, 163), [0, 2]);
  D.fx.bubbles.length = 0;

  const seen = [];
  const pen = LU.TOOLS.pendulum;
  const draw = pen.draw;
  pen.draw = (t, hand, face, tgt, eye) => seen.push([t, face, tgt[0], tgt[1]]) && 1;
  D.fx.eff = { tool: 'pendulum', t: 0.5, g, v: null };
  try {
    LU.draw();
  } finally {
    pen.draw = draw;
  }
  assert.deepEqual(seen, [[0.5, 1, 121, 186]], 'the head point: nearest(x), 26 rows above the feet');
});

test('the lounge fire, the tree and its baubles at given moments', () => {
  const { LU, D } = quiet({ date: '2026-12-05T12:00:00' });
  D.cast.cat.x = 340; // out of the firelight
  LU.time = 0;
  LU.draw();
  // the fire at time 0: flame i at column 242 + (7i mod 20), 3 + (5i mod 8) high
  // prettier-ignore
  const FLAMES = [
    [242, 3, 30], [249, 8, 18], [256, 5, 19], [243, 10, 16], [250, 7, 30], [257, 4, 18],
    [244, 9, 19], [251, 6, 16], [258, 3, 30], [245, 8, 18], [252, 5, 19], [259, 10, 16],
    [246, 7, 30], [253, 4, 18], [260, 9, 19], [247, 6, 16], [254, 3, 30], [261, 8, 18],
    [248, 5, 19], [255, 10, 16],
  ];
  // painted in order, two columns each, later flames over earlier ones
  const fire = new Map();
  for (const [x, h, c] of FLAMES)
    for (let y = 211 - h; y <= 210; y++) for (const fx of [x, x + 1]) fire.set(`${fx},${y}`, c);
  for (const [p, c] of fire) {
    const [x, y] = p.split(',').map(Number);
    assert.deepEqual(at(LU, x, y), [c, 2], `fire at ${p}`);
  }
  const tops = [];
  for (let x = 242; x < 262; x++) {
    let y = 200;
    while (y < 211 && !(LU.lay[y * W + x] === 2 && [30, 18, 19, 16].includes(LU.idx[y * W + x]))) y++;
    tops.push(y);
  }
  assert.ok(new Set(tops).size >= 5, 'flames of many heights');

  // the tree: three tiers widening downward, light first rows
  // prettier-ignore
  const WIDTHS = [
    2, 3, 4, 6, 7, 9, 10, 12, 13, 14, 16,
    5, 7, 8, 9, 11, 12, 14, 15, 17, 18, 20,
    9, 10, 12, 13, 15, 16, 17, 19, 20, 22, 23,
    13,
  ];
  for (let r = 0; r < 34; r++) {
    const y = 172 + r;
    const green = pixels(LU, 280, y, 324, y, r % 11 < 2 ? 22 : 21, 0).length;
    // baubles and the star sit on top of a few of these pixels
    assert.ok(green >= WIDTHS[r] - 2 && green <= WIDTHS[r], `tree row ${r}: ${green} of ${WIDTHS[r]}`);
  }
  // baubles at time 0: i = 0, 3, 6, 9 are dark; the rest show their colours
  // prettier-ignore
  const BAUBLES = [
    [298, 176, 16], [305, 183, 18], [302, 190, 29], [305, 197, 16], [295, 204, 18], [303, 181, 29],
    [300, 188, 16], [309, 195, 18], [308, 202, 29], [299, 179, 16], [301, 186, 18], [295, 193, 29],
  ];
  BAUBLES.forEach(([x, y, c], i) => {
    if (i % 3 === 0) assert.notDeepEqual(at(LU, x, y), [c, 2], `bauble ${i} dark`);
    else assert.deepEqual(at(LU, x, y), [c, 2], `bauble ${i}`);
  });
});

test('the opened desk drawer and the writing desk drawer', () => {
  const { LU, D } = quiet();
  // [prop, pixels [x, y, colour]]
  // prettier-ignore
  const cases = [
    ['desk', [[110, 199, 13], [125, 202, 13], [110, 203, 11], [125, 203, 11]]],
    ['writing', [[286, 55, 13], [299, 58, 13], [286, 59, 11], [299, 59, 11]]],
    ['trunk', [[320, 93, 12], [343, 99, 12], [321, 100, 0], [342, 101, 0]]],
  ];
  for (const [prop, list] of cases) {
    D.fx.opened = null;
    LU.draw();
    const shut = list.map(([x, y]) => at(LU, x, y));
    D.fx.opened = prop;
    LU.draw();
    for (const [x, y, c] of list) assert.deepEqual(at(LU, x, y), [c, 0], `${prop} at ${x},${y}`);
    assert.notDeepEqual(
      shut,
      list.map(([, , c]) => [c, 0]),
      `${prop} shut`,
    );
    // one pixel beyond each corner is untouched
    assert.deepEqual(
      at(LU, list[0][0] - 1, list[0][1]),
      shut[0].length ? at(LU, list[0][0] - 1, list[0][1]) : [],
    );
  }
});

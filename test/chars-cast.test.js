'use strict';
// The cast as the page builds it: registries, every character's maps and
// builds, the per-character rules (hand behind the back, folded arms, the
// chef's check, props) and the hotel cat.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const page = loadPage({ upTo: 'js/sprites/guests2.js' });
const LU = page.LU;
const CLEAR = 255;

const KEYS = [
  'man',
  'woman',
  'oberst',
  'diva',
  'piccolo',
  'turist',
  'forretning',
  'bedstemor',
  'kok',
  'skeptiker',
  'teenager',
  'loeber',
  'stuepige',
  'julemand',
];
const { WALK, STANDING, at, touchesFill } = require('./poses.js');

const count = (s, y, c) => {
  let n = 0;
  for (let x = 0; x < s.w; x++) if (at(s, x, y) === c) n++;
  return n;
};

test('the character scripts load cleanly and register the fourteen keys in order', () => {
  assert.deepEqual(page.errors, []);
  assert.deepEqual(Object.keys(LU.CAST), KEYS);
  assert.deepEqual(Object.keys(LU.chars), KEYS);
});

test('every map has its size and position, and every letter it uses has a slot', () => {
  // [rows, width, x, y] for head, torso, skirt; [rows, width, dx, dy] for the prop.
  // prettier-ignore
  const MAPS = {
    man:        { head: [10, 10, 4, 0], torso: [11, 8, 4, 10] },
    woman:      { head: [10, 10, 3, 0], torso: [11, 8, 4, 10] },
    oberst:     { head: [9, 10, 4, 1],  torso: [11, 10, 3, 10] },
    diva:       { head: [11, 11, 3, 0], torso: [9, 10, 3, 11], skirt: [10, 12, 2, 20] },
    piccolo:    { head: [8, 10, 4, 6],  torso: [9, 8, 4, 14],  prop: [5, 7, -3, 1] },
    turist:     { head: [10, 12, 2, 0], torso: [10, 9, 3, 10], skirt: [4, 9, 3, 19] },
    forretning: { head: [10, 10, 4, 0], torso: [11, 8, 4, 10], prop: [5, 6, -2, 2] },
    bedstemor:  { head: [9, 10, 4, 5],  torso: [9, 8, 4, 14],  skirt: [6, 10, 3, 22] },
    kok:        { head: [11, 10, 3, 0], torso: [10, 10, 3, 11] },
    skeptiker:  { head: [10, 10, 4, 0], torso: [10, 10, 3, 10] },
    teenager:   { head: [10, 10, 4, 0], torso: [10, 8, 4, 10] },
    loeber:     { head: [10, 10, 4, 0], torso: [11, 8, 4, 10] },
    stuepige:   { head: [10, 10, 4, 0], torso: [9, 8, 4, 10],  skirt: [7, 10, 3, 19], prop: [7, 5, -1, -7] },
    julemand:   { head: [12, 11, 3, 0], torso: [10, 10, 3, 11] },
  };
  for (const key of KEYS) {
    const spec = LU.CAST[key];
    for (const part of ['head', 'torso', 'skirt', 'prop']) {
      const want = MAPS[key][part];
      if (!want) {
        assert.equal(spec[part], undefined, `${key} has no ${part}`);
        continue;
      }
      const map = spec[part];
      const place = spec[part + 'At'];
      assert.equal(map.length, want[0], `${key} ${part} rows`);
      assert.equal(Math.max(...map.map((r) => r.length)), want[1], `${key} ${part} width`);
      assert.deepEqual(Array.from(place), want.slice(2), `${key} ${part} position`);
      for (const letter of new Set(map.join('').replace(/\./g, ''))) {
        assert.ok(Number.isInteger(spec.slots[letter]), `${key} ${part} letter ${letter} has a slot`);
      }
    }
    // The limbs' own letters.
    const limbs = spec.foldArms ? ['L', 'K', 'f', 'F', 'd'] : ['s', 'd', 'j', 'J', 'L', 'K', 'f', 'F'];
    for (const letter of limbs) assert.ok(Number.isInteger(spec.slots[letter]), `${key} slot ${letter}`);
    if (spec.cuff !== undefined) assert.ok(Number.isInteger(spec.slots[spec.cuff]), `${key} cuff slot`);
    for (const [letter, colour] of Object.entries(spec.slots)) {
      assert.ok(colour >= 0 && colour < 32, `${key} slot ${letter} is a palette index`);
    }
    // The eye pixel of the head map is the eye letter.
    assert.equal(spec.head[spec.eye[1]][spec.eye[0]], 'k', `${key} eye pixel`);
  }
  // The three of the first script look out from the same spot.
  for (const key of ['man', 'woman', 'oberst']) {
    const s = LU.CAST[key];
    assert.deepEqual([s.headAt[0] + s.eye[0], s.headAt[1] + s.eye[1]], [10, 4], key);
  }
});

test('every character stands on rows 30-31 in every standing pose, short legs included', () => {
  for (const key of KEYS) {
    const spec = LU.CAST[key];
    const c = LU.chars[key];
    const shoes = new Set([spec.slots.f, spec.slots.F]);
    for (const pose of STANDING) {
      const s = c[pose];
      assert.ok(count(s, 31, spec.slots.f) >= 4, `${key} ${pose}: front shoe on row 31`);
      // Rummaging lowers the body a row, and a gown's hem with it onto row 30.
      const rows = spec.skirt && pose.startsWith('search') ? [31] : [30, 31];
      if (rows.length === 2)
        assert.ok(count(s, 30, spec.slots.f) >= 3, `${key} ${pose}: front shoe on row 30`);
      // A shoe's missing top corner shows the leg that reaches down there.
      const legs = new Set([spec.slots.L, spec.slots.K]);
      for (const y of rows) {
        for (let x = 0; x < 16; x++) {
          const v = at(s, x, y);
          const ok = v === CLEAR || v === 0 || shoes.has(v) || (y === 30 && legs.has(v));
          assert.ok(ok, `${key} ${pose}: ${x},${y} is shoe, outline or leg above a toe`);
        }
      }
    }
  }
});

test('hand tables: behind the man back, one row lower for the colonel, none for the sceptic', () => {
  const hand = (key, pose) => Array.from(LU.chars[key].hand[pose]);
  for (const pose of WALK) assert.deepEqual(hand('man', pose), [9, 15], pose);
  const womanX = WALK.map((p) => hand('woman', p)[0]);
  assert.deepEqual([Math.min(...womanX), Math.max(...womanX)], [4, 10]);
  for (const pose of [...WALK, ...STANDING]) {
    const [x, y] = hand('woman', pose);
    assert.deepEqual(hand('oberst', pose), [x, y + 1], pose);
  }
  assert.deepEqual(Object.keys(LU.chars.skeptiker.hand), []);
  // The short build shares one table.
  assert.deepEqual(Array.from(LU.chars.piccolo.hand.castHigh), [10, 11]);
  assert.deepEqual(Array.from(LU.chars.bedstemor.hand.castHigh), [10, 11]);
});

test("the chef's trousers are checked near-black where x + y is odd", () => {
  const { L, K } = LU.CAST.kok.slots;
  for (const pose of ['idle0', 'walk0', 'walk3']) {
    const s = LU.chars.kok[pose];
    let checked = 0;
    // Rows 22-29 hold nothing but legs.
    for (let y = 22; y < 30; y++) {
      for (let x = 0; x < 16; x++) {
        const v = at(s, x, y);
        if (v === L || v === K) assert.equal((x + y) % 2, 0, `${pose} ${x},${y}`);
        if (v === 1 && (x + y) % 2 === 1) checked++;
      }
    }
    assert.ok(checked >= 12, `${pose}: ${checked} check pixels`);
  }
});

test("the bellboy's suitcase moves with his hand, high when the hand is high", () => {
  const c = LU.chars.piccolo;
  for (const pose of Object.keys(c.hand)) {
    const [hx, hy] = c.hand[pose];
    // The gold band is the case's third row, 7 wide from hx - 3.
    for (let x = Math.max(0, hx - 3); x <= Math.min(15, hx + 3); x++) {
      if (hy + 3 < 32) assert.equal(at(c[pose], x, hy + 3), 18, `${pose} band at ${x},${hy + 3}`);
    }
  }
  assert.deepEqual(Array.from(c.hand.castHigh), [10, 11]);
});

test('every frame of every character is closed by its outline; lying frames are 32 x 16', () => {
  const SIDES = [
    [-1, 0],
    [1, 0],
    [0, -1],
    [0, 1],
  ];
  for (const key of KEYS) {
    const c = LU.chars[key];
    for (const n of ['lieR', 'lieL']) assert.deepEqual([c[n].w, c[n].h], [32, 16], key);
    for (const n of Object.keys(c)) {
      if (n === 'hand') continue;
      const s = c[n];
      for (let y = 0; y < s.h; y++) {
        for (let x = 0; x < s.w; x++) {
          if (at(s, x, y) !== CLEAR) continue;
          for (const [dx, dy] of SIDES) {
            const u = x + dx;
            const v = y + dy;
            if (u < 0 || v < 0 || u >= s.w || v >= s.h) continue;
            assert.ok(
              [0, CLEAR].includes(at(s, u, v)),
              `${key} ${n}: ${x},${y} borders colour without outline`,
            );
          }
        }
      }
    }
  }
});

test('the cat: eight frames of 16 x 8 with a complete outline inside the map', () => {
  const names = ['walk0', 'walk1', 'walk2', 'walk3', 'sit0', 'sit1', 'yawn0', 'yawn1'];
  assert.deepEqual(Object.keys(LU.cat), names);
  for (const n of names) {
    const s = LU.cat[n];
    assert.deepEqual([s.w, s.h], [16, 8], n);
    const eye = n.startsWith('walk') ? [12, 3] : [9, 3];
    for (let y = 0; y < 8; y++) {
      for (let x = 0; x < 16; x++) {
        const v = at(s, x, y);
        const fur = touchesFill(s, x, y);
        if (v === CLEAR) assert.ok(!fur, `${n}: ${x},${y} beside the cat is not outlined`);
        if (v === 0 && !(x === eye[0] && y === eye[1])) assert.ok(fur, `${n}: stray outline at ${x},${y}`);
      }
    }
  }
});

test("the cat's legs, face and yawn", () => {
  // Runs of fur on the leg row: separate feet, or legs held in pairs.
  const feet = (s) => {
    let runs = 0;
    for (let x = 0; x < 16; x++) {
      const fur = at(s, x, 6) !== CLEAR && at(s, x, 6) !== 0;
      const before = x > 0 && at(s, x - 1, 6) !== CLEAR && at(s, x - 1, 6) !== 0;
      if (fur && !before) runs++;
    }
    return runs;
  };
  // prettier-ignore
  const CASES = [
    ['walk0', 4], ['walk1', 2], ['walk2', 4], ['walk3', 2],
  ];
  for (const [n, runs] of CASES) {
    const s = LU.cat[n];
    assert.equal(feet(s), runs, `${n} feet`);
    for (let x = 0; x < 16; x++)
      assert.ok([0, CLEAR].includes(at(s, x, 7)), `${n} bottom row is outline only`);
    assert.deepEqual([at(s, 12, 3), at(s, 15, 3)], [0, 26], `${n} eye and nose`);
  }
  for (const n of ['sit0', 'sit1']) {
    const s = LU.cat[n];
    assert.deepEqual([at(s, 9, 3), at(s, 12, 3)], [0, 26], `${n} eye and nose`);
    assert.deepEqual([at(s, 8, 1), at(s, 10, 1)], [12, 12], `${n} ears`);
  }
  const mouth = (s) => Array.from(s.data).filter((v) => v === 14).length;
  const nose = (s) => Array.from(s.data).filter((v) => v === 26).length;
  assert.deepEqual([mouth(LU.cat.yawn0), nose(LU.cat.yawn0), at(LU.cat.yawn0, 9, 3)], [1, 0, 11]);
  assert.deepEqual([mouth(LU.cat.yawn1), nose(LU.cat.yawn1)], [2, 0]);
  // The tail flick changes only the tail, at the left.
  const sit0 = LU.cat.sit0;
  const sit1 = LU.cat.sit1;
  for (let i = 0; i < 128; i++) if (i % 16 >= 6) assert.equal(sit1.data[i], sit0.data[i], `sit1 pixel ${i}`);
});

test('no character is a recolouring of another', () => {
  // Each map reduced to its pattern: letters renamed in order of appearance.
  const pattern = (map) => {
    const names = new Map();
    return (map || [])
      .map((row) => row.replace(/[^.]/g, (ch) => (names.has(ch) ? names : names.set(ch, names.size)).get(ch)))
      .join('/');
  };
  const seen = new Map();
  for (const key of KEYS) {
    const spec = LU.CAST[key];
    for (const part of ['head', 'torso']) {
      const p = pattern(spec[part]);
      assert.ok(!seen.has(p), `${key} ${part} repeats ${seen.get(p)}`);
      seen.set(p, `${key} ${part}`);
    }
  }
});

'use strict';
// The character builder: hand positions, shoes, bob, eyes, outline, the arm
// options and the lying frames, on small fixtures whose colours are unique so
// every pixel tells where it came from.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/sprites/builder.js'];
const LU = loadPage({ only: SCRIPTS }).LU;
const CLEAR = 255;

const { UPRIGHT, STANDING, at, touchesFill } = require('./poses.js');

// No colour here is 0, so every 0 in a frame is outline.
const SLOTS = { s: 25, d: 24, j: 7, J: 8, L: 11, K: 12, f: 30, F: 17, k: 9, h: 19, t: 21, c: 16 };
function fixture(over = {}) {
  return Object.assign(
    {
      slots: SLOTS,
      hip: [7, 20],
      thigh: 5.5,
      shin: 5.5,
      legR: 1.25,
      shoulder: [7, 12],
      upperArm: 4.5,
      foreArm: 4.5,
      // prettier-ignore
      head: [
        '.hhhh.',
        'hhhhhh',
        'hhhhkh',
        'hhhhhh',
        '.hhhh.',
      ],
      headAt: [5, 2],
      eye: [4, 2],
      torso: [
        'tttttt',
        'tttttt',
        'tttttt',
        'tttttt',
        'tttttt',
        'tttttt',
        'tttttt',
        'tttttt',
        'tttttt',
        'tttttt',
      ],
      torsoAt: [4, 10],
    },
    over,
  );
}

// Pixels of colour c as "x,y" strings.
function where(s, c) {
  const out = [];
  for (let y = 0; y < s.h; y++) for (let x = 0; x < s.w; x++) if (at(s, x, y) === c) out.push(`${x},${y}`);
  return out;
}
const rowsOf = (s, c) => [...new Set(where(s, c).map((p) => Number(p.split(',')[1])))].sort((a, b) => a - b);
const colsOf = (s, c, y) =>
  where(s, c)
    .filter((p) => p.endsWith(',' + y))
    .map((p) => Number(p.split(',')[0]));

test('hand positions for the three arm settings of the cast', () => {
  // prettier-ignore
  const TABLE = {
    //          shoulder 7,12   shoulder 7,13   shoulder 7,17 (short arms)
    walk0:    [[4, 20],        [4, 21],        [5, 23]],
    walk1:    [[6, 20],        [6, 21],        [6, 23]],
    walk2:    [[9, 20],        [9, 21],        [8, 23]],
    walk3:    [[10, 20],       [10, 21],       [9, 23]],
    walk4:    [[9, 20],        [9, 21],        [8, 23]],
    walk5:    [[6, 20],        [6, 21],        [6, 23]],
    idle0:    [[7, 20],        [7, 21],        [7, 23]],
    blink:    [[7, 20],        [7, 21],        [7, 23]],
    limp:     [[7, 20],        [7, 21],        [7, 23]],
    idle1:    [[8, 20],        [8, 21],        [8, 23]],
    react:    [[13, 16],       [13, 17],       [12, 20]],
    sway0:    [[8, 20],        [8, 21],        [7, 23]],
    sway1:    [[8, 20],        [8, 21],        [7, 23]],
    castFwd:  [[15, 12],       [15, 13],       [13, 17]],
    castHigh: [[11, 4],        [11, 5],        [10, 11]],
    castLow:  [[15, 15],       [15, 16],       [13, 19]],
    search0:  [[12, 18],       [12, 19],       [11, 22]],
    search1:  [[14, 16],       [14, 17],       [12, 20]],
    flourish: [[14, 12],       [14, 13],       [12, 17]],
  };
  const SETTINGS = [
    { shoulder: [7, 12], upperArm: 4.5, foreArm: 4.5 },
    { shoulder: [7, 13], upperArm: 4.5, foreArm: 4.5 },
    { shoulder: [7, 17], upperArm: 3.5, foreArm: 3.5, hip: [7, 23], thigh: 4, shin: 4 },
  ];
  SETTINGS.forEach((setting, i) => {
    const c = LU.buildChar(fixture(setting));
    assert.deepEqual(Object.keys(c.hand), UPRIGHT, 'one entry per upright frame, in frame order');
    for (const pose of UPRIGHT) {
      assert.deepEqual(Array.from(c.hand[pose]), TABLE[pose][i], `${pose}, shoulder ${setting.shoulder}`);
      // The entry is the top-left of the 2 x 2 front hand as drawn.
      const [x, y] = TABLE[pose][i];
      for (const [dx, dy] of [
        [0, 0],
        [1, 0],
        [0, 1],
        [1, 1],
      ]) {
        if (x + dx < 16)
          assert.equal(at(c[pose], x + dx, y + dy), SLOTS.s, `${pose} hand pixel ${x + dx},${y + dy}`);
      }
    }
  });
});

test('result holds the 21 frames in order, then the hand table; the character record is untouched', () => {
  const spec = fixture({ prop: ['cc', 'cc'], propAt: [0, 2], cuff: 'c' });
  const before = JSON.stringify(spec);
  const c = LU.buildChar(spec);
  assert.deepEqual(Object.keys(c), [...UPRIGHT, 'lieR', 'lieL', 'hand']);
  for (const n of UPRIGHT) assert.deepEqual([c[n].w, c[n].h, c[n].data.length], [16, 32, 512], n);
  assert.equal(JSON.stringify(spec), before);
});

test('each frame is made once, when first read, and the same whatever the order of reading', () => {
  const spec = fixture({ prop: ['cc'], propAt: [0, 2], cuff: 'c' });
  const names = [...UPRIGHT, 'lieR', 'lieL'];
  const forward = LU.buildChar(spec);
  const backward = LU.buildChar(spec);
  const first = names.map((n) => forward[n]);
  names
    .slice()
    .reverse()
    .forEach((n) => backward[n]);
  names.forEach((n, i) => {
    // Read again: the very sprite of the first read, now a plain value (a
    // frame made on every read would cost the show an allocation per draw).
    assert.equal(forward[n], first[i], n);
    assert.ok('value' in Object.getOwnPropertyDescriptor(forward, n), n);
    assert.deepEqual(Array.from(backward[n].data), Array.from(first[i].data), n);
  });
  assert.deepEqual(Object.keys(backward), [...names, 'hand']);
});

test('standing: both shoes on rows 30-31, front shoe over the back one, toes cut forward', () => {
  const c = LU.buildChar(fixture());
  const s = c.idle0;
  assert.deepEqual(colsOf(s, SLOTS.f, 31), [7, 8, 9, 10]);
  assert.deepEqual(colsOf(s, SLOTS.f, 30), [7, 8, 9], 'no top-right pixel on the front shoe');
  // The back shoe spans 4-7 but the front one is painted over its last column.
  assert.deepEqual(colsOf(s, SLOTS.F, 31), [4, 5, 6]);
  assert.deepEqual(colsOf(s, SLOTS.F, 30), [4, 5, 6]);
  // A thick leg reaches the toe's missing corner: the leg shows there, no
  // notch of outline is cut into it.
  const thick = LU.buildChar(fixture({ legR: 3 })).idle0;
  assert.deepEqual(colsOf(thick, SLOTS.f, 30), [7, 8, 9]);
  assert.equal(at(thick, 10, 30), SLOTS.L, 'the leg under the missing corner');
  for (const pose of STANDING) {
    assert.deepEqual(rowsOf(c[pose], SLOTS.f), [30, 31], `${pose} front shoe`);
    assert.deepEqual(rowsOf(c[pose], SLOTS.F), [30, 31], `${pose} back shoe`);
  }
});

test('passing frames lift everything but the front arm one row; the shoes never sink below row 31', () => {
  const c = LU.buildChar(fixture());
  // walk1: the back leg carries the body; walk4: the front leg.
  for (const [pose, support, bent] of [
    ['walk1', SLOTS.F, SLOTS.f],
    ['walk4', SLOTS.f, SLOTS.F],
  ]) {
    const s = c[pose];
    assert.deepEqual(rowsOf(s, support), [29, 30], `${pose} supporting shoe`);
    for (const p of where(s, support).filter((q) => q.endsWith(',30'))) {
      assert.equal(at(s, Number(p.split(',')[0]), 31), 0, `${pose} outline under ${p}`);
    }
    assert.ok(rowsOf(s, bent)[0] < 29, `${pose} bent leg's shoe is higher`);
    assert.equal(rowsOf(s, SLOTS.h)[0], 1, `${pose} head one row up`);
    assert.deepEqual(where(s, SLOTS.k), ['9,3'], `${pose} eye one row up`);
  }
  // The other walk frames and the stance are not lifted.
  for (const pose of ['walk0', 'walk2', 'walk3', 'walk5', 'idle0']) {
    assert.deepEqual(where(c[pose], SLOTS.k), ['9,4'], pose);
  }
  // Rummaging lowers the body and tilts the head forward; the shoes stay down.
  for (const pose of ['search0', 'search1']) {
    assert.deepEqual(where(c[pose], SLOTS.k), ['10,5'], pose);
    assert.equal(rowsOf(c[pose], SLOTS.t)[0], 11, `${pose} torso one row down`);
    assert.equal(Math.max(...rowsOf(c[pose], SLOTS.f)), 31, pose);
  }
  // The front arm ignores the bob: same hand row in walk1 as in walk5 (same swing).
  assert.deepEqual(Array.from(c.hand.walk1), Array.from(c.hand.walk5));
});

test('eye expressions paint the eye pixel and its neighbours', () => {
  const c = LU.buildChar(fixture());
  // The eye pixel E is at frame (9, 4); 'open' keeps the map's own eye.
  // prettier-ignore
  const CASES = [
    ['idle0',    { '9,4': SLOTS.k, '8,4': SLOTS.h, '9,3': SLOTS.h }],
    ['blink',    { '9,4': SLOTS.d, '8,4': SLOTS.d, '9,3': SLOTS.h }],
    ['flourish', { '9,4': SLOTS.d, '8,4': SLOTS.d }],
    ['react',    { '9,4': 0, '9,3': 5, '8,4': SLOTS.h }],
    ['sway0',    { '9,4': 28, '9,3': 31, '8,4': 5 }],
    ['sway1',    { '9,4': 31, '9,3': 28, '8,4': 5 }],
    // Going limp drops the head one row.
    ['limp',     { '9,5': SLOTS.d, '8,5': SLOTS.d }],
  ];
  for (const [pose, px] of CASES) {
    for (const [p, colour] of Object.entries(px)) {
      const [x, y] = p.split(',').map(Number);
      assert.equal(at(c[pose], x, y), colour, `${pose} at ${p}`);
    }
  }
});

test('outline: orthogonal neighbours only, complete, and never over a pixel cut by the frame edge', () => {
  // The prop sits far above the hand so that held high it is cut by the top edge.
  const c = LU.buildChar(fixture({ prop: ['cc', 'cc', 'cc'], propAt: [1, -6] }));
  for (const pose of UPRIGHT) {
    const s = c[pose];
    for (let y = 0; y < 32; y++) {
      for (let x = 0; x < 16; x++) {
        const v = at(s, x, y);
        const filled = touchesFill(s, x, y);
        if (v === 0) assert.ok(filled, `${pose}: outline at ${x},${y} touches the figure only diagonally`);
        if (v === CLEAR) assert.ok(!filled, `${pose}: ${x},${y} next to the figure is not outlined`);
      }
    }
  }
  // The forward hand reaches column 15: its half in the frame stays a hand.
  assert.equal(at(c.castFwd, 15, 12), SLOTS.s);
  assert.equal(at(c.castFwd, 15, 13), SLOTS.s);
  // Held high, only the prop's last row is inside the frame, on row 0.
  assert.deepEqual(Array.from(c.hand.castHigh), [11, 4]);
  assert.deepEqual(where(c.castHigh, SLOTS.c), ['12,0', '13,0']);
  assert.equal(at(c.castHigh, 12, 1), 0);
});

test('arms: cuffs on the forearm ends, the back arm in shade, the front arm over the torso', () => {
  // A one-pixel torso, so the back arm is not hidden behind the body.
  const c = LU.buildChar(fixture({ cuff: 'c', torso: ['t'], torsoAt: [7, 10] }));
  // Standing, the front hand is at 7,20; the cuff sits just above it.
  assert.equal(at(c.idle0, 7, 19), SLOTS.c);
  assert.ok(where(c.idle0, SLOTS.j).length > 0);
  assert.ok(where(c.idle0, SLOTS.J).length > 0, 'the back arm');
  // Standing, the legs hide the back hand; swung forward it shows in skin shade.
  assert.deepEqual(where(c.walk0, SLOTS.d), ['10,19', '11,19', '10,20', '11,20']);
  // The front arm is painted over the torso.
  assert.equal(at(c.idle0, 7, 10), SLOTS.t);
  assert.equal(at(c.idle0, 7, 12), SLOTS.j);
  assert.equal(at(LU.buildChar(fixture()).idle0, 7, 13), SLOTS.j);
});

test('handBehind: walking with the front hand behind the back and no back arm', () => {
  const c = LU.buildChar(fixture({ handBehind: true, torso: ['t'], torsoAt: [7, 10] }));
  for (let i = 0; i < 6; i++) {
    assert.deepEqual(Array.from(c.hand['walk' + i]), [9, 15], `walk${i}`);
    assert.deepEqual(where(c['walk' + i], SLOTS.J), [], `walk${i} has no back arm`);
    assert.deepEqual(where(c['walk' + i], SLOTS.d), [], `walk${i} has no back hand`);
  }
  for (const pose of ['idle0', 'castFwd', 'react']) {
    assert.ok(where(c[pose], SLOTS.J).length > 0, `${pose} keeps its back arm`);
  }
  assert.deepEqual(Array.from(c.hand.castFwd), [15, 12]);
});

test('foldArms: no computed arms in any frame, no hand table, no prop', () => {
  const c = LU.buildChar(fixture({ foldArms: true, prop: ['cc'], propAt: [0, 0], cuff: 'c' }));
  assert.deepEqual(Object.keys(c.hand), []);
  for (const pose of UPRIGHT) {
    for (const colour of [SLOTS.j, SLOTS.J, SLOTS.s, SLOTS.d, SLOTS.c]) {
      if (colour === SLOTS.d && (pose === 'blink' || pose === 'flourish' || pose === 'limp')) continue;
      assert.deepEqual(where(c[pose], colour), [], `${pose} colour ${colour}`);
    }
  }
  // With the arms gone, poses that differ only in their arms are the same picture.
  assert.deepEqual(Array.from(c.castFwd.data), Array.from(c.idle0.data));
  assert.deepEqual(Array.from(c.castHigh.data), Array.from(c.idle1.data));
});

test('legCheck: leg pixels with x + y odd take the check colour; shoes and torso keep theirs', () => {
  // The torso shares the front leg's colour: it must not be checked.
  const spec = fixture({ legCheck: 2, slots: Object.assign({}, SLOTS, { t: SLOTS.L }) });
  const c = LU.buildChar(spec);
  for (const pose of ['idle0', 'walk0', 'walk4', 'search0']) {
    const s = c[pose];
    for (const colour of [SLOTS.L, SLOTS.K]) {
      for (const p of where(s, colour)) {
        const [x, y] = p.split(',').map(Number);
        if (y >= 21) assert.equal((x + y) % 2, 0, `${pose} unchecked leg pixel at ${p}`);
      }
    }
    const checks = where(s, 2);
    assert.ok(checks.length > 8, `${pose} has a check`);
    for (const p of checks) {
      const [x, y] = p.split(',').map(Number);
      assert.equal((x + y) % 2, 1, `${pose} check at ${p}`);
      assert.ok(y >= 19, `${pose} check at ${p} is on the legs`);
    }
    assert.ok(where(s, SLOTS.f).length >= 7, `${pose} front shoe intact`);
  }
  // The torso rows 11-19 are whole.
  for (let y = 11; y < 20; y++)
    for (let x = 4; x < 10; x++) if (x !== 7 && x !== 8) assert.notEqual(at(c.idle0, x, y), 2);
});

test('props follow the front hand and are cut by the frame', () => {
  const c = LU.buildChar(fixture({ prop: ['ccc', 'ccc'], propAt: [-1, 2] }));
  for (const pose of UPRIGHT) {
    const [hx, hy] = c.hand[pose];
    const inside = [];
    for (let y = hy + 2; y < hy + 4; y++)
      for (let x = hx - 1; x < hx + 2; x++) if (x < 16 && y < 32) inside.push(`${x},${y}`);
    assert.deepEqual(where(c[pose], SLOTS.c).sort(), inside.sort(), pose);
  }
});

test('lying frames: the limp frame turned a quarter turn, head right in lieR and left in lieL', () => {
  const c = LU.buildChar(fixture());
  for (const name of ['lieR', 'lieL']) assert.deepEqual([c[name].w, c[name].h], [32, 16], name);
  const hairR = where(c.lieR, SLOTS.h).map((p) => Number(p.split(',')[0]));
  const hairL = where(c.lieL, SLOTS.h).map((p) => Number(p.split(',')[0]));
  assert.ok(Math.min(...hairR) >= 24, 'lieR: head at the right end');
  assert.ok(Math.max(...hairL) <= 7, 'lieL: head at the left end');
  for (let y = 0; y < 32; y++) {
    for (let x = 0; x < 16; x++) {
      const v = at(c.limp, x, y);
      assert.equal(at(c.lieR, 31 - y, x), v);
      assert.equal(at(c.lieL, y, 15 - x), v);
    }
  }
  // Face down in lieR (the front, +x, becomes +y), face up in lieL: the
  // closed eye (skin shade at the head's end, not the back hand) shows it.
  const eye = (s, head) =>
    where(s, SLOTS.d)
      .map((p) => p.split(',').map(Number))
      .filter(([x]) => head(x));
  assert.deepEqual(
    eye(c.lieR, (x) => x >= 23),
    [
      [26, 8],
      [26, 9],
    ],
  );
  assert.deepEqual(
    eye(c.lieL, (x) => x <= 8),
    [
      [5, 6],
      [5, 7],
    ],
  );
});

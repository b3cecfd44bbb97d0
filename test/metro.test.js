'use strict';
// The metro platform: its record, its background, the train's loop, the clock
// showing the real local time under several time zones, and the opened props.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

const W = 384;
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/scenes/verod.js', 'js/scenes/metro.js'];

function open(date) {
  const page = loadPage({ only: SCRIPTS, date });
  return { page, LU: page.LU, S: page.LU.SCENES.metro };
}
const at = (LU, x, y) => LU.idx[y * W + x];
const layerAt = (LU, x, y) => LU.lay[y * W + x];
// Values from the page's own realm, made comparable with this one's.
const plain = (v) => JSON.parse(JSON.stringify(v));

// Bakes once and keeps the background, as the director does; each call of the
// returned function restores it, draws the frame of show time t (and a prop)
// and lists the pixels whose colour or layer changed in [x0..x1] × [y0..y1].
function baked(LU, S) {
  S.bake('midday', false);
  const idx = LU.idx.slice();
  const lay = LU.lay.slice();
  return function (t, prop, box = [0, 0, 383, 239]) {
    LU.idx.set(idx);
    LU.lay.set(lay);
    LU.time = t;
    S.draw(t, { period: 'midday', december: false, opened: prop, car: { y: 204, door: 0 } });
    if (prop) S.drawOpened(prop);
    const out = [];
    for (let y = box[1]; y <= box[3]; y++) {
      for (let x = box[0]; x <= box[2]; x++) {
        const i = y * W + x;
        if (LU.idx[i] !== idx[i] || LU.lay[i] !== lay[i]) out.push([x, y, LU.idx[i], LU.lay[i]]);
      }
    }
    return out;
  };
}
function bounds(list) {
  if (list.length === 0) return null;
  const xs = list.map((p) => p[0]);
  const ys = list.map((p) => p[1]);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

test('the record and its hiding places', () => {
  const { S } = open();
  // cropTop is pinned with the other places' in crop.test.js
  const { bake, draw, drawOpened, spots, guests, cropTop, ...fields } = S;
  assert.deepEqual(plain(fields), {
    id: 'metro',
    name: 'Metro',
    link: 'lift',
    dir: 'down',
    from: 'verod',
    feet: 204,
    x0: 24,
    x1: 364,
    entryX: 192,
    exitX: 192,
    lift: true,
    shift: 1,
    when: null,
    shaftTop: 0,
    indicator: [186, 152, 197, 156],
  });
  assert.deepEqual(plain(guests), ['turist', 'forretning', 'teenager', 'loeber', 'skeptiker']);
  assert.deepEqual(plain(spots.map((s) => [s.tool, s.x, s.face, s.prop])), [
    ['disc', 44, -1, 'booth'],
    ['pen', 78, -1, 'ticket'],
    ['pendulum', 110, 1, 'bench'],
    ['penlight', 166, -1, 'bin'],
  ]);
  assert.equal(typeof bake + typeof draw + typeof drawOpened, 'functionfunctionfunction');
  assert.ok(Object.isFrozen(S) && Object.isFrozen(S.spots[0]));
});

test('the background paints every pixel, the same whatever the period and December', () => {
  const { LU, S } = open();
  LU.idx.fill(99);
  S.bake('night', true);
  assert.equal(
    LU.idx.findIndex((v) => v > 31),
    -1,
    'no pixel left unpainted',
  );
  const night = LU.idx.slice();
  S.bake('morning', false);
  assert.deepEqual(LU.idx, night);
});

test('the shaft, the door frame and the letter M where the car will stand', () => {
  const { LU, S } = open();
  S.bake('midday', false);
  // shaft black with its rails from the top of the picture down to the floor line
  for (const y of [0, 100, 203]) {
    assert.equal(at(LU, 190, y), 0, `shaft row ${y}`);
    assert.equal(at(LU, 178, y), 1, `rail row ${y}`);
    assert.equal(at(LU, 205, y), 1, `rail row ${y}`);
  }
  assert.equal(at(LU, 190, 204), 4, 'the platform begins on the floor line');
  assert.deepEqual(
    [at(LU, 173, 158), at(LU, 173, 160), at(LU, 175, 203), at(LU, 208, 203)],
    [18, 17, 17, 17],
  );
  // "M" in the small font: "#.#" / "###" in colour 30 on the glowing layer
  assert.deepEqual(
    [0, 1, 2].map((d) => at(LU, 190 + d, 152)),
    [30, 0, 30],
  );
  assert.deepEqual(
    [0, 1, 2].map((d) => at(LU, 190 + d, 153)),
    [30, 30, 30],
  );
  assert.equal(layerAt(LU, 190, 152), 2);
});

test('the lamps light solid cones on the glowing layer; the wall between them stays scenery', () => {
  const { LU, S } = open();
  S.bake('midday', false);
  // at the floor line a cone is 62 columns wide around its lamp (154 rows down)
  for (const x of [40, 124, 262, 346]) {
    assert.equal(layerAt(LU, x, 120), 2, `cone of lamp ${x}`);
    assert.equal(layerAt(LU, x, 49), 2, `globe of lamp ${x}`);
  }
  assert.equal(layerAt(LU, 40 - 5, 51), 0, 'a cone is 8 columns wide at the top');
  // on the platform's edge, its last row, the cone is 62 columns wide: 9-70
  assert.deepEqual(
    [8, 9, 70, 71].map((x) => layerAt(LU, x, 203)),
    [0, 2, 2, 0],
  );
  assert.equal(layerAt(LU, 40, 204), 0, 'the floor itself is not lit');
  assert.equal(layerAt(LU, 82, 150), 0, 'between the first two cones');
  assert.equal(layerAt(LU, 300, 52), 0, 'the clock hangs in the dark');
});

// [loop second, left end of the train or null, the doors' opening]
const LOOP = [
  [0, 442, 0],
  [2, 285, 0],
  [3, 245, 0],
  [4, 232, 0],
  [5.3, 232, 0.5],
  [10, 232, 1],
  [20.7, 232, 0.5],
  [21.5, 232, 0],
  [24, 182, 0],
  [26, 'none', 0],
  [29.9, 'none', 0],
];

test('the train arrives, stands, opens and shuts its doors, and leaves on a 30-second loop', () => {
  const { LU } = open();
  for (const [c, x, o] of LOOP) {
    for (const t of [c, c + 30, c + 300]) {
      const tr = LU.METRO.trainAt(t);
      assert.equal(tr.x === null ? 'none' : tr.x, x, `left end at ${t}`);
      assert.ok(Math.abs(tr.open - o) < 1e-9, `doors at ${t}: ${tr.open}`);
    }
  }
});

test('the standing train leaves the poster across the track whole, its "VEROD" above the roof', () => {
  const { LU, S } = open();
  const changes = baked(LU, S);
  // the gold of the poster's lettering and of its hotel's windows, on the
  // wall across the track (below the art-deco band, which is gold as well)
  const gold = [];
  for (let y = 100; y < 204; y++)
    for (let x = 222; x < 384; x++) if (LU.idx[y * W + x] === 19) gold.push(y * W + x);
  assert.ok(gold.length >= 5 * 7, `${gold.length} gold pixels: the poster's lettering`);
  // the train stands from 5 s to 21 s of its loop
  for (const t of [5, 6, 12, 20.9]) {
    const hidden = changes(t).filter(([x, y]) => gold.includes(y * W + x));
    assert.deepEqual(hidden, [], `at ${t} s`);
  }
});

test('what of the train is seen: nothing left of the track, the doorway at the door, an empty track', () => {
  const { LU, S } = open();
  const changes = baked(LU, S);
  const TRACK = [150, 150, 383, 203];
  // The first train column seen is its nose, 4 columns left of its left end.
  const cases = [
    [0, null],
    [2, 281],
    [3, 241],
    [10, 228],
    [24, 222],
    [27, null],
  ];
  for (const [t, left] of cases) {
    const diff = changes(t, null, TRACK);
    const b = bounds(diff);
    assert.equal(b && b[0], left, `leftmost train column at ${t}`);
  }
  // Nothing is ever drawn left of the track's edge (the pillar hides the rest).
  for (let t = 0; t < 30; t += 0.25) {
    const b = bounds(changes(t, null, [150, 150, 221, 203]));
    assert.equal(b, null, `left of the track at ${t}`);
  }
  // Leaving, the letter M stops at the pillar's edge: "#.#" on row 175.
  changes(24, null);
  assert.deepEqual(
    [222, 223, 224].map((x) => at(LU, x, 175)),
    [19, at(LU, 223, 175), 19],
  );
  assert.equal(layerAt(LU, 222, 175), 2);

  // Doors open at second 10: the lit doorway between the panels pushed apart.
  changes(10, null);
  const row = (y) => [...Array(18).keys()].map((d) => at(LU, 259 + d, y));
  // columns 259-276: panel, panel, panel, panel, doorway × 10, panel × 4
  assert.deepEqual(row(180), [16, 16, 16, 16, ...Array(10).fill(13), 16, 16, 16, 16]);
  assert.equal(layerAt(LU, 267, 180), 2, 'the doorway glows');
  // The train is lit where it stands under a globe's cone, and only there.
  assert.deepEqual([at(LU, 250, 190), layerAt(LU, 250, 190)], [15, 2]);
  assert.deepEqual([at(LU, 300, 190), layerAt(LU, 300, 190)], [15, 0]);
  assert.deepEqual([at(LU, 330, 190), layerAt(LU, 330, 190)], [15, 2]);
  // Shut at 21.5: the two panels meet in the middle of the door.
  changes(21.5, null);
  assert.deepEqual(row(180).slice(3, 15), Array(12).fill(16));
});

// The hands' pixels at fixed moments: [zone, local time, hour hand (c0), minute
// hand (c1)]. The centre pixel (300, 52) is colour 15 in every case.
const WALL = Date.UTC(2026, 5, 15, 13, 45, 20);
const ZONES = [
  [
    'UTC',
    '13:45',
    [
      [301, 51],
      [302, 51],
      [302, 50],
    ],
    [
      [299, 52],
      [298, 52],
      [297, 52],
      [296, 52],
    ],
  ],
  // 15:45: the hour hand right and a little down, the minute hand straight left
  [
    'Europe/Copenhagen',
    '15:45',
    [
      [301, 52],
      [302, 53],
      [303, 53],
    ],
    [
      [299, 52],
      [298, 52],
      [297, 52],
      [296, 52],
    ],
  ],
  // 09:45: the minute hand covers the hour hand's first pixel
  [
    'America/New_York',
    '09:45',
    [
      [298, 51],
      [297, 51],
    ],
    [
      [299, 52],
      [298, 52],
      [297, 52],
      [296, 52],
    ],
  ],
  [
    'Asia/Kolkata',
    '19:15',
    [
      [299, 53],
      [299, 54],
      [298, 54],
    ],
    [
      [301, 52],
      [302, 52],
      [303, 52],
      [304, 52],
    ],
  ],
];

test('the clock shows the real local time in the page’s time zone', (t) => {
  const saved = process.env.TZ;
  t.after(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });
  for (const [zone, local, hour, minute] of ZONES) {
    process.env.TZ = zone;
    const { LU, S } = open(WALL);
    const changes = baked(LU, S);
    const face = changes(27, null, [294, 46, 306, 58]);
    const got = face.map(([x, y, c]) => `${x},${y}:${c}`).sort();
    const want = [
      ...hour.map(([x, y]) => `${x},${y}:0`),
      ...minute.map(([x, y]) => `${x},${y}:1`),
      '300,52:15',
    ];
    // a hand pixel drawn over the same colour is no change; none of these are
    assert.deepEqual(got, want.sort(), `${zone} ${local}`);
  }
});

test('the hands move on when the minute changes', () => {
  process.env.TZ = 'UTC';
  try {
    const { page, LU, S } = open(Date.UTC(2026, 0, 1, 12, 0, 30));
    const changes = baked(LU, S);
    const first = changes(27, null, [294, 46, 306, 58]);
    page.setDate(Date.UTC(2026, 0, 1, 12, 15, 0));
    const later = changes(27, null, [294, 46, 306, 58]);
    assert.notDeepEqual(later, first);
    assert.ok(
      later.some(([x, y, c]) => x === 304 && y === 52 && c === 1),
      'minute hand at a quarter past',
    );
  } finally {
    delete process.env.TZ;
  }
});

test('one globe flickers, the others never do', () => {
  const { LU, S } = open();
  const changes = baked(LU, S);
  let dim = 0;
  for (let t = 0; t < 30; t += 1 / 60) {
    const d = changes(t, null, [0, 46, 383, 51]).filter(([, , c]) => c === 18);
    if (d.length === 0) continue;
    dim++;
    assert.deepEqual(bounds(d), [343, 47, 349, 50], `flicker at ${t}`);
    assert.ok(Math.sin(23 * t) + Math.sin(3.1 * t) > 1.6);
  }
  assert.ok(dim > 0, 'it flickers now and then');
});

test('each hiding place opens within its own piece of the platform', () => {
  const { LU, S } = open();
  const changes = baked(LU, S);
  // Where each overlay draws (both of its eight-a-second phases together).
  const cases = [
    ['booth', [13, 166, 32, 199]],
    ['ticket', [53, 172, 64, 202]],
    ['bench', [108, 192, 113, 199]],
    ['bin', [145, 176, 160, 184]],
  ];
  for (const [prop, box] of cases) {
    const both = [...changes(27, prop), ...changes(27 + 1 / 8, prop)];
    // the clock's hands and the flickering globe are not the prop's
    assert.deepEqual(bounds(both.filter(([, y]) => y > 60)), box, prop);
  }
  assert.deepEqual(
    changes(27, 'nothing-here').filter(([, y]) => y > 60),
    [],
    'an unknown prop draws nothing',
  );
});

test('the metro, the museum and the dream keep their darkening whatever the time of day', () => {
  // [place, scenery shift at every period]
  const cases = [
    ['metro', 1],
    ['museum', 2],
    ['dream', 0],
  ];
  for (const period of ['morning', 'midday', 'evening', 'night']) {
    const D = loadPage({ query: `?seed=1&period=${period}` }).LU.debug;
    for (const [id, shift] of cases) {
      D.places.arrive(D.places.scenes[id], D.places.scenes[id].entryX);
      assert.equal(D.picture.shift(), shift, `${id} at ${period}`);
    }
  }
});

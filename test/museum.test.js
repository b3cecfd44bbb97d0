'use strict';
// The museum: its record, its background and lights, the wandering gaze, the
// alarm light, the skylight's stars, the rope and the safe behind the portrait.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, packed } = require('./harness.js');

const W = 384;
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/scenes/museum.js'];

function open() {
  const page = loadPage({ only: SCRIPTS });
  return { page, LU: page.LU, S: page.LU.SCENES.museum };
}
const at = (LU, x, y) => LU.idx[y * W + x];
const layerAt = (LU, x, y) => LU.lay[y * W + x];
const plain = (v) => JSON.parse(JSON.stringify(v));

// Bakes once; each call restores the background and draws show time t with an
// optional prop open, as the director composes a frame.
function baked(LU, S) {
  S.bake('night', false);
  const idx = LU.idx.slice();
  const lay = LU.lay.slice();
  const frame = (t, prop = null) => {
    LU.idx.set(idx);
    LU.lay.set(lay);
    LU.time = t;
    S.draw(t, { period: 'night', december: false, opened: prop, car: { y: 208, door: 0 } });
    if (prop) S.drawOpened(prop);
  };
  frame.idx = idx;
  frame.lay = lay;
  return frame;
}
// The columns of row y in [x0..x1] that hold colour c.
function cols(LU, y, x0, x1, c) {
  const out = [];
  for (let x = x0; x <= x1; x++) if (at(LU, x, y) === c) out.push(x);
  return out;
}

test('the record: reached from the metro, entered at the foot of the stairs', () => {
  const { S } = open();
  // cropTop is pinned with the other places' in crop.test.js
  const { bake, draw, drawOpened, spots, guests, cropTop, ...fields } = S;
  assert.deepEqual(plain(fields), {
    id: 'museum',
    name: 'Museum',
    link: 'iris',
    dir: null,
    from: 'metro',
    departX: 268,
    feet: 208,
    x0: 60,
    x1: 360,
    entryX: 30,
    exitX: 30,
    lift: false,
    shift: 2,
    when: null,
  });
  assert.deepEqual(plain(guests), ['oberst', 'turist', 'bedstemor', 'skeptiker']);
  assert.deepEqual(plain(spots.map((s) => [s.tool, s.x, s.face, s.prop])), [
    ['penlight', 90, 1, 'case'],
    ['pendulum', 172, -1, 'painting'],
    ['wand', 220, 1, 'sarcophagus'],
    ['pen', 296, -1, 'jaw'],
  ]);
  assert.ok(typeof bake === 'function' && typeof draw === 'function' && typeof drawOpened === 'function');
  // guests must find room more than 30 columns from the entry
  assert.ok(S.x1 - S.entryX > 30);
});

test('the background paints every pixel, the same at every period and in December', () => {
  const { LU, S } = open();
  LU.idx.fill(99);
  S.bake('night', true);
  assert.equal(
    LU.idx.findIndex((v) => v > 31),
    -1,
  );
  const a = LU.idx.slice();
  const l = LU.lay.slice();
  S.bake('midday', false);
  assert.deepEqual(LU.idx, a);
  assert.deepEqual(LU.lay, l);
});

test('only the spotlights, the portrait’s wash, the sign and the glowing things escape the darkness', () => {
  const { page, LU, S } = open();
  S.bake('night', false);
  // [x, y, lit?]
  const cases = [
    [72, 150, true], // under the first spotlight
    [304, 205, true], // the wide beam over the skeleton reaches the floor
    [304 + 71, 205, false], // beside it: 140 wide at the floor
    [140 + 44, 120, true], // the portrait in its wash
    [95, 120, false], // the damask between the first two beams
    [38, 126, true], // the station's sign, lit solidly
    [205, 10, true], // the moon
    [72, 50, true], // a spotlight's lens
    [170, 20, false], // the skylight's glass
  ];
  for (const [x, y, lit] of cases) assert.equal(layerAt(LU, x, y) === 2, lit, `lit at ${x},${y}`);
  // Presented with the place's shift: the damask two steps darker, the lit wall not.
  LU.present(S.shift);
  const shown = (x, y) => page.lastImage()[y * W + x];
  assert.equal(at(LU, 95, 120), 15);
  assert.equal(shown(95, 120), packed(LU.PAL[LU.shiftLUT(2)[15]]));
  assert.equal(shown(72, 120), packed(LU.PAL[at(LU, 72, 120)]));
});

test('the portrait’s eyes wander on a 15-second cycle', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  // [show time, pupils' columns on row 104]
  const cases = [
    [0, [178, 185]],
    [2.4, [178, 185]],
    [2.5, [177, 184]],
    [7.4, [177, 184]],
    [7.5, [178, 185]],
    [10, [179, 186]],
    [14.9, [179, 186]],
    [15, [178, 185]],
    [17.5, [177, 184]],
  ];
  for (const [t, pupils] of cases) {
    frame(t);
    assert.deepEqual(cols(LU, 104, 176, 188, 0), pupils, `gaze at ${t}`);
    // two whites of three columns, each with its pupil: four white pixels left
    assert.equal(cols(LU, 104, 176, 188, 5).length, 4, `whites at ${t}`);
  }
  frame(1);
  for (let y = 103; y <= 105; y++) {
    for (let x = 176; x <= 188; x++) {
      const i = y * W + x;
      assert.ok(LU.idx[i] === frame.idx[i] && LU.lay[i] === frame.lay[i], `no overlay at ${x},${y}`);
    }
  }
});

test('the alarm light blinks, and the skylight’s stars go out in turn', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  // [show time, alarm colour, star 0 (162, 8) shown?, star 1 (185, 15) shown?]
  const cases = [
    [0, 14, false, true],
    [0.6, 14, true, true],
    [0.7, 16, true, true],
    [1.4, 14, true, false], // 3·1 + 2 = 5
    [2.5, 16, false, true], // ⌊2t⌋ = 5
  ];
  for (const [t, alarm, s0, s1] of cases) {
    frame(t);
    assert.equal(at(LU, 130, 186), alarm, `alarm at ${t}`);
    assert.equal(layerAt(LU, 130, 186), 2);
    assert.equal(at(LU, 162, 8), s0 ? 19 : frame.idx[8 * W + 162], `gold star at ${t}`);
    assert.equal(at(LU, 185, 15), s1 ? 5 : frame.idx[15 * W + 185], `white star at ${t}`);
  }
});

test('the rope sags five rows between its posts', () => {
  const { LU, S } = open();
  S.bake('night', false);
  // [column, rows of the rope]
  const cases = [
    [158, [191, 192]],
    [210, [191, 192]],
    [184, [196, 197]],
  ];
  for (const [x, rows] of cases) {
    const got = [];
    for (let y = 186; y <= 200; y++) if (at(LU, x, y) === 15) got.push(y);
    assert.deepEqual(got, rows, `rope at column ${x}`);
  }
});

test('behind the portrait: the safe with its pendulum, and the portrait swung aside looking ahead', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  // At the height of its swing (6t = π/2) the bob covers columns 161-165.
  frame(Math.PI / 12, 'painting');
  assert.deepEqual(cols(LU, 117, 150, 170, 18), [161, 162, 163, 164, 165]);
  assert.equal(layerAt(LU, 163, 117), 2, 'the bob glints');
  // Over a few swings it never leaves 153-165.
  let lo = Infinity;
  let hi = -Infinity;
  for (let t = 0; t < 3; t += 1 / 60) {
    frame(t, 'painting');
    const c = cols(LU, 117, 149, 168, 18);
    lo = Math.min(lo, c[0]);
    hi = Math.max(hi, c[c.length - 1]);
  }
  assert.deepEqual([lo, hi], [153, 165]);
  // Whatever the gaze, the swung portrait's pupils are at 204 and 211.
  for (const t of [1, 3, 11]) {
    frame(t, 'painting');
    assert.deepEqual(cols(LU, 104, 176, 230, 0), [204, 211], `pupils at ${t}`);
    assert.equal(at(LU, 150, 95), 15, 'the bare wall where the portrait hung');
  }
});

test('each opened prop draws within its own corner of the gallery', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  const cases = [
    ['case', [96, 150, 133, 164]],
    ['painting', [144, 86, 245, 153]],
    ['sarcophagus', [228, 152, 255, 203]],
    ['jaw', [264, 132, 287, 141]],
  ];
  for (const [prop, box] of cases) {
    let b = null;
    for (const t of [3, 3 + 1 / 8]) {
      frame(t);
      const plainFrame = LU.idx.slice();
      const plainLay = LU.lay.slice();
      frame(t, prop);
      for (let i = 0; i < plainFrame.length; i++) {
        if (LU.idx[i] === plainFrame[i] && LU.lay[i] === plainLay[i]) continue;
        const x = i % W;
        const y = Math.floor(i / W);
        b = b ? [Math.min(b[0], x), Math.min(b[1], y), Math.max(b[2], x), Math.max(b[3], y)] : [x, y, x, y];
      }
    }
    assert.deepEqual(b, box, prop);
  }
  // The overlays sit in the spotlights like the rest: the case's raised lid
  // under the second lamp is lit.
  frame(3, 'case');
  assert.deepEqual([at(LU, 115, 152), layerAt(LU, 115, 152)], [9, 2]);
});

test('the mummy’s band moves a row and its eyes glint eight times a second', () => {
  const { LU, S } = open();
  const frame = baked(LU, S);
  frame(3, 'sarcophagus'); // k = 0
  assert.deepEqual([at(LU, 240, 159), at(LU, 240, 160), at(LU, 236, 162), at(LU, 237, 162)], [5, 4, 5, 0]);
  frame(3 + 1 / 8, 'sarcophagus'); // k = 1
  assert.deepEqual([at(LU, 240, 159), at(LU, 240, 160), at(LU, 236, 162), at(LU, 237, 162)], [4, 5, 0, 5]);
});

test('?scene=museum: the whole chain through the metro, stepped by the real frame loop', () => {
  const page = loadPage({ query: '?scene=museum&seed=5' });
  const LU = page.LU;
  const D = LU.debug;
  const places = [D.where];
  // [place, column where the hypnotist appears there] at every change of place
  const arrivals = [];
  const sketches = []; // sketches made in places so far, at each arrival
  let metroGuests = null;
  let returnedGuests = null;
  let ts = 0;
  for (let f = 0; f < 20000 && !(places.length > 1 && D.where === 'verod'); f++) {
    page.frame((ts += 250)); // a quarter second: the most one frame catches up
    if (D.where !== places[places.length - 1]) {
      places.push(D.where);
      arrivals.push([D.where, Math.round(D.hyp.x)]);
      sketches.push(D.counts.sceneSketches);
      if (places.length === 2) metroGuests = D.guests.slice();
      if (places.length === 4) returnedGuests = D.guests.slice();
    }
  }
  assert.deepEqual(places, ['verod', 'metro', 'museum', 'metro', 'verod']);
  assert.deepEqual(arrivals, [
    ['metro', 192],
    ['museum', 30],
    ['metro', 268],
    ['verod', 192],
  ]);
  assert.ok(
    metroGuests.length > 0 && returnedGuests.every((g) => !metroGuests.includes(g)),
    'new metro guests',
  );
  assert.equal(D.hyp.floor, 1, 'home on the ground floor');
  assert.deepEqual(page.errors, []);
});

test('the stairs up from the station show their steps at the gallery’s darkening', () => {
  const { page, LU, S } = open();
  S.bake('night', false);
  LU.present(S.shift);
  const img = page.lastImage();
  // the colours a viewer sees down the middle of the stairwell, and how often
  // the colour changes from row to row there (a step has a tread and a riser)
  const black = packed(LU.PAL[0]);
  let lit = 0;
  let edges = 0;
  for (let y = 146; y < 208; y++) {
    if (img[y * W + 28] !== black) lit++;
    if (img[y * W + 28] !== img[(y - 1) * W + 28]) edges++;
  }
  assert.ok(lit > 40, `${lit} of 62 rows of the stairwell show more than black`);
  assert.ok(edges >= 14, `${edges} changes down the stairs: about two a step`);
});

test('the jaw is searched from the top of the ladder, the hand at the jaw, and the hypnotist comes down', () => {
  const { show, steps } = require('./director-util.js');
  const { LU, D } = show({ query: '?seed=7&period=night' });
  const S = LU.SCENES.museum;
  D.places.arrive(S, S.entryX);
  for (const g of D.guests) Object.assign(g, { state: 'lie', sleep: 1e9 }); // a short sketch
  const jaw = S.spots.find((sp) => sp.prop === 'jaw');
  D.places.pickSpots('museum', () => jaw);
  const hands = [];
  steps(LU, D.scripts.sceneSketch(S), () => {
    // the hand while rummaging (held up high with the pen afterwards)
    if (D.fx.opened === 'jaw' && D.hyp.f.startsWith('search'))
      hands.push([D.picture.handOf(D.hyp)[1], D.hyp.y]);
  });
  assert.ok(hands.length > 30, `${hands.length} steps of rummaging`);
  // the jaw and its teeth fill rows 130–141
  for (const [hy, feet] of hands) {
    assert.equal(feet, 151, 'standing on the ladder');
    assert.ok(hy >= 128 && hy <= 143, `the hand at row ${hy}`);
  }
  assert.deepEqual([D.hyp.x, D.hyp.y], [296, 208]);
  // the ladder's top carries the hypnotist's feet
  S.bake('night', false);
  for (let x = 290; x <= 302; x++) assert.notEqual(at(LU, x, 151), 15, `ladder top at ${x}`);
});

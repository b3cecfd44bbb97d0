'use strict';
// Presentation, window fitting and the fixed-step frame loop.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, packed } = require('./harness.js');

const engine = (opts = {}) => loadPage(Object.assign({ upTo: 'js/engine.js' }, opts));

test('present darkens each layer by its own rule', () => {
  const page = engine();
  const { LU } = page;
  LU.idx.fill(5);
  LU.lay[0] = 0;
  LU.lay[1] = 1;
  LU.lay[2] = 2;
  const cases = [
    // [shift, layer 0, layer 1, layer 2]
    [0, '#f2efe6', '#f2efe6', '#f2efe6'],
    [1, '#b4b3c4', '#f2efe6', '#f2efe6'],
    [2, '#7c7a94', '#b4b3c4', '#f2efe6'],
  ];
  for (const [shift, ...want] of cases) {
    LU.present(shift);
    const img = page.lastImage();
    assert.deepEqual(Array.from(img.slice(0, 3)), want.map(packed), `shift ${shift}`);
  }
});

test('with shift 0 every layer shows the plain palette', () => {
  const page = engine();
  const { LU } = page;
  for (let i = 0; i < 96; i++) {
    LU.idx[i] = i % 32;
    LU.lay[i] = Math.floor(i / 32);
  }
  LU.present(0);
  const img = page.lastImage();
  for (let i = 0; i < 96; i++) assert.equal(img[i], packed(LU.PAL[i % 32]), `pixel ${i}`);
});

test('tables are rebuilt only when the shift changes', () => {
  const { LU } = engine();
  const builds = () => LU.tableBuilds;
  LU.present(2);
  const after = builds();
  LU.present(2);
  assert.equal(builds(), after, 'same shift rebuilds nothing');
  LU.present(1);
  assert.equal(builds(), after + 1, 'a new shift rebuilds once');
  assert.equal(after, 1, 'the first presentation builds');
});

test('zoom shows a 192 × 120 region as 2 × 2 blocks', () => {
  const page = engine();
  const { LU } = page;
  for (let y = 0; y < 240; y++) for (let x = 0; x < 384; x++) LU.idx[y * 384 + x] = (x + 3 * y) % 32;
  LU.zoom = { x: 192, y: 120 };
  LU.present(0);
  const img = page.lastImage();
  for (const [x, y] of [
    [0, 0],
    [1, 1],
    [383, 239],
    [100, 51],
    [17, 200],
  ]) {
    const src = 192 + (x >> 1) + 3 * (120 + (y >> 1));
    assert.equal(img[y * 384 + x], packed(LU.PAL[src % 32]), `output (${x}, ${y})`);
  }
  LU.zoom = null;
  LU.present(0);
  assert.equal(page.lastImage()[5], packed(LU.PAL[5]));
});

test('resize picks the largest whole scale for 384 × 216 device pixels, centred across on whole device pixels, and loses the rows the place may lose', () => {
  const cases = [
    // [css width, css height, ratio, rows lost at the top of 24, css canvas width, height, left, top]
    [1920, 1080, 1, 12, 1920, 1200, 0, -60],
    [1920, 1080, 1, 0, 1920, 1200, 0, 0], // the hotel: its roof sign stays, its foundation goes
    [1920, 1080, 1, 24, 1920, 1200, 0, -120],
    [1920, 1080, 1, 19, 1920, 1200, 0, -95],
    [3840, 2160, 1, 0, 3840, 2400, 0, 0],
    [3840, 2160, 1, 24, 3840, 2400, 0, -240],
    [1536, 864, 1.25, 12, 1536, 960, 0, -48],
    [1536, 864, 1.25, 24, 1536, 960, 0, -96],
    [1920, 1140, 1, 0, 1920, 1200, 0, 0], // 60 device rows lost: in the same proportion
    [1920, 1140, 1, 24, 1920, 1200, 0, -60],
    [1920, 1140, 1, 12, 1920, 1200, 0, -30],
    [1920, 1200, 1, 0, 1920, 1200, 0, 0], // the picture fits: no crop has anything to lose
    [1920, 1200, 1, 24, 1920, 1200, 0, 0],
    [1280, 1024, 1, 0, 1152, 720, 64, 152], // taller: centred with a border
    [1280, 1024, 1, 24, 1152, 720, 64, 152],
    [300, 200, 1, 12, 384, 240, -42, -20], // never below 1×
    [800, 600, 2, 12, 768, 480, 16, 60],
    [1000, 700, 0, 12, 768, 480, 116, 110], // no ratio given counts as 1
    [1281, 721, 1, 12, 1152, 720, 64, 0], // an odd pixel left over goes right and down
    [1920, 1080, 1, -5, 1920, 1200, 0, 0], // out of range: held to 0 to 24
    [1920, 1080, 1, 99, 1920, 1200, 0, -120],
    [1920, 1080, 1, NaN, 1920, 1200, 0, -60], // not a number: centred
  ];
  for (const [w, h, dpr, crop, cw, ch, left, top] of cases) {
    const page = engine({ viewport: { w, h, dpr } });
    page.LU.cropTop = crop;
    page.LU.resize();
    assert.deepEqual(
      [page.canvas.style.width, page.canvas.style.height, page.canvas.style.left, page.canvas.style.top],
      [cw + 'px', ch + 'px', left + 'px', top + 'px'],
      `${w}×${h}@${dpr}, ${crop} rows off the top`,
    );
    assert.deepEqual([page.canvas.width, page.canvas.height], [384, 240]);
    assert.equal(page.canvas.style.position, 'absolute', 'placed by the page, not the grid');
  }
});

test('a new crop moves the canvas at the next presentation, without a resize', () => {
  const page = engine({ viewport: { w: 1920, h: 1080, dpr: 1 } });
  const { LU } = page;
  LU.resize();
  assert.equal(page.canvas.style.top, '-60px', 'centred before the director says anything');
  LU.cropTop = 0;
  LU.present(0);
  assert.equal(page.canvas.style.top, '0px');
  LU.cropTop = 7.5; // a crop between two places' during a transition
  LU.present(0);
  assert.equal(page.canvas.style.top, Math.floor((-120 * 7.5) / 24) + 'px');
});

// A page with a counting director, started at time 1000 ms.
function running(opts) {
  const page = engine(opts);
  const { LU } = page;
  const seen = { updates: 0, draws: 0, dts: new Set(), times: [] };
  LU.update = (dt) => {
    seen.updates++;
    seen.dts.add(dt);
    seen.times.push(LU.time);
  };
  LU.draw = () => seen.draws++;
  page.setPerf(1000);
  LU.start();
  return { page, LU, seen };
}

test('the loop steps 1/60 s, catches up at most a quarter second, draws once per frame', () => {
  const { page, LU, seen } = running();
  page.frame(1000);
  assert.deepEqual([seen.updates, seen.draws], [0, 1], 'the first tick only draws');
  page.frame(1000 + 50);
  assert.equal(seen.updates, 3);
  // the show clock moves on before each update: the first one already sees 1/60
  assert.deepEqual(
    seen.times.map((t) => Math.round(t * 60 * 1e6) / 1e6),
    [1, 2, 3],
  );
  page.frame(1000 + 50 + 10 * 60 * 1000); // hidden for ten minutes
  assert.equal(seen.updates, 3 + 15);
  assert.equal(seen.draws, 3);
  assert.deepEqual([...seen.dts], [1 / 60]);
  assert.ok(Math.abs(LU.time - 18 / 60) < 1e-9);
  assert.equal(page.pendingFrames(), 1, 'always asks for the next frame');
});

test('the speed factor scales show time; bad values give 1', () => {
  const cases = [
    // [query, updates after one long stall]
    ['?speed=2', 30],
    ['?speed=0', 15],
    ['?speed=', 15],
    ['?speed=abc', 15],
    ['?speed=Infinity', 15],
    ['?speed=-3', 0],
    ['?speed=1e308', 1500], // capped, so a tick can never step for minutes
  ];
  for (const [query, want] of cases) {
    const { page, seen } = running({ query });
    page.frame(1000);
    page.frame(5000);
    assert.equal(seen.updates, want, query);
    assert.equal(seen.draws, 2, query);
  }
});

test('errors are caught, logged once, and the loop carries on', () => {
  const { page, LU, seen } = running();
  let n = 0;
  LU.update = () => {
    throw new Error('boom ' + ++n);
  };
  page.frame(1000);
  page.frame(1100);
  page.frame(1200);
  assert.equal(page.errors.length, 1);
  assert.equal(LU.lastError.message, 'boom 2');
  assert.equal(n, 2, 'the steps left in a failed tick are dropped');
  assert.equal(seen.draws, 1, 'a tick whose update failed draws nothing');
  assert.equal(page.pendingFrames(), 1);

  delete LU.update; // a missing director is just another error
  page.frame(1300);
  assert.equal(LU.lastError.name, 'TypeError');
  assert.equal(page.errors.length, 1);
  assert.equal(page.pendingFrames(), 1);
});

test('hostTick runs only when animation frames have stalled for 250 ms', () => {
  const { page, LU, seen } = running();
  page.frame(1000);
  page.setPerf(1200);
  LU.hostTick();
  assert.equal(seen.draws, 1, 'frames are fresh');
  page.setPerf(1251);
  LU.hostTick();
  assert.equal(seen.draws, 2);
  assert.equal(seen.updates, 15, '251 ms counted once, capped at 0.25 s');
  page.frame(1300); // the next frame measures from the host tick
  assert.equal(seen.updates, 17);
});

test('while hidden the clock keeps running and nothing is drawn', () => {
  const { page, LU, seen } = running();
  page.frame(1000);
  page.setHidden(true);
  assert.equal(page.pendingIntervals(), 1);
  // Timers slowed to one a second by the browser still keep the show on time.
  for (let t = 2000; t <= 11000; t += 1000) page.intervals(t);
  assert.equal(seen.updates, 600, 'ten seconds of steps');
  assert.equal(seen.draws, 1, 'nothing drawn while hidden');
  page.intervals(11000 + 60 * 1000); // a timer held back for a minute
  assert.equal(seen.updates, 600 + 5 * 60, 'at most five seconds at once');
  page.setHidden(false);
  assert.equal(page.pendingIntervals(), 0);
  page.frame(71000 + 50);
  assert.deepEqual([seen.updates, seen.draws], [903, 2], 'visible again: counted from the last hidden step');
});

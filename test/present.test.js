'use strict';
// Presentation hands the canvas only the rectangles that changed. Whatever it
// leaves out must already be on the canvas: after every frame the canvas
// (which applies each put's rectangle, as a browser does) must equal a
// whole-frame upload of the same framebuffer.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, packed } = require('./harness.js');

const N = 384 * 240;

function firstDifference(a, b) {
  for (let i = 0; i < N; i++) if (a[i] !== b[i]) return i;
  return -1;
}

function assertShown(page, what) {
  const at = firstDifference(page.canvas.screen, page.lastImage());
  assert.equal(
    at,
    -1,
    `${what}: canvas differs from a whole upload at (${at % 384}, ${Math.floor(at / 384)})`,
  );
}

test('a seeded December run with zoom and period changes shows exactly the whole frames', () => {
  // An evening in December just before night falls, with keys forcing the
  // other periods on the way.
  const start = new Date('2026-12-20T21:58:00').getTime();
  const page = loadPage({ query: '?seed=4711', date: start });
  const { LU } = page;
  const frameMs = 1000 / 30;
  const keys = { 1500: '1', 3000: '2', 4500: '4' };
  let zoomed = 0;
  let partial = 0;
  const pixels = [];
  const frames = 6000;
  for (let i = 1; i <= frames; i++) {
    page.setDate(start + i * frameMs);
    if (keys[i]) page.fire('keydown', { key: keys[i] });
    page.frame(i * frameMs);
    if (LU.zoom) zoomed++;
    const p = LU.presented;
    assert.ok(p.rects <= 8, `frame ${i}: ${p.rects} rectangles`);
    if (p.pixels < N / 4) partial++;
    pixels.push(p.pixels);
    assertShown(page, `frame ${i}${LU.zoom ? ' (zoomed)' : ''}`);
  }
  assert.deepEqual(page.errors, []);
  assert.ok(LU.debug.stage.december, 'the Christmas dressing is up');
  assert.ok(zoomed > 100, `${zoomed} zoomed frames`);
  // The point of it all: most frames hand over a small part of the picture.
  assert.ok(partial > frames * 0.8, `${partial} of ${frames} frames were partial`);
  const median = pixels.sort((a, b) => a - b)[frames >> 1];
  assert.ok(median < N / 20, `${median} pixels in the median frame`);
});

test('the first frame and a restored context get the whole picture', () => {
  const page = loadPage({ upTo: 'js/engine.js' });
  const { LU } = page;
  LU.idx.fill(3);
  LU.present(0);
  assert.deepEqual(page.canvas.puts.rect, [0, 0, 384, 240], 'first frame');
  assertShown(page, 'first frame');

  LU.idx[384 * 10 + 20] = 4;
  LU.present(0);
  assert.deepEqual(page.canvas.puts.rect, [20, 10, 1, 2], 'one changed pixel: its row pair');

  page.canvas.blank();
  page.canvas.fire('contextrestored');
  LU.present(0);
  assert.deepEqual(page.canvas.puts.rect, [0, 0, 384, 240], 'after the context came back');
  assertShown(page, 'restored context');

  // A whole frame notes what it converted: four pixels changed for one, then
  // back as the frame before it had them.
  LU.idx.fill(9, 384 * 20 + 40, 384 * 20 + 44);
  page.canvas.fire('contextrestored');
  LU.present(0);
  LU.idx.fill(3, 384 * 20 + 40, 384 * 20 + 44);
  LU.present(0);
  const at = firstDifference(page.canvas.screen, freshPicture(LU, 0));
  assert.equal(
    at,
    -1,
    `pixels back as before a whole frame: differs at (${at % 384}, ${Math.floor(at / 384)})`,
  );
});

test('an unchanged frame puts nothing; scattered changes stay within eight rectangles', () => {
  const page = loadPage({ upTo: 'js/engine.js' });
  const { LU } = page;
  for (let i = 0; i < N; i++) LU.idx[i] = i % 29;
  LU.present(1);
  const count = page.canvas.puts.count;
  LU.present(1);
  assert.equal(page.canvas.puts.count, count, 'an identical frame puts nothing');

  // A change every 12 rows: 20 separate row pairs, merged to 8 with little
  // waste, and the picture still complete.
  for (let y = 0; y < 240; y += 12) LU.idx[y * 384 + ((y * 7) % 384)] = 31;
  LU.present(1);
  assert.equal(LU.presented.rects, 8);
  assert.equal(page.canvas.puts.count, count + 8);
  assertShown(page, 'scattered changes');

  // A new shift changes every pixel: one rectangle over everything.
  LU.present(2);
  assert.equal(LU.presented.rects, 1);
  assert.equal(LU.presented.pixels, N);
  assertShown(page, 'new shift');
});

// The rectangles a frame hands over once its segments are merged down to
// eight: greedily, the pair whose joint box wastes the least area first (ties
// to the first pair in order), the last rectangle taking the merged one's
// place. Written plainly here, scanning every pair for every merge.
function mergedPlainly(list) {
  const rs = list.map((r) => r.slice());
  const area = (r) => (r[2] - r[0]) * (r[3] - r[1]);
  while (rs.length > 8) {
    let best = Infinity;
    let bi = 0;
    let bj = 1;
    for (let i = 0; i < rs.length; i++) {
      for (let j = i + 1; j < rs.length; j++) {
        const [a, b] = [rs[i], rs[j]];
        const box =
          (Math.max(a[2], b[2]) - Math.min(a[0], b[0])) * (Math.max(a[3], b[3]) - Math.min(a[1], b[1]));
        if (box - area(a) - area(b) < best) [best, bi, bj] = [box - area(a) - area(b), i, j];
      }
    }
    const [a, b] = [rs[bi], rs[bj]];
    rs[bi] = [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
    rs[bj] = rs[rs.length - 1];
    rs.pop();
  }
  return rs;
}

test('many separate changes are merged to the same eight rectangles as a plain greedy merge would', () => {
  let seed = 12345;
  const random = (n) => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) % n;
  // [what, the first column of the change in every fourth row pair, its width]
  // prettier-ignore
  const patterns = [
    ['all in one column (every waste ties)', () => 100,                  () => 1],
    ['two columns',                          (k) => (k % 2 ? 20 : 300),   () => 1],
    ['a diagonal',                           (k) => (k * 6) % 300,        (k) => 1 + k],
  ];
  for (let p = 0; p < 60; p++) {
    const wide = p % 2 ? 120 : 1; // single pixels, or runs of up to 120
    patterns.push([`random ${p}`, () => random(384 - wide), () => 1 + random(wide)]);
  }
  for (const [what, column, width] of patterns) {
    const page = loadPage({ upTo: 'js/engine.js' });
    const { LU } = page;
    LU.present(0);
    // One run of changed pixels in each chosen row pair, every other pair
    // left out, so that each is a segment and a rectangle of its own.
    const segments = [];
    const count = what.startsWith('random') ? 9 + random(52) : 60;
    for (let k = 0; k < count; k++) {
      const [x, w, y] = [column(k), width(k), 4 * k];
      LU.idx.fill(7, y * 384 + x, y * 384 + x + w);
      segments.push([x, y, x + w, y + 2]);
    }
    const ctx = page.canvas.getContext('2d');
    const put = ctx.putImageData;
    const got = [];
    ctx.putImageData = (img, x, y, dx, dy, dw, dh) => {
      got.push([dx, dy, dx + dw, dy + dh]);
      put(img, x, y, dx, dy, dw, dh);
    };
    LU.present(0);
    const sorted = (rs) => rs.map(String).sort();
    assert.deepEqual(sorted(got), sorted(mergedPlainly(segments)), what);
    assertShown(page, what);
  }
});

// What a fresh page shows for the same framebuffer: its first frame converts
// every pixel, with no memory of earlier frames.
function freshPicture(LU, shift) {
  const ref = loadPage({ upTo: 'js/engine.js' });
  ref.LU.idx.set(LU.idx);
  ref.LU.lay.set(LU.lay);
  ref.LU.zoom = LU.zoom;
  ref.LU.present(shift);
  return ref.lastImage();
}

test('what the canvas holds is the framebuffer converted afresh, across zoom and shift changes', () => {
  const page = loadPage({ upTo: 'js/engine.js' });
  const { LU } = page;
  for (let i = 0; i < N; i++) LU.idx[i] = i % 384 >> 4;
  // [what happens, zoom, shift, pixels changed before presenting]
  // prettier-ignore
  const steps = [
    ['first frame',                 null,              0, 0],
    ['zoomed in',                   { x: 40, y: 30 },  0, 0],
    ['zoom ends, nothing changed',  null,              0, 0],
    ['a few pixels change',         null,              0, 5],
    ['the shift changes',           null,              2, 0],
    ['back to shift 0',             null,              0, 3],
    ['zoomed at another place',     { x: 100, y: 60 }, 0, 7],
    ['zoom ends with a change',     null,              0, 2],
  ];
  for (const [what, zoom, shift, changes] of steps) {
    for (let k = 0; k < changes; k++) LU.idx[(k * 7919 + shift * 31) % N] = 20 + k;
    LU.zoom = zoom;
    LU.present(shift);
    const at = firstDifference(page.canvas.screen, freshPicture(LU, shift));
    assert.equal(at, -1, `${what}: differs at (${at % 384}, ${Math.floor(at / 384)})`);
  }
});

test('a frame changed all over never hands over more than the whole picture', () => {
  // The dream repaints its spiral sky every frame: merged rectangles overlap.
  const page = loadPage({ query: '?seed=3&period=night' });
  const { LU } = page;
  LU.debug.places.arrive(LU.SCENES.dream, LU.SCENES.dream.entryX);
  for (let i = 0; i < 30; i++) {
    LU.time += 1 / 60;
    LU.draw();
    LU.present(2);
    assert.ok(LU.presented.pixels <= N, `frame ${i}: ${LU.presented.pixels} pixels handed over`);
  }
  assertShown(page, 'the dream');
});

// The messages the host's tests read too: the page's hello, good and bad
// frames.
const FIXTURE = require('./fixtures/frames.json');
const HELLO_MAGIC = 0x564c4648;

// A host that paints the frames itself, as the Linux saver does: it answers
// the hello as WebKit hands back its answers (a promise), keeps its own copy
// of the picture from the page's messages (the layout the host reads) and
// remembers each message's header. Once it has painted a frame the page
// sends the rest through luFrames, unanswered; a host that refuses a frame
// there withdraws its handlers (posting throws). version: the format it
// answers with.
function fakeHost(version = 3) {
  const host = {
    picture: new Uint32Array(N),
    messages: 0,
    hellos: [],
    last: null,
    gone: false,
    refuse: false,
    palette: null,
  };
  host.luFrame = {
    postMessage(text) {
      if (host.gone) throw new Error('InvalidStateError');
      if (text.slice(0, 8) === '564c4648') {
        host.hellos.push(text);
        return Promise.resolve(version);
      }
      if (host.refuse) return Promise.reject(new Error('the host paints no frames'));
      // A broken message is kept here; the host would refuse it.
      try {
        take(text);
      } catch (e) {
        host.broken = host.broken || e;
        return Promise.reject(e);
      }
      return Promise.resolve(true);
    },
  };
  host.luFrames = {
    postMessage(text) {
      if (host.gone || host.refuse) throw new Error('InvalidStateError');
      host.streamed = (host.streamed || 0) + 1;
      take(text);
    },
  };
  function take(text) {
    assert.equal(typeof text, 'string');
    let at = 0;
    const number = () => {
      const v = text.slice(at, (at += 8));
      assert.match(v, /^[0-9a-f]{8}$/i);
      return parseInt(v, 16) | 0;
    };
    assert.equal(number(), 0x564c4633, 'magic');
    const [w, h, left, top, scale, n, colours] = [
      number(),
      number(),
      number(),
      number(),
      number(),
      number(),
      number(),
    ];
    assert.ok(w >= 1 && w <= 4096 && h >= 1 && h <= 4096, 'size');
    assert.ok(scale >= 1 && scale <= 64, 'scale');
    assert.ok(Math.abs(left) <= 1 << 20 && Math.abs(top) <= 1 << 20, 'placement');
    assert.ok(n >= 0 && n <= 64 && colours >= 0 && colours <= 63, 'counts');
    const rects = [];
    for (let k = 0; k < n; k++) {
      const r = [number(), number(), number(), number()];
      assert.ok(r[0] >= 0 && r[1] >= 0 && r[2] >= 1 && r[3] >= 1, 'rectangle');
      assert.ok(r[2] <= w - r[0] && r[3] <= h - r[1], 'rectangle inside');
      rects.push(r);
    }
    if (colours) {
      host.palette = [];
      for (let c = 0; c < colours; c++) host.palette.push(text.slice(at, (at += 6)));
      assert.match(host.palette[colours - 1], /^[0-9a-f]{6}$/i, 'palette');
    }
    // Each rectangle's characters: '@' + index for a pixel, ' ' + k (1 to
    // 31) for k pixels kept, covering exactly the rectangle.
    const writes = [];
    for (const [x, y, rw, rh] of rects) {
      for (let i = 0; i < rw * rh; ) {
        assert.ok(at < text.length, 'pixels');
        const c = text.charCodeAt(at++);
        if (c >= 64 && c <= 126) writes.push(((y + Math.floor(i / rw)) * w + x + (i++ % rw)) * 64 + c - 64);
        else {
          assert.ok(c > 32 && c < 64, 'a pixel or a skip');
          assert.ok(c - 32 <= rw * rh - i, 'a skip within its rectangle');
          i += c - 32;
        }
      }
    }
    if (!host.check) {
      assert.ok(host.palette, 'a palette before the first pixel');
      for (const v of writes) host.picture[v >> 6] = packed('#' + host.palette[v & 63]);
      assert.equal(at, text.length, 'the message is exactly what it describes');
      if (colours) assert.equal(writes.length, w * h, 'a whole upload skips nothing');
      host.written = (host.written || 0) + (colours ? 0 : writes.length);
      for (const [, , rw, rh] of rects) host.area = (host.area || 0) + (colours ? 0 : rw * rh);
    }
    host.messages++;
    host.last = { left, top, scale, rects, colours };
  }
  host.take = take;
  return host;
}

// WebKit's answers arrive as promises: let them settle.
const settle = () => new Promise((resolve) => setImmediate(resolve));

test("the page's hello is the shared one, and the host's model reads the shared frames as the host does", async () => {
  const host = fakeHost();
  const page = loadPage({ query: '?seed=9', globals: { TextDecoder, webkit: { messageHandlers: host } } });
  await settle();
  assert.deepEqual(host.hellos, [FIXTURE.hellos[0].text]);
  assert.equal(parseInt(FIXTURE.hellos[0].text.slice(0, 8), 16), HELLO_MAGIC);
  assert.deepEqual(page.errors, []);
  // The model of the host that the tests below trust checks what the host
  // checks.
  const model = fakeHost();
  model.check = true;
  for (const f of FIXTURE.frames) {
    let ok = true;
    try {
      model.take(f.text);
    } catch (e) {
      ok = false;
    }
    assert.equal(ok, f.ok, f.what);
  }
});

test('the canvas stays until the host has answered the hello and painted a frame', async () => {
  // Another version's host: the page never leaves its canvas.
  const other = fakeHost(2);
  const old = loadPage({ query: '?seed=9', globals: { TextDecoder, webkit: { messageHandlers: other } } });
  for (let i = 1; i <= 10; i++) {
    old.frame(i * 16);
    await settle();
  }
  assert.equal(other.hellos.length, 1);
  assert.equal(other.messages, 0, 'no frames to a host of another version');
  assert.notEqual(old.canvas.style.visibility, 'hidden');
  assertShown(old, 'on the canvas');

  // A host that refuses the first frame: the canvas never went.
  const refusing = fakeHost();
  refusing.refuse = true;
  const page = loadPage({
    query: '?seed=9',
    globals: { TextDecoder, webkit: { messageHandlers: refusing } },
  });
  await settle();
  page.frame(16);
  assert.notEqual(page.canvas.style.visibility, 'hidden', 'not before the host painted');
  await settle();
  for (let i = 2; i <= 10; i++) page.frame(i * 16);
  assert.notEqual(page.canvas.style.visibility, 'hidden');
  assertShown(page, 'on the canvas');
  assert.deepEqual(page.errors, []);
});

test('a host that paints the frames gets exactly the whole frames, placed where the canvas would be', async () => {
  const start = new Date('2026-12-20T21:58:00').getTime();
  const host = fakeHost();
  const page = loadPage({
    query: '?seed=4711',
    date: start,
    globals: { TextDecoder, webkit: { messageHandlers: host } },
  });
  const { LU } = page;
  await settle();
  const frameMs = 1000 / 30;
  let zoomed = 0;
  for (let i = 1; i <= 3000; i++) {
    if (i === 2) {
      await settle();
      assert.equal(page.canvas.style.visibility, 'hidden', 'hidden once a frame was painted');
    }
    page.setDate(start + i * frameMs);
    if (i === 1500) page.fire('keydown', { key: '2' });
    page.frame(i * frameMs);
    if (LU.zoom) zoomed++;
    assert.equal(host.broken, undefined);
    const at = firstDifference(host.picture, page.canvas.picture);
    assert.equal(at, -1, `frame ${i}: the host's picture differs at (${at % 384}, ${Math.floor(at / 384)})`);
    if (i === 1) assert.deepEqual(host.last.rects, [[0, 0, 384, 240]], 'the first frame is whole');
    if (i === 2) assert.equal(host.last.colours, 0, 'the palette goes with whole frames only');
  }
  assert.ok(zoomed > 10, `${zoomed} zoomed frames`);
  assert.equal(page.canvas.puts.count || 0, 0, 'nothing put on the canvas');
  assert.ok(host.streamed > 1000, 'frames after the first painted one go unanswered');
  // Pixels the host has already are skipped: of the rectangles' area, the
  // frames send only what changed (whole uploads aside).
  assert.ok(host.written * 3 < host.area, `${host.written} of ${host.area} pixels sent`);
  assert.deepEqual(page.errors, []);
  // 1920 x 1080: scale 5, the 1200 rows placed as the hotel crops them
  // (its roof sign at the window's top).
  assert.deepEqual([host.last.left, host.last.top, host.last.scale], [0, 0, 5]);
  // A place that crops otherwise moves the host's picture too, in a frame
  // of its own when nothing else changed.
  const sent = host.messages;
  LU.cropTop = 24;
  LU.present(LU.debug.picture.shift());
  assert.equal(host.messages, sent + 1, 'a frame went with the new place');
  assert.deepEqual([host.last.left, host.last.top, host.last.scale], [0, -120, 5]);

  // A new window size: the next message is the whole picture at its new place.
  page.window.innerWidth = 1280;
  page.window.innerHeight = 720;
  page.fire('resize');
  page.frame(3001 * frameMs);
  assert.deepEqual([host.last.left, host.last.top, host.last.scale], [64, 0, 3]);
  assert.deepEqual(host.last.rects, [[0, 0, 384, 240]]);
});

test('a host that withdraws its handler hands the picture back to the canvas, whole', async () => {
  const host = fakeHost();
  const page = loadPage({ query: '?seed=9', globals: { TextDecoder, webkit: { messageHandlers: host } } });
  await settle();
  for (let i = 1; i <= 30; i++) page.frame(i * 16);
  await settle();
  assert.equal(page.canvas.style.visibility, 'hidden');
  assert.ok(host.messages > 0);
  host.gone = true;
  page.frame(31 * 16);
  page.frame(32 * 16);
  assert.equal(page.canvas.style.visibility, '', 'the canvas shows again');
  assert.deepEqual(page.canvas.puts.rect.slice(), [0, 0, 384, 240], 'the whole picture');
  for (let i = 33; i <= 60; i++) page.frame(i * 16);
  assertShown(page, 'on the canvas again');
  assert.deepEqual(page.errors, []);
  // The host may also refuse a frame; offered again, after the window
  // changed, the page says hello again and the host paints once more.
  const refused = fakeHost();
  const told = loadPage({
    query: '?seed=9',
    globals: { TextDecoder, webkit: { messageHandlers: refused } },
  });
  await settle();
  told.frame(16);
  await settle();
  refused.refuse = true;
  for (let i = 2; i <= 30; i++) {
    told.frame(i * 16);
    await settle();
  }
  assert.equal(told.canvas.style.visibility, '');
  assertShown(told, 'refused: on the canvas, whole');
  refused.refuse = false;
  const before = refused.messages;
  told.fire('resize');
  await settle();
  assert.equal(refused.hellos.length, 2, 'a second hello');
  told.frame(31 * 16);
  await settle();
  assert.equal(refused.messages, before + 1);
  assert.deepEqual(refused.last.rects, [[0, 0, 384, 240]], 'the whole picture first');
  assert.equal(told.canvas.style.visibility, 'hidden');
  assert.deepEqual(told.errors, []);
});

test('a handler offered only after the page started is taken up at the next resize', async () => {
  const globals = { TextDecoder };
  const page = loadPage({ query: '?seed=9', globals });
  for (let i = 1; i <= 5; i++) page.frame(i * 16);
  const host = fakeHost();
  page.window.webkit = { messageHandlers: host };
  page.fire('resize');
  await settle();
  assert.equal(host.hellos.length, 1);
  page.frame(6 * 16);
  await settle();
  assert.deepEqual(host.last.rects, [[0, 0, 384, 240]]);
  assert.equal(page.canvas.style.visibility, 'hidden');
  assert.deepEqual(page.errors, []);
});

test("while the host paints, a timer at the show's step asks for frames, and animation frames again with the canvas", async () => {
  const host = fakeHost();
  const page = loadPage({ query: '?seed=9', globals: { TextDecoder, webkit: { messageHandlers: host } } });
  const STEP_MS = 1000 / 60;
  const asked = () => [page.pendingFrames(), page.pendingTimeouts()];
  const near = ([frames, delays], want, what) => {
    assert.equal(frames, 0, `${what}: no animation frame asked for`);
    assert.equal(delays.length, 1, `${what}: one timer`);
    assert.ok(Math.abs(delays[0] - want) < 1e-6, `${what}: ${delays[0]} ms, not ${want}`);
  };
  await settle();
  page.frame(16);
  assert.deepEqual(asked(), [1, []], 'before the host painted: animation frames');
  await settle();
  page.frame(32);
  near(asked(), STEP_MS, 'painted');
  let due = 32 + STEP_MS;
  // [how late the timer runs (ms), the next timer's delay]
  // prettier-ignore
  const cadence = [
    [0,   STEP_MS],
    [5,   STEP_MS - 5],   // late: the next comes sooner, the cadence kept
    [0,   STEP_MS],
    [10,  STEP_MS],       // but never within half a step: a new cadence
    [100, STEP_MS],       // a stall: a new cadence from now
  ];
  for (const [late, delay] of cadence) {
    page.frame(due + late);
    near(asked(), delay, `${late} ms late`);
    due = due + late + delay;
  }
  const shown = page.LU.time;
  page.frame(due);
  assert.ok(page.LU.time > shown, 'the timer moves the show on');

  // Hidden, the timer stops asking; shown again, one timer, however often
  // the page is told.
  page.setHidden(true);
  page.frame((due += STEP_MS));
  assert.deepEqual(asked(), [0, []], 'hidden: nothing asked for');
  page.setHidden(false);
  page.setHidden(false);
  near(asked(), STEP_MS, 'shown again');

  // The canvas takes over: animation frames again.
  host.gone = true;
  page.frame((due += STEP_MS));
  assert.equal(page.canvas.style.visibility, '');
  assert.deepEqual(asked(), [1, []], 'on the canvas: animation frames');
  assert.deepEqual(page.errors, []);
});

'use strict';
// Presentation hands the canvas only the rectangles that changed. Whatever it
// leaves out must already be on the canvas: after every frame the canvas
// (which applies each put's rectangle, as a browser does) must equal a
// whole-frame upload of the same framebuffer.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./harness.js');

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
  assert.ok(LU.debug.december, 'the Christmas dressing is up');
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
  LU.debug.arrive(LU.SCENES.dream, LU.SCENES.dream.entryX);
  for (let i = 0; i < 30; i++) {
    LU.time += 1 / 60;
    LU.draw();
    LU.present(2);
    assert.ok(LU.presented.pixels <= N, `frame ${i}: ${LU.presented.pixels} pixels handed over`);
  }
  assertShown(page, 'the dream');
});

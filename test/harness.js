'use strict';
// Loads the page's real scripts, in the document's order, into a node:vm
// context with stand-ins for the browser: canvas, window, location, clock and
// animation frames. Tests reach everything through the returned `LU`.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const WEB = path.join(__dirname, '..', 'web');

// The load order as the document names it, read from index.html itself so the
// harness can never drift from the page.
function scriptOrder() {
  const html = fs.readFileSync(path.join(WEB, 'index.html'), 'utf8');
  return [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
}

function fakeCanvas() {
  const puts = [];
  const listeners = {};
  // What the canvas shows: every put copies its (dirty) rectangle here, as a
  // real canvas does, so a test can compare it with a whole-frame upload.
  let screen = null;
  const ctx = {
    createImageData(w, h) {
      ctx.made = { width: w, height: h, data: new Uint8ClampedArray(w * h * 4) };
      return ctx.made;
    },
    // Keeps only the latest picture, counting the rest, so a long run holds
    // no growing list (and a benchmark measures no allocation of ours).
    putImageData(img, x, y, dx = 0, dy = 0, dw = img.width, dh = img.height) {
      puts.count = (puts.count || 0) + 1;
      puts[0] = img;
      puts.x = x;
      puts.y = y;
      // The last put's rectangle, in place: a benchmark counts no allocation of ours.
      puts.rect = puts.rect || [0, 0, 0, 0];
      puts.rect[0] = dx;
      puts.rect[1] = dy;
      puts.rect[2] = dw;
      puts.rect[3] = dh;
      if (!screen) screen = new Uint32Array(img.width * img.height);
      if (!puts.src || puts.src.buffer !== img.data.buffer) puts.src = new Uint32Array(img.data.buffer);
      for (let r = dy; r < dy + dh; r++)
        for (let i = r * img.width + dx, end = i + dw; i < end; i++) screen[i] = puts.src[i];
    },
  };
  return {
    id: 'c',
    width: 300,
    height: 150,
    style: {},
    puts,
    getContext(kind) {
      return kind === '2d' ? ctx : null;
    },
    addEventListener(type, fn) {
      (listeners[type] = listeners[type] || []).push(fn);
    },
    fire(type) {
      for (const fn of listeners[type] || []) fn({ type });
    },
    get screen() {
      return screen;
    },
    // The page's whole converted picture (the image it puts from).
    get picture() {
      return ctx.made && new Uint32Array(ctx.made.data.buffer);
    },
    // A lost and restored context comes back blank.
    blank() {
      if (screen) screen.fill(0);
    },
  };
}

// options:
//   upTo     last script to load (e.g. 'js/config.js'); default all present
//   only     explicit list of scripts instead of the document's order
//   query    the address's query string, e.g. '?name=ole'
//   config   the injected LU_CONFIG object (omitted: none)
//   viewport { w, h, dpr }
//   date     fixed wall-clock time (ms since epoch or a Date string) for `new Date()`
//   perfNow  starting value of performance.now() in ms
//   skipMissing  skip scripts not written yet (default true)
//   globals  extra members of the page's global object (test fixtures)
function loadPage(opts = {}) {
  const canvas = fakeCanvas();
  const errors = [];
  const logs = [];
  const frames = [];
  const listeners = {};
  const timers = new Map();
  const timeouts = new Map();
  let timerId = 0;
  const vp = Object.assign({ w: 1920, h: 1080, dpr: 1 }, opts.viewport);
  let perf = opts.perfNow || 0;
  let wall = opts.date === undefined ? Date.UTC(2026, 5, 15, 10, 0, 0) : new Date(opts.date).getTime();

  const sandbox = {
    console: {
      error: (...a) => errors.push(a),
      warn: (...a) => logs.push(a),
      log: (...a) => logs.push(a),
      info: (...a) => logs.push(a),
    },
    innerWidth: vp.w,
    innerHeight: vp.h,
    devicePixelRatio: vp.dpr,
    location: { search: opts.query || '', href: 'http://127.0.0.1/index.html' + (opts.query || '') },
    performance: { now: () => perf },
    requestAnimationFrame(cb) {
      frames.push(cb);
      return frames.length;
    },
    addEventListener(type, fn) {
      (listeners[type] = listeners[type] || []).push(fn);
    },
    removeEventListener() {},
    // Timeouts run with the animation frames: page.frame(ts) runs those due
    // by ts too.
    setTimeout(fn, ms) {
      timeouts.set(++timerId, { fn, at: perf + Math.max(0, Number(ms) || 0), ms });
      return timerId;
    },
    clearTimeout(id) {
      timeouts.delete(id);
    },
    // Interval timers run only when a test calls page.intervals().
    setInterval(fn) {
      timers.set(++timerId, fn);
      return timerId;
    },
    clearInterval(id) {
      timers.delete(id);
    },
    document: {
      documentElement: { style: {} },
      getElementById: (id) => (id === 'c' ? canvas : null),
      addEventListener(type, fn) {
        (listeners['doc:' + type] = listeners['doc:' + type] || []).push(fn);
      },
      hidden: false,
    },
    URLSearchParams,
  };
  if (opts.config !== undefined) sandbox.LU_CONFIG = opts.config;
  // An ordinary global object for the page: a classic vm context reaches its
  // globals (LU, Math) through interceptors, which makes page code many times
  // slower than in a browser. Where Node lacks that option, fall back to one.
  const plain = vm.constants && vm.constants.DONT_CONTEXTIFY;
  const global = plain ? vm.createContext(plain) : vm.createContext({});
  Object.assign(global, sandbox, { window: global, self: global }, opts.globals);
  // A Date whose "now" is the harness's wall clock, so December and the lounge
  // clock can be tested at fixed moments.
  global.__wall = () => wall;
  vm.runInContext(
    'Date = class extends Date { constructor(...a) { if (a.length === 0) super(__wall()); else super(...a); } static now() { return __wall(); } };',
    global,
  );
  const ctx = global;
  const run = (code, filename) => vm.runInContext(code, global, { filename });

  const order = opts.only || scriptOrder();
  const loaded = [];
  for (const src of order) {
    const file = path.join(WEB, src);
    if (!fs.existsSync(file)) {
      if (opts.skipMissing === false) throw new Error('missing script ' + src);
      continue;
    }
    run(fs.readFileSync(file, 'utf8'), src);
    loaded.push(src);
    if (opts.upTo && src === opts.upTo) break;
  }

  const page = {
    ctx,
    canvas,
    errors,
    logs,
    listeners,
    loaded,
    get LU() {
      return global.LU;
    },
    get window() {
      return global;
    },
    run: (code) => run(code, 'eval'),
    setPerf(ms) {
      perf = ms;
    },
    setDate(d) {
      wall = new Date(d).getTime();
    },
    pendingFrames: () => frames.length,
    // The delays of the timeouts waiting, oldest first.
    pendingTimeouts: () => [...timeouts.values()].map((t) => t.ms),
    // Runs the queued animation-frame callbacks with timestamp `ts` (and moves
    // performance.now() there), as the browser would on the next frame, and
    // the timeouts due by then.
    frame(ts) {
      perf = ts;
      const due = frames.splice(0, frames.length);
      for (const cb of due) cb(ts);
      for (const [id, t] of [...timeouts]) {
        if (t.at > ts || !timeouts.has(id)) continue;
        timeouts.delete(id);
        t.fn();
      }
    },
    pendingIntervals: () => timers.size,
    // Runs every interval timer once with performance.now() at `ts`.
    intervals(ts) {
      perf = ts;
      for (const fn of [...timers.values()]) fn();
    },
    // Hides or shows the document, as a covered window or a background tab.
    setHidden(hidden) {
      sandbox.document.hidden = hidden;
      for (const fn of listeners['doc:visibilitychange'] || []) fn({});
    },
    fire(type, ev = {}) {
      for (const fn of listeners[type] || []) fn(ev);
    },
    // The last picture put on the canvas as 32-bit RGBA words.
    lastImage() {
      const img = canvas.puts[0];
      return img && new Uint32Array(img.data.buffer);
    },
  };
  return page;
}

// Packs "#rrggbb" the way the canvas stores a pixel (R, G, B, A bytes in
// memory) on this little-endian machine.
function packed(hex) {
  const n = parseInt(hex.slice(1), 16);
  return ((255 << 24) | ((n & 0xff) << 16) | (n & 0xff00) | (n >> 16)) >>> 0;
}

// The columns a lying guest's drawn figure and its rising "Z" take, read
// from the sprite itself: the soak and the sleeper tests both measure with it.
function lyingSpan(LU, g) {
  const s = g.c[g.f];
  const left = Math.floor(g.x + 0.5) + (g.f === 'lieR' ? -2 : -30);
  let lo = Infinity;
  let hi = -Infinity;
  for (let c = 0; c < s.w; c++)
    for (let r = 0; r < s.h; r++)
      if (s.data[r * s.w + c] !== LU.CLEAR) {
        lo = Math.min(lo, left + c);
        hi = Math.max(hi, left + c);
      }
  const hx = g.x + 26 * g.dir; // the Z, 5 wide, drifts 2 either side of this
  return [Math.min(lo, Math.trunc(hx - 2)), Math.max(hi, Math.trunc(hx + 2) + 4)];
}

module.exports = { loadPage, scriptOrder, packed, WEB, lyingSpan };

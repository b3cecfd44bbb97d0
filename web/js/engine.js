'use strict';
// The framebuffer every picture is drawn into, its presentation on the canvas,
// the fixed-step frame loop, the drawing primitives and the two bitmap fonts.
// The framebuffer holds palette indices and a layer per pixel; colours appear
// only in present(), where the time of day darkens each layer by its own rule.
(function () {
  const W = 384;
  const H = 240;
  const N = W * H;
  const CLEAR = 255;
  const STEP = 1 / 60;
  const MAX_ELAPSED = 0.25; // seconds of show time one tick may catch up
  const MAX_SPEED = 100; // a larger factor would step for longer than a frame lasts
  const HOST_TICK_AGE_MS = 250;
  const ROWS_FITTED = 216; // the scale is chosen for 216 of the 240 rows

  const idx = new Uint8Array(N);
  const lay = new Uint8Array(N);

  LU.W = W;
  LU.H = H;
  LU.idx = idx;
  LU.lay = lay;
  LU.CLEAR = CLEAR;
  LU.zoom = null;
  LU.time = 0;

  // ---- options of the loop ------------------------------------------------

  function query() {
    try {
      return new URLSearchParams((globalThis.location && globalThis.location.search) || '');
    } catch (e) {
      return new URLSearchParams('');
    }
  }

  // Absent, empty, zero or not a number gives 1; a negative factor is kept (the
  // show then stands still while frames are still drawn).
  function speedOf(v) {
    const n = v === null || v.trim() === '' ? NaN : Number(v);
    if (!Number.isFinite(n) || n === 0) return 1;
    return Math.max(-MAX_SPEED, Math.min(MAX_SPEED, n));
  }
  LU.speed = speedOf(query().get('speed'));

  // ---- presentation -------------------------------------------------------

  const doc = globalThis.document;
  const canvas = doc && doc.getElementById ? doc.getElementById('c') : null;
  let ctx = null;
  let img;
  if (canvas) {
    canvas.width = W;
    canvas.height = H;
    ctx = canvas.getContext('2d');
  }
  img = ctx ? ctx.createImageData(W, H) : { width: W, height: H, data: new Uint8ClampedArray(N * 4) };
  const out = new Uint32Array(img.data.buffer);

  // Packed colours in the canvas's byte order (R, G, B, A in memory).
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  const PACKED = LU.PAL.map((hex) => {
    const n = parseInt(hex.slice(1), 16);
    const r = n >> 16;
    const g = (n >> 8) & 255;
    const b = n & 255;
    return little
      ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0
      : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
  });

  // One table of 4 × 32 entries: layer l, index i at (l << 5) | i. Layer 3 is
  // never drawn but mirrors layer 2, so a stray value still shows a colour.
  const table = new Uint32Array(128);
  let tableShift = -1;
  LU.tableBuilds = 0; // how often the tables were rebuilt (watched by tests)

  function buildTables(shift) {
    const luts = [LU.shiftLUT(shift), LU.shiftLUT(Math.max(0, shift - 1)), LU.shiftLUT(0)];
    for (let l = 0; l < 4; l++) {
      const lut = luts[Math.min(l, 2)];
      for (let i = 0; i < 32; i++) table[(l << 5) | i] = PACKED[lut[i]];
    }
    tableShift = shift;
    LU.tableBuilds++;
  }

  function presentPlain() {
    for (let i = 0; i < N; i++) out[i] = table[((lay[i] & 3) << 5) | (idx[i] & 31)];
  }

  // Each source pixel of the 192 × 120 region becomes a 2 × 2 block: the even
  // output row is looked up, the odd one is a copy of it.
  function presentZoomed(zx, zy) {
    for (let y = 0; y < H; y += 2) {
      let s = (zy + (y >> 1)) * W + zx;
      let o = y * W;
      const end = o + W;
      while (o < end) {
        const c = table[((lay[s] & 3) << 5) | (idx[s] & 31)];
        out[o++] = c;
        out[o++] = c;
        s++;
      }
      out.copyWithin(end, y * W, end);
    }
  }

  LU.present = function (shift) {
    if (shift !== tableShift) buildTables(shift);
    const z = LU.zoom;
    if (z) presentZoomed(z.x | 0, z.y | 0);
    else presentPlain();
    if (ctx) ctx.putImageData(img, 0, 0);
  };

  LU.resize = function () {
    if (!canvas) return;
    const r = globalThis.devicePixelRatio > 0 ? globalThis.devicePixelRatio : 1;
    const vw = (globalThis.innerWidth || W) * r;
    const vh = (globalThis.innerHeight || H) * r;
    const s = Math.max(1, Math.floor(Math.min(vw / W, vh / ROWS_FITTED)));
    canvas.style.width = (W * s) / r + 'px';
    canvas.style.height = (H * s) / r + 'px';
  };
  if (globalThis.addEventListener) globalThis.addEventListener('resize', () => LU.resize());

  // ---- frame loop ---------------------------------------------------------

  const now = () => (globalThis.performance ? globalThis.performance.now() : Date.now());
  let acc = 0;
  let prev = 0;
  let first = true;
  let lastFrame = 0;
  let started = false;
  let logged = false;

  function tick(t) {
    if (first) {
      prev = t;
      first = false;
    }
    let dt = (t - prev) / 1000;
    if (dt > MAX_ELAPSED) dt = MAX_ELAPSED;
    if (!(dt > 0)) dt = 0; // a clock that steps back counts as no time
    acc += dt * LU.speed;
    prev = t;
    try {
      // The tolerance keeps 0.25 s at exactly 15 steps despite rounding.
      while (acc >= STEP - 1e-9) {
        LU.time += STEP;
        LU.update(STEP);
        acc -= STEP;
      }
      LU.draw();
    } catch (e) {
      acc = 0;
      if (!logged) {
        logged = true;
        try {
          console.error(e);
        } catch (e2) {
          /* a console that fails must not stop the loop */
        }
      }
      LU.lastError = e;
    }
  }

  function onFrame(t) {
    lastFrame = now();
    try {
      tick(t);
    } finally {
      globalThis.requestAnimationFrame(onFrame);
    }
  }

  LU.start = function () {
    LU.resize();
    started = true;
    lastFrame = now();
    globalThis.requestAnimationFrame(onFrame);
  };

  LU.hostTick = function () {
    const t = now();
    if (started && t - lastFrame > HOST_TICK_AGE_MS) tick(t);
  };

  // ---- drawing primitives -------------------------------------------------

  const round = (v) => Math.floor(v + 0.5); // halves upwards

  LU.px = function (x, y, c, l = 0) {
    x = Math.trunc(x);
    y = Math.trunc(y);
    if (x >= 0 && x < W && y >= 0 && y < H) {
      const i = y * W + x;
      idx[i] = c;
      lay[i] = l;
    }
  };

  LU.rect = function (x, y, w, h, c, l = 0) {
    x = round(x);
    y = round(y);
    const x0 = Math.max(0, x);
    const x1 = Math.min(W, x + Math.trunc(w));
    const y0 = Math.max(0, y);
    const y1 = Math.min(H, y + Math.trunc(h));
    if (x1 <= x0) return;
    for (let r = y0; r < y1; r++) {
      idx.fill(c, r * W + x0, r * W + x1);
      lay.fill(l, r * W + x0, r * W + x1);
    }
  };

  // Patterns are anchored to the framebuffer, so neighbouring areas interlock.
  LU.dither = function (x, y, w, h, c, l = 0, pattern = 'checker') {
    const checker = pattern === 'checker';
    const x0 = Math.max(0, x);
    const x1 = Math.min(W, x + w);
    const y0 = Math.max(0, y);
    const y1 = Math.min(H, y + h);
    for (let v = y0; v < y1; v++) {
      for (let u = x0; u < x1; u++) {
        if (checker ? ((u + v) & 1) === 0 : (u & 1) === 0 && (v & 1) === 0) {
          idx[v * W + u] = c;
          lay[v * W + u] = l;
        }
      }
    }
  };

  // Moves scenery to the never-darkened layer: solid inside, checkered along a
  // border band `edge` wide (measured on the unclipped rectangle).
  LU.light = function (x, y, w, h, edge = 2) {
    const x0 = Math.max(0, x);
    const x1 = Math.min(W, x + w);
    const y0 = Math.max(0, y);
    const y1 = Math.min(H, y + h);
    for (let v = y0; v < y1; v++) {
      const dv = Math.min(v - y, y + h - 1 - v);
      for (let u = x0; u < x1; u++) {
        const i = v * W + u;
        if (lay[i] !== 0) continue;
        const d = Math.min(dv, u - x, x + w - 1 - u);
        if (d >= edge || ((u + v) & 1) === 0) lay[i] = 2;
      }
    }
  };

  LU.lightTrap = function (cx, y, topW, botW, h) {
    for (let r = 0; r < h; r++) {
      const wr = round(topW + ((botW - topW) * r) / h);
      LU.light(cx - Math.floor(wr / 2), y + r, wr, 1, 0);
    }
  };

  LU.bake = function (def, recolor) {
    const slots = Object.assign({}, def.slots, recolor);
    const set = {};
    for (const name of Object.keys(def.frames)) {
      const rows = def.frames[name];
      const data = new Uint8Array(def.w * def.h).fill(CLEAR);
      for (let r = 0; r < Math.min(rows.length, def.h); r++) {
        const row = rows[r];
        for (let c = 0; c < Math.min(row.length, def.w); c++) {
          const ch = row[c];
          if (ch === '.') continue;
          const v = slots[ch];
          data[r * def.w + c] = v === undefined || v === null ? 0 : v;
        }
      }
      set[name] = { w: def.w, h: def.h, data };
    }
    return set;
  };

  // Draws sprite s standing on row y (its bottom row on y − 1) with its left
  // edge at x. The shear leans the rows: the top row by the whole shear, the
  // bottom row not at all.
  LU.blit = function (s, x, y, flip = false, l = 1, shear = 0, top = 0) {
    x = round(x);
    y = round(y);
    const w = s.w;
    const h = s.h;
    const data = s.data;
    const y0 = y - h;
    for (let r = Math.max(0, top, -y0); r < h; r++) {
      const v = y0 + r;
      if (v >= H) break;
      const off = shear && h > 1 ? round((shear * (h - 1 - r)) / (h - 1)) : 0;
      const left = x + off;
      const c0 = Math.max(0, -left);
      const c1 = Math.min(w, W - left);
      const src = r * w;
      const dst = v * W + left;
      for (let c = c0; c < c1; c++) {
        const p = data[flip ? src + w - 1 - c : src + c];
        if (p !== CLEAR) {
          idx[dst + c] = p;
          lay[dst + c] = l;
        }
      }
    }
  };

  LU.rot90 = function (s, dir) {
    const w = s.w;
    const h = s.h;
    const data = new Uint8Array(w * h);
    for (let r = 0; r < h; r++) {
      for (let c = 0; c < w; c++) {
        const p = s.data[r * w + c];
        if (dir > 0) data[c * h + (h - 1 - r)] = p;
        else data[(w - 1 - c) * h + r] = p;
      }
    }
    return { w: h, h: w, data };
  };

  // ---- bitmap fonts -------------------------------------------------------
  // Each glyph is written as its pixel rows ('#' set) and turned into row
  // numbers at load: the leftmost column is the most significant bit.

  // prettier-ignore
  const BIG = {
    A: '.###. #...# #...# ##### #...# #...# #...#',
    B: '####. #...# #...# ####. #...# #...# ####.',
    C: '.###. #...# #.... #.... #.... #...# .###.',
    D: '####. #...# #...# #...# #...# #...# ####.',
    E: '##### #.... #.... ####. #.... #.... #####',
    F: '##### #.... #.... ####. #.... #.... #....',
    G: '.###. #...# #.... #.### #...# #...# .####',
    H: '#...# #...# #...# ##### #...# #...# #...#',
    I: '.###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.',
    J: '..### ...#. ...#. ...#. ...#. #..#. .##..',
    K: '#...# #..#. #.#.. ##... #.#.. #..#. #...#',
    L: '#.... #.... #.... #.... #.... #.... #####',
    M: '#...# ##.## #.#.# #.#.# #...# #...# #...#',
    N: '#...# #...# ##..# #.#.# #..## #...# #...#',
    O: '.###. #...# #...# #...# #...# #...# .###.',
    P: '####. #...# #...# ####. #.... #.... #....',
    Q: '.###. #...# #...# #...# #.#.# #..#. .##.#',
    R: '####. #...# #...# ####. #.#.. #..#. #...#',
    S: '.#### #.... #.... .###. ....# ....# ####.',
    T: '##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..',
    U: '#...# #...# #...# #...# #...# #...# .###.',
    V: '#...# #...# #...# #...# #...# .#.#. ..#..',
    W: '#...# #...# #...# #.#.# #.#.# #.#.# .#.#.',
    X: '#...# #...# .#.#. ..#.. .#.#. #...# #...#',
    Y: '#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..',
    Z: '##### ....# ...#. ..#.. .#... #.... #####',
    'Æ': '.#### #.#.. #.#.. ##### #.#.. #.#.. #.###',
    'Ø': '.###. #..## #.#.# #.#.# #.#.# ##..# .###.',
    'Å': '..#.. .#.#. .###. #...# ##### #...# #...#',
    0: '.###. #...# #..## #.#.# ##..# #...# .###.',
    1: '..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.',
    2: '.###. #...# ....# ...#. ..#.. .#... #####',
    3: '####. ....# ....# .###. ....# ....# ####.',
    4: '...#. ..##. .#.#. #..#. ##### ...#. ...#.',
    5: '##### #.... ####. ....# ....# #...# .###.',
    6: '.###. #.... #.... ####. #...# #...# .###.',
    7: '##### ....# ...#. ..#.. .#... .#... .#...',
    8: '.###. #...# #...# .###. #...# #...# .###.',
    9: '.###. #...# #...# .#### ....# ....# .###.',
    '!': '..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..',
    '?': '.###. #...# ....# ...#. ..#.. ..... ..#..',
    '.': '..... ..... ..... ..... ..... .##.. .##..',
    ':': '..... .##.. .##.. ..... .##.. .##.. .....',
    ' ': '..... ..... ..... ..... ..... ..... .....',
  };

  // prettier-ignore
  const SMALL = {
    A: '.#. #.# ### #.# #.#',  B: '##. #.# ##. #.# ##.',  C: '.## #.. #.. #.. .##',
    D: '##. #.# #.# #.# ##.',  E: '### #.. ##. #.. ###',  F: '### #.. ##. #.. #..',
    G: '.## #.. #.# #.# .##',  H: '#.# #.# ### #.# #.#',  I: '### .#. .#. .#. ###',
    J: '..# ..# ..# #.# .#.',  K: '#.# #.# ##. #.# #.#',  L: '#.. #.. #.. #.. ###',
    M: '#.# ### ### #.# #.#',  N: '##. #.# #.# #.# #.#',  O: '.#. #.# #.# #.# .#.',
    P: '##. #.# ##. #.. #..',  Q: '.#. #.# #.# ##. .##',  R: '##. #.# ##. #.# #.#',
    S: '.## #.. .#. ..# ##.',  T: '### .#. .#. .#. .#.',  U: '#.# #.# #.# #.# ###',
    V: '#.# #.# #.# #.# .#.',  W: '#.# #.# ### ### #.#',  X: '#.# #.# .#. #.# #.#',
    Y: '#.# #.# .#. .#. .#.',  Z: '### ..# .#. #.. ###',
    // Ø is the round O crossed corner to corner, Å a short A under its ring: at
    // 1× a box with a stub read as P, and a closed box under a dot as å.
    'Æ': '.## ##. ### ##. ###',  'Ø': '.## #.# ### #.# ##.',  'Å': '.#. ... .#. ### #.#',
    0: '### #.# #.# #.# ###',  1: '.#. ##. .#. .#. ###',  2: '##. ..# .#. #.. ###',
    3: '##. ..# .#. ..# ##.',  4: '#.# #.# ### ..# ..#',  5: '### #.. ##. ..# ##.',
    6: '.## #.. ### #.# ###',  7: '### ..# .#. .#. .#.',  8: '### #.# ### #.# ###',
    9: '### #.# ### ..# ##.',
    '-': '... ... ### ... ...',  '!': '.#. .#. .#. ... .#.',  '.': '... ... ... ... .#.',
    ' ': '... ... ... ... ...',
  };

  function glyphs(table) {
    const font = {};
    for (const ch of Object.keys(table)) {
      font[ch] = table[ch].split(' ').map((row) => parseInt(row.replace(/#/g, '1').replace(/\./g, '0'), 2));
    }
    return font;
  }
  LU.FONT = glyphs(BIG);
  LU.FONT_SMALL = glyphs(SMALL);

  // Upper-casing allocates a new string, so it is skipped for text that holds
  // no letter that could be lower case (the common case: every label and
  // bubble of the show is written in capitals).
  function upper(s) {
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if ((c >= 97 && c <= 122) || c === 0xb5 || c >= 0xdf) return s.toUpperCase();
    }
    return s;
  }

  LU.text = function (s, x, y, c, l = 2, small = false) {
    const font = small ? LU.FONT_SMALL : LU.FONT;
    const bits = small ? 3 : 5;
    const adv = bits + 1;
    const u = upper(String(s));
    for (let i = 0; i < u.length; i++) {
      const g = font[u[i]];
      if (!g) continue; // missing glyphs take their cell but draw nothing
      const gx = x + i * adv;
      for (let r = 0; r < g.length; r++) {
        const row = g[r];
        if (!row) continue;
        for (let b = 0; b < bits; b++) {
          if (row & (1 << (bits - 1 - b))) LU.px(gx + b, y + r, c, l);
        }
      }
    }
  };

  LU.textW = function (s, small = false) {
    return String(s).length * (small ? 4 : 6) - 1;
  };

  // A white box with a black, corner-less border and a tail whose lowest pixel
  // is on row bottom − 1, centred on column cx.
  LU.bubble = function (s, cx, bottom) {
    const w = LU.textW(s) + 6;
    const x = round(cx - w / 2);
    const y = bottom - 13;
    LU.rect(x + 1, y, w - 2, 1, 0, 2);
    LU.rect(x + 1, y + 10, w - 2, 1, 0, 2);
    LU.rect(x, y + 1, 1, 9, 0, 2);
    LU.rect(x + w - 1, y + 1, 1, 9, 0, 2);
    LU.rect(x + 1, y + 1, w - 2, 9, 5, 2);
    LU.px(cx - 1, bottom - 2, 0, 2);
    LU.px(cx, bottom - 2, 5, 2);
    LU.px(cx + 1, bottom - 2, 0, 2);
    LU.px(cx, bottom - 1, 0, 2);
    LU.text(s, x + 3, y + 2, 0, 2);
  };
})();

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
  const FRAME_MS = 1000 * STEP; // a frame's time while a host paints
  const MAX_ELAPSED = 0.25; // seconds of show time one tick may catch up
  const MAX_SPEED = 100; // a larger factor would step for longer than a frame lasts
  const HOST_TICK_AGE_MS = 250;
  const HIDDEN_TICK_MS = 250; // the clock's step while nothing is shown
  const HIDDEN_MAX_ELAPSED = 5; // seconds one hidden tick may catch up
  const ROWS_FITTED = 216; // the scale is chosen for 216 of the 240 rows
  const ROWS_LOST = H - ROWS_FITTED; // the most rows a window can lose

  const idx = new Uint8Array(N);
  const lay = new Uint8Array(N);

  LU.W = W;
  LU.H = H;
  LU.idx = idx;
  LU.lay = lay;
  LU.CLEAR = CLEAR;
  LU.zoom = null;
  LU.time = 0;
  // Of the rows a window shorter than the picture loses (up to ROWS_LOST, on a
  // 16:9 screen), how many go at the top; the rest go at the bottom, and a
  // window that loses fewer loses them in the same proportion. The director
  // sets it for the place on screen before each presentation; centred until then.
  LU.ROWS_LOST = ROWS_LOST;
  LU.cropTop = ROWS_LOST / 2;

  // Rounds to the nearest whole number, halves upwards (Math.round's rule,
  // written out so every script shares one): positions and sizes in pixels.
  LU.round = (v) => Math.floor(v + 0.5);
  // Whether a record (a table, an injected option) has k of its own, not
  // through its prototype.
  LU.has = (o, k) => o != null && Object.prototype.hasOwnProperty.call(o, k);

  // ---- options of the loop ------------------------------------------------

  // The address's query parameters; none where there is no address (a page
  // without a location, or one the runtime will not parse).
  LU.query = function () {
    try {
      return new URLSearchParams((globalThis.location && globalThis.location.search) || '');
    } catch (e) {
      return new URLSearchParams('');
    }
  };

  // Absent, empty, zero or not a number gives 1; a negative factor is kept (the
  // show then stands still while frames are still drawn).
  function speedOf(v) {
    const n = v === null || v.trim() === '' ? NaN : Number(v);
    if (!Number.isFinite(n) || n === 0) return 1;
    return Math.max(-MAX_SPEED, Math.min(MAX_SPEED, n));
  }
  LU.speed = speedOf(LU.query().get('speed'));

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
  LU.image = img; // the whole picture as last presented (for tools and tests)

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
  // The same entries as palette indices, and each pixel's palette index
  // beside its colour (written together, so they always agree: the palette's
  // colours are all different). A host that paints the frames gets these.
  const tableIndex = new Uint8Array(128);
  const pix = new Uint8Array(N);
  let tableShift = -1;
  LU.tableBuilds = 0; // how often the tables were rebuilt (watched by tests)

  function buildTables(shift) {
    const luts = [LU.shiftLUT(shift), LU.shiftLUT(Math.max(0, shift - 1)), LU.shiftLUT(0)];
    for (let l = 0; l < 4; l++) {
      const lut = luts[Math.min(l, 2)];
      for (let i = 0; i < 32; i++) {
        table[(l << 5) | i] = PACKED[lut[i]];
        tableIndex[(l << 5) | i] = lut[i];
      }
    }
    tableShift = shift;
    LU.tableBuilds++;
  }

  // Only what changed goes to the canvas. Every pixel is still converted each
  // frame, but written only where it differs from the picture the canvas
  // already holds, and the changed area is handed over as a few rectangles:
  // web views pay for the area they repaint and for every rectangle, and
  // WebKitGTK repaints the whole bounding box when given more than ten. A
  // hotel frame changes a few hundred pixels, so this is most of the cost of
  // a frame. The first frame, and every frame after the canvas may have lost
  // its contents, is uploaded whole.
  //
  // Changes are noted per row pair (the zoom's block height) and per block of
  // 16 columns; runs of changed blocks become segments, a segment joins a
  // rectangle of the row pair above that it overlaps, and finally the two
  // rectangles whose joint box wastes the least area are merged until at most
  // MAX_RECTS remain. Two figures on one floor stay two small rectangles.
  const MAX_RECTS = 8;
  const MAX_WORK = 64; // rectangles held before merging; more join the last one
  const BLOCK_SHIFT = 4;
  const BLOCKS = W >> BLOCK_SHIFT;
  const BANDS = H >> 1;
  const GAP_BLOCKS = 1; // a gap of one unchanged block is cheaper than a new segment
  const bandMask = new Int32Array(BANDS); // bit k: block k of the row pair changed
  const framed = new Int32Array(BANDS); // bandMask as the frame being sent had it
  const blockMin = new Int16Array(BANDS * BLOCKS); // valid where the bit is set
  const blockMax = new Int16Array(BANDS * BLOCKS);
  const rx0 = new Int16Array(MAX_WORK);
  const rx1 = new Int16Array(MAX_WORK);
  const ry0 = new Int16Array(MAX_WORK);
  const ry1 = new Int16Array(MAX_WORK);
  let rects = 0;
  let uploadAll = true;
  // What the last presentation handed over (watched by tests and tools).
  LU.presented = { rects: 0, pixels: 0 };

  // Each frame's changes go to a host that paints the frames, once it has
  // answered the hello; the canvas takes over again when it can no longer.
  const place = { left: 0, top: 0, scale: 1 }; // the canvas's, in device pixels
  const changes = { pix, framed, rx0, rx1, ry0, ry1, blockShift: BLOCK_SHIFT };
  const bridge = makeFramesBridge(canvas, changes, place, () => (uploadAll = true));
  LU.presentOnCanvas = bridge.backToCanvas;

  if (canvas && canvas.addEventListener) {
    // A restored context starts blank; a lost one may come back that way.
    canvas.addEventListener('contextlost', () => (uploadAll = true));
    canvas.addEventListener('contextrestored', () => (uploadAll = true));
  }

  // Notes a changed pixel at column x of row pair b.
  function mark(b, x) {
    const bit = 1 << (x >> BLOCK_SHIFT);
    const j = b * BLOCKS + (x >> BLOCK_SHIFT);
    if (!(bandMask[b] & bit)) {
      bandMask[b] |= bit;
      blockMin[j] = x;
      blockMax[j] = x;
    } else if (x < blockMin[j]) blockMin[j] = x;
    else if (x > blockMax[j]) blockMax[j] = x;
  }

  // The indices and layers the canvas picture was last converted from, read
  // four pixels at a time: most of a frame is what it was, and comparing two
  // words is far cheaper than converting and comparing four colours. Invalid
  // after a zoomed frame or a change of tables, when every pixel is converted.
  const idx32 = new Uint32Array(idx.buffer);
  const lay32 = new Uint32Array(lay.buffer);
  const seenIdx32 = new Uint32Array(N >> 2);
  const seenLay32 = new Uint32Array(N >> 2);
  let seenValid = false;

  // Converts four pixels of one row; the block bookkeeping is done once for
  // the first and last that changed, not per pixel.
  function convert4(o) {
    let lo = -1;
    let hi = -1;
    for (let k = 0; k < 4; k++) {
      const t = ((lay[o + k] & 3) << 5) | (idx[o + k] & 31);
      const c = table[t];
      if (out[o + k] !== c) {
        out[o + k] = c;
        pix[o + k] = tableIndex[t];
        if (lo < 0) lo = k;
        hi = k;
      }
    }
    if (lo < 0) return;
    const y = (o / W) | 0;
    const x = o - y * W;
    mark(y >> 1, x + lo);
    if (hi !== lo) mark(y >> 1, x + hi);
  }

  function presentPlain() {
    const all = !seenValid;
    for (let w = 0, n = N >> 2; w < n; w++) {
      const i = idx32[w];
      const l = lay32[w];
      if (all || i !== seenIdx32[w] || l !== seenLay32[w]) {
        seenIdx32[w] = i;
        seenLay32[w] = l;
        convert4(w << 2);
      }
    }
    seenValid = true;
  }

  // A frame that goes whole (the first, and after the canvas may have lost
  // its contents) needs no comparison and no block marks, which its upload
  // drops: one plain pass, which JavaScriptCore ran in about 60 % of the
  // comparing one's time while the page's code is still cold (the first
  // frame waits for it). The picture and the state it leaves are the same.
  function presentWhole() {
    for (let i = 0; i < N; i++) {
      const t = ((lay[i] & 3) << 5) | (idx[i] & 31);
      out[i] = table[t];
      pix[i] = tableIndex[t];
    }
    seenIdx32.set(idx32);
    seenLay32.set(lay32);
    seenValid = true;
  }

  // Each source pixel of the 192 × 120 region becomes a 2 × 2 block.
  function presentZoomed(zx, zy) {
    for (let y = 0; y < H; y += 2) {
      const b = y >> 1;
      let s = (zy + b) * W + zx;
      for (let x = 0, o = y * W; x < W; x += 2, s++, o += 2) {
        const t = ((lay[s] & 3) << 5) | (idx[s] & 31);
        const c = table[t];
        if (out[o] !== c || out[o + 1] !== c || out[o + W] !== c || out[o + W + 1] !== c) {
          out[o] = out[o + 1] = out[o + W] = out[o + W + 1] = c;
          pix[o] = pix[o + 1] = pix[o + W] = pix[o + W + 1] = tableIndex[t];
          mark(b, x);
          mark(b, x + 1);
        }
      }
    }
  }

  function addRect(x0, x1, y) {
    // Joins a rectangle of the row pair above that it overlaps.
    for (let k = rects - 1; k >= 0 && ry1[k] >= y; k--) {
      if (ry1[k] === y && rx0[k] <= x1 && x0 <= rx1[k]) {
        ry1[k] = y + 2;
        if (x0 < rx0[k]) rx0[k] = x0;
        if (x1 > rx1[k]) rx1[k] = x1;
        return;
      }
    }
    if (rects === MAX_WORK) {
      const k = rects - 1;
      ry1[k] = y + 2;
      if (x0 < rx0[k]) rx0[k] = x0;
      if (x1 > rx1[k]) rx1[k] = x1;
      return;
    }
    rx0[rects] = x0;
    rx1[rects] = x1;
    ry0[rects] = y;
    ry1[rects] = y + 2;
    rects++;
  }

  function collectRects() {
    rects = 0;
    for (let b = 0; b < BANDS; b++) {
      let m = bandMask[b];
      framed[b] = m;
      if (!m) continue;
      bandMask[b] = 0;
      const base = b * BLOCKS;
      let k = 0;
      while (m) {
        while (!(m & 1)) {
          m >>>= 1;
          k++;
        }
        const first = k;
        let last = k;
        // Extend over changed blocks and gaps of up to GAP_BLOCKS.
        for (;;) {
          m >>>= 1;
          k++;
          if (m & 1) last = k;
          else if (m && (m & ((1 << (GAP_BLOCKS + 1)) - 1)) !== 0) continue;
          else break;
        }
        const x0 = blockMin[base + first];
        const x1 = blockMax[base + last] + 1;
        addRect(x0, x1, b << 1);
      }
    }
    if (rects > MAX_RECTS) mergeDown();
  }

  function areaOf(k) {
    return (rx1[k] - rx0[k]) * (ry1[k] - ry0[k]);
  }

  // The waste of joining rectangles i < j, and each rectangle's cheapest
  // partner after it. Merging down from many rectangles (the dream's spiral
  // edges give dozens every frame) then rescans only the pairs a merge
  // changed, not every pair for every merge; the pairs chosen are the same,
  // ties going to the first pair in order.
  const pairWaste = new Int32Array(MAX_WORK * MAX_WORK);
  const bestWaste = new Int32Array(MAX_WORK);
  const bestWith = new Int8Array(MAX_WORK);
  const NO_PARTNER = 0x7fffffff;

  function wasteOf(i, j) {
    const w = Math.max(rx1[i], rx1[j]) - Math.min(rx0[i], rx0[j]);
    const h = Math.max(ry1[i], ry1[j]) - Math.min(ry0[i], ry0[j]);
    return w * h - areaOf(i) - areaOf(j);
  }

  function findBest(i) {
    let best = NO_PARTNER;
    let partner = -1;
    for (let j = i + 1, o = i * MAX_WORK + j; j < rects; j++, o++) {
      if (pairWaste[o] < best) {
        best = pairWaste[o];
        partner = j;
      }
    }
    bestWaste[i] = best;
    bestWith[i] = partner;
  }

  // Rectangle k changed: its pairs get new values, offered to the
  // rectangles before it whose best partner still stands.
  function rescore(k) {
    for (let i = 0; i < k; i++) {
      const w = (pairWaste[i * MAX_WORK + k] = wasteOf(i, k));
      if (bestWith[i] >= 0 && (w < bestWaste[i] || (w === bestWaste[i] && k < bestWith[i]))) {
        bestWaste[i] = w;
        bestWith[i] = k;
      }
    }
    for (let j = k + 1; j < rects; j++) pairWaste[k * MAX_WORK + j] = wasteOf(k, j);
  }

  function mergeDown() {
    for (let i = 0; i < rects; i++) {
      for (let j = i + 1; j < rects; j++) pairWaste[i * MAX_WORK + j] = wasteOf(i, j);
    }
    for (let i = 0; i < rects; i++) findBest(i);
    while (rects > MAX_RECTS) {
      let bi = 0;
      for (let i = 1; i < rects - 1; i++) if (bestWaste[i] < bestWaste[bi]) bi = i;
      const bj = bestWith[bi];
      rx0[bi] = Math.min(rx0[bi], rx0[bj]);
      rx1[bi] = Math.max(rx1[bi], rx1[bj]);
      ry0[bi] = Math.min(ry0[bi], ry0[bj]);
      ry1[bi] = Math.max(ry1[bi], ry1[bj]);
      // The last rectangle takes bj's place.
      const last = --rects;
      rx0[bj] = rx0[last];
      rx1[bj] = rx1[last];
      ry0[bj] = ry0[last];
      ry1[bj] = ry1[last];
      // A best partner that changed, moved or went must be found afresh;
      // the changed pairs are offered to the others.
      for (let i = 0; i < rects; i++) {
        const b = bestWith[i];
        if (b === bi || b === bj || b === last) bestWith[i] = -1;
      }
      rescore(bi);
      if (bj < rects) rescore(bj);
      for (let i = 0; i < rects; i++) if (bestWith[i] < 0 || i === bi || i === bj) findBest(i);
    }
  }

  LU.present = function (shift) {
    // A new crop moves the canvas; a host repaints from the picture it holds
    // at the new place, so a frame goes to it even when no pixel changed.
    const moved = LU.cropTop !== fittedCrop && fit();
    if (shift !== tableShift) {
      buildTables(shift);
      seenValid = false;
    }
    const z = LU.zoom;
    if (z) {
      presentZoomed(z.x | 0, z.y | 0);
      seenValid = false;
    } else if (uploadAll) presentWhole();
    else presentPlain();
    const p = LU.presented;
    if (uploadAll) {
      uploadAll = false;
      bandMask.fill(0);
      p.rects = 1;
      p.pixels = N;
      if (bridge.connected()) {
        rx0[0] = ry0[0] = 0;
        rx1[0] = W;
        ry1[0] = H;
        bridge.send(1, true);
      } else if (ctx) ctx.putImageData(img, 0, 0);
      return;
    }
    collectRects();
    // Rectangles that together cover more than their bounding box (merged
    // ones may overlap) are cheaper handed over as that one box.
    if (rects > 1) {
      let sum = 0;
      let x0 = W;
      let x1 = 0;
      let y0 = H;
      let y1 = 0;
      for (let k = 0; k < rects; k++) {
        sum += areaOf(k);
        if (rx0[k] < x0) x0 = rx0[k];
        if (rx1[k] > x1) x1 = rx1[k];
        if (ry0[k] < y0) y0 = ry0[k];
        if (ry1[k] > y1) y1 = ry1[k];
      }
      if ((x1 - x0) * (y1 - y0) <= sum) {
        rects = 1;
        rx0[0] = x0;
        rx1[0] = x1;
        ry0[0] = y0;
        ry1[0] = y1;
      }
    }
    p.rects = rects;
    p.pixels = 0;
    for (let k = 0; k < rects; k++) p.pixels += areaOf(k);
    if (bridge.connected()) {
      if (rects || moved) bridge.send(rects, false);
    } else if (ctx) {
      for (let k = 0; k < rects; k++)
        ctx.putImageData(img, 0, 0, rx0[k], ry0[k], rx1[k] - rx0[k], ry1[k] - ry0[k]);
    }
  };

  // The canvas's place in device pixels for a vw x vh window: the largest
  // whole scale at which all columns and ROWS_FITTED rows fit, centred across;
  // a window shorter than the picture loses cropTop shares of ROWS_LOST at the
  // top, a taller one is centred with the background around the picture.
  function placement(vw, vh, cropTop, out) {
    const s = Math.max(1, Math.floor(Math.min(vw / W, vh / ROWS_FITTED)));
    const lost = H * s - vh;
    const share = Number.isFinite(cropTop) ? Math.max(0, Math.min(ROWS_LOST, cropTop)) / ROWS_LOST : 0.5;
    out.left = Math.floor((vw - W * s) / 2);
    out.top = (lost > 0 ? Math.floor(-lost * share) : Math.floor((vh - H * s) / 2)) + 0; // never −0
    out.scale = s;
    return out;
  }
  LU.placement = (vw, vh, cropTop) => placement(vw, vh, cropTop, {});

  // Places the canvas for the window and LU.cropTop (on whole device pixels,
  // here rather than by the style sheet, so that the place a host paints at
  // is the canvas's own). Says whether the place changed.
  const fitted = { left: 0, top: 0, scale: 1 };
  let fittedCrop = NaN;
  let styledRatio = 0; // the device pixel ratio the style was written for; 0: never
  function fit() {
    if (!canvas) return false;
    const r = globalThis.devicePixelRatio > 0 ? globalThis.devicePixelRatio : 1;
    const vw = (globalThis.innerWidth || W) * r;
    const vh = (globalThis.innerHeight || H) * r;
    fittedCrop = LU.cropTop;
    placement(vw, vh, fittedCrop, fitted);
    const s = fitted.scale;
    // While the crop glides between two places this runs every frame, but
    // the canvas moves only by whole device pixels: the style's four strings
    // (and the web view's restyling) only when it does.
    const same = fitted.left === place.left && fitted.top === place.top && s === place.scale;
    if (same && r === styledRatio) return false;
    styledRatio = r;
    // The style sheet centres the canvas until the scripts run; from then on
    // it stands where the crop puts it.
    canvas.style.position = 'absolute';
    canvas.style.width = (W * s) / r + 'px';
    canvas.style.height = (H * s) / r + 'px';
    canvas.style.left = fitted.left / r + 'px';
    canvas.style.top = fitted.top / r + 'px';
    if (same) return false;
    place.left = fitted.left;
    place.top = fitted.top;
    place.scale = s;
    return true;
  }

  LU.resize = function () {
    if (!canvas) return;
    if (fit() && bridge.connected()) uploadAll = true;
    bridge.hello();
  };
  if (globalThis.addEventListener) globalThis.addEventListener('resize', () => LU.resize());

  // ---- frames bridge: the page's half --------------------------------------
  // A host that paints the frames itself offers a message handler, luFrame:
  // the Linux saver, whose web view repaints one box around all of a frame's
  // changes, so that snow on the roof and a guest on the ground floor would
  // cost the whole window. The host's half reads the same format, written
  // out from its side in host/src/frames.h.
  //
  // Every number is eight hexadecimal digits (a 32-bit two's complement
  // value, most significant digit first; the page writes lowercase).
  // Messages are text: WebKitGTK hands a host byte arrays as plain objects,
  // or not at all when large.
  //
  // A hello, first: HELLO_MAGIC, FRAME_VERSION, W, H, ROWS_FITTED and the
  // background as 0xRRGGBB. A host that reads this version answers with it;
  // only then do frames go, each as one message, in this order:
  //   eight numbers: FRAME_MAGIC, width, height, the picture's left and top
  //     in the window's device pixels (may be negative), scale (device
  //     pixels per picture pixel), rectangle count n, palette size p (the
  //     whole palette with a whole upload; 0 keeps the host's);
  //   n rectangles x, y, w, h, the same way (picture pixels);
  //   p colours, six hexadecimal digits each (RRGGBB);
  //   each rectangle's pixels, rows top to bottom: PIXEL_BASE plus the
  //     palette index for a pixel the host must change, SKIP_BASE plus k
  //     (1 to MAX_SKIP) for k pixels it already has. A rectangle's
  //     characters cover exactly its pixels; a whole upload skips nothing.
  // Most of a rectangle is unchanged (snow over the roof, the dream's
  // turning sky), and what is not sent costs nothing on either side.
  //
  // The canvas is hidden once the host says it painted a frame; from then on
  // frames go through luFrames, which gives no answer. A host that refuses a
  // message, or withdraws the handler (posting throws then), gets the canvas
  // back, whole.
  //
  // The presentation hands over what a frame is made of (`changes`: each
  // pixel's palette index, the changed blocks of each row pair, the
  // rectangles), where the canvas stands in device pixels (`place`), and
  // what to call when the next frame must be a whole upload (`wantWhole`).
  function makeFramesBridge(canvas, changes, place, wantWhole) {
    const HELLO_MAGIC = 0x564c4648; // "VLFH"
    const FRAME_MAGIC = 0x564c4633; // "VLF3"
    const FRAME_VERSION = 3;
    const PIXEL_BASE = 64; // '@'
    const SKIP_BASE = 32; // ' '
    const MAX_SKIP = 31; // '?', the last character below PIXEL_BASE
    const { pix, framed, rx0, rx1, ry0, ry1, blockShift } = changes;
    const blockMask = (1 << blockShift) - 1;
    // Each pixel as the host last had it from this page (valid after a whole
    // upload): what a frame need not send again.
    const sent = new Uint8Array(N);
    const BACKGROUND = parseInt(LU.PAL[0].slice(1), 16); // the page's, around the canvas
    const Decoder = globalThis.TextDecoder;
    // Looked up afresh each time: a host may offer the handler only later, and
    // WebKit makes window.webkit only once a handler exists.
    function offered() {
      const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
      return (canvas && Decoder && handlers && handlers.luFrame) || null;
    }
    let host = null; // the handler, once the host has answered the hello
    // The host's handler for frames without an answer (luFrames), taken up once
    // it has painted one: a frame then costs one message between the
    // processes, not a message, an answer and a promise.
    let stream = null;
    let helloSent = false; // an answer is awaited
    let canvasHidden = false;
    const ascii = Decoder ? new Decoder() : null;
    const DIGITS = new Uint8Array(16);
    for (let d = 0; d < 16; d++) DIGITS[d] = '0123456789abcdef'.charCodeAt(d);
    const paletteText = new Uint8Array(6 * LU.PAL.length);
    LU.PAL.forEach((hex, i) => {
      for (let d = 0; d < 6; d++) paletteText[6 * i + d] = hex.charCodeAt(1 + d);
    });
    // Messages are built in buffers of a few sizes kept for the whole run.
    const staging = [];

    function stagingFor(chars) {
      let k = 10;
      while (1 << k < chars) k++;
      if (!staging[k]) staging[k] = new Uint8Array(1 << k);
      return staging[k];
    }

    // A run of n pixels the host already has, as skips of at most MAX_SKIP.
    function putSkip(t, o, n) {
      for (; n > MAX_SKIP; n -= MAX_SKIP) t[o++] = SKIP_BASE + MAX_SKIP;
      if (n) t[o++] = SKIP_BASE + n;
      return o;
    }

    function putNumber(t, o, v) {
      for (let shift = 28; shift >= 0; shift -= 4) t[o++] = DIGITS[(v >>> shift) & 15];
      return o;
    }

    // Sends the first n rectangles of `changes` as a frame: with the palette
    // and every pixel (a whole upload), or only the pixels the host lacks.
    function send(n, withPalette) {
      let chars = 64 + 32 * n + (withPalette ? paletteText.length : 0);
      for (let k = 0; k < n; k++) chars += (rx1[k] - rx0[k]) * (ry1[k] - ry0[k]);
      const t = stagingFor(chars);
      let o = putNumber(t, 0, FRAME_MAGIC);
      o = putNumber(t, o, W);
      o = putNumber(t, o, H);
      o = putNumber(t, o, place.left);
      o = putNumber(t, o, place.top);
      o = putNumber(t, o, place.scale);
      o = putNumber(t, o, n);
      o = putNumber(t, o, withPalette ? LU.PAL.length : 0);
      for (let k = 0; k < n; k++) {
        o = putNumber(t, o, rx0[k]);
        o = putNumber(t, o, ry0[k]);
        o = putNumber(t, o, rx1[k] - rx0[k]);
        o = putNumber(t, o, ry1[k] - ry0[k]);
      }
      if (withPalette) {
        t.set(paletteText, o);
        o += paletteText.length;
      }
      if (withPalette) {
        for (let k = 0; k < n; k++) {
          for (let y = ry0[k]; y < ry1[k]; y++) {
            for (let i = y * W + rx0[k], e = y * W + rx1[k]; i < e; i++) t[o++] = PIXEL_BASE + pix[i];
          }
        }
        sent.set(pix);
      } else {
        // Only blocks noted as changed can hold a pixel the host lacks;
        // merged rectangles are mostly blocks that did not change.
        for (let k = 0; k < n; k++) {
          let skip = 0;
          for (let y = ry0[k]; y < ry1[k]; y++) {
            const m = framed[y >> 1];
            for (let x = rx0[k], e = rx1[k]; x < e; ) {
              const end = Math.min(e, (x | blockMask) + 1);
              if (!(m & (1 << (x >> blockShift)))) {
                skip += end - x;
                x = end;
                continue;
              }
              for (let i = y * W + x; x < end; x++, i++) {
                const v = pix[i];
                if (v === sent[i]) {
                  skip++;
                  continue;
                }
                sent[i] = v;
                o = putSkip(t, o, skip);
                skip = 0;
                t[o++] = PIXEL_BASE + v;
              }
            }
          }
          o = putSkip(t, o, skip);
        }
      }
      post(ascii.decode(t.subarray(0, o)));
    }

    function post(text) {
      let answer;
      try {
        if (stream) {
          stream.postMessage(text);
          return;
        }
        answer = host.postMessage(text);
      } catch (e) {
        backToCanvas();
        return;
      }
      if (answer && answer.then) answer.then(framePainted, backToCanvas);
    }

    // The host has painted a frame over the canvas: the canvas may go.
    function framePainted(painted) {
      if (painted !== true || !host || canvasHidden) return;
      canvasHidden = true;
      canvas.style.visibility = 'hidden';
      const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
      stream = (handlers && handlers.luFrames) || null;
    }

    // Offers the host the frames (again, after the canvas took over: a host
    // may withdraw its handler for a while, and offer it again when the
    // window changes).
    function hello() {
      const handler = host || helloSent ? null : offered();
      if (!handler) return;
      const t = stagingFor(48);
      let o = putNumber(t, 0, HELLO_MAGIC);
      for (const v of [FRAME_VERSION, W, H, ROWS_FITTED, BACKGROUND]) o = putNumber(t, o, v);
      let answer;
      try {
        answer = handler.postMessage(ascii.decode(t.subarray(0, o)));
      } catch (e) {
        return;
      }
      if (!answer || !answer.then) return;
      helloSent = true;
      answer.then(
        (version) => {
          helloSent = false;
          if (version !== FRAME_VERSION || host) return;
          host = handler;
          wantWhole();
        },
        () => (helloSent = false),
      );
    }

    // Back to the canvas, whole: the host can no longer paint.
    function backToCanvas() {
      if (!host) return;
      host = null;
      stream = null;
      canvasHidden = false;
      canvas.style.visibility = '';
      wantWhole();
    }

    return {
      hello,
      send,
      backToCanvas,
      // whether frames go to the host (it answered the hello)
      connected: () => host !== null,
      // whether the host's picture is what is seen (the canvas is hidden)
      painting: () => canvasHidden,
    };
  }

  // ---- frame loop ---------------------------------------------------------

  const now = () => (globalThis.performance ? globalThis.performance.now() : Date.now());
  let acc = 0;
  let prev = 0;
  let first = true;
  let lastFrame = 0;
  let started = false;
  let logged = false;

  function tick(t, hidden) {
    if (first) {
      prev = t;
      first = false;
    }
    let dt = (t - prev) / 1000;
    if (dt > (hidden ? HIDDEN_MAX_ELAPSED : MAX_ELAPSED)) dt = hidden ? HIDDEN_MAX_ELAPSED : MAX_ELAPSED;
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
      if (!hidden) LU.draw();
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
      next();
    }
  }

  // While a host paints the frames, the web view's own picture is not what
  // is seen, and its animation frames cost more than the show: in
  // WebKitGTK each one is a round of messages between the processes, which
  // on a quiet scene is as much as all of the drawing. A timer at the
  // show's own step costs the web process alone. The show changes only at
  // its step, so nothing is lost; after a late timer the next one comes
  // sooner, but never within half a step (two frames that close would be
  // put as one), and after a stall the cadence starts anew.
  let due = 0;
  let waiting = false; // a frame is asked for (animation frame or timer)
  function onTimer() {
    waiting = false;
    if (doc && doc.hidden) return; // the visibility change asks again
    onFrame(now());
  }

  function next() {
    if (waiting) return;
    waiting = true;
    if (!bridge.painting() || !globalThis.setTimeout) {
      globalThis.requestAnimationFrame(onAnimationFrame);
      return;
    }
    const t = now();
    due = due + FRAME_MS - t >= FRAME_MS / 2 ? due + FRAME_MS : t + FRAME_MS;
    globalThis.setTimeout(onTimer, due - t);
  }

  function onAnimationFrame(t) {
    waiting = false;
    onFrame(t);
  }

  LU.start = function () {
    LU.resize();
    started = true;
    lastFrame = now();
    next();
  };

  // While the page is hidden (the saver's window covered, the display asleep,
  // a background tab) nothing is drawn, but the show's clock keeps running
  // from a timer, so the show goes on where real time says it should be when
  // the picture returns. Browsers slow such timers down, hence the larger
  // catch-up; stepping without drawing costs little.
  let hiddenTimer = 0;
  function onVisibility() {
    const hidden = !!(doc && doc.hidden);
    if (hidden && started && !hiddenTimer && globalThis.setInterval) {
      hiddenTimer = globalThis.setInterval(() => tick(now(), true), HIDDEN_TICK_MS);
    } else if (!hidden && hiddenTimer) {
      globalThis.clearInterval(hiddenTimer);
      hiddenTimer = 0;
    }
    if (!hidden && started) next();
  }
  if (doc && doc.addEventListener) doc.addEventListener('visibilitychange', onVisibility);

  LU.hostTick = function () {
    const t = now();
    if (started && t - lastFrame > HOST_TICK_AGE_MS) tick(t);
  };

  // ---- drawing primitives -------------------------------------------------

  const round = LU.round;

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
  // A rectangle given by its corners, both inclusive: how the places' drawings
  // are written down.
  LU.box = function (x0, y0, x1, y1, c, l = 0) {
    LU.rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, c, l);
  };

  // A filled disc of row spans; the 0.8 × r widens the rows so a small disc
  // reads round rather than diamond-shaped.
  LU.disc = function (cx, cy, r, c, l = 0) {
    for (let dy = -r; dy <= r; dy++) {
      const hw = Math.floor(Math.sqrt(r * r - dy * dy + 0.8 * r));
      LU.rect(cx - hw, cy + dy, 2 * hw + 1, 1, c, l);
    }
  };

  // A small crescent moon, lit on its left, 7 × 7 from (x, y). A square with
  // a bite out of it reads as a letter L at this size; this reads as a moon.
  // prettier-ignore
  const CRESCENT = [
    '..###..',
    '.##....',
    '##.....',
    '##.....',
    '##.....',
    '.##....',
    '..###..',
  ];
  LU.crescent = function (x, y, c, l = 0) {
    for (let r = 0; r < CRESCENT.length; r++)
      for (let k = 0; k < CRESCENT[r].length; k++) if (CRESCENT[r][k] === '#') LU.px(x + k, y + r, c, l);
  };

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
    // Ø is a small ring with the stroke's ends sticking out above its right and
    // below its left (a tall O crossed through its middle read as B), Å a
    // short A under its ring: at 1× a box with a stub read as P, and a closed
    // box under a dot as å.
    'Æ': '.## ##. ### ##. ###',  'Ø': '..# ### #.# ### #..',  'Å': '.#. ... .#. ### #.#',
    0: '### #.# #.# #.# ###',  1: '.#. ##. .#. .#. ###',  2: '##. ..# .#. #.. ###',
    3: '##. ..# .#. ..# ##.',  4: '#.# #.# ### ..# ..#',  5: '### #.. ##. ..# ##.',
    6: '.## #.. ### #.# ###',  7: '### ..# .#. .#. .#.',  8: '### #.# ### #.# ###',
    9: '### #.# ### ..# ##.',
    '-': '... ... ### ... ...',  '!': '.#. .#. .#. ... .#.',  '.': '... ... ... ... .#.',
    ' ': '... ... ... ... ...',
  };

  // Read character by character: with two regular expressions a row, the
  // fonts were a quarter of this script's load in the runner's engine.
  function glyphs(table) {
    const font = {};
    for (const ch in table) {
      const text = table[ch];
      const rows = [];
      let v = 0;
      for (let i = 0; i <= text.length; i++) {
        const c = i < text.length ? text.charCodeAt(i) : 32;
        if (c === 32) {
          rows.push(v);
          v = 0;
        } else v = 2 * v + (c === 35 ? 1 : 0); // '#'
      }
      font[ch] = rows;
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

'use strict';
// Away scene "dream": the hotel's subconscious, reached only at night through
// an iris from the lift car. A checkerboard floor and a bank of clouds under a
// slowly turning spiral sky, with a door to nowhere, a floating bed, a clock
// that runs backwards and the hotel's cat on a staircase to nowhere.
//
// The sky is not part of the baked picture: the bake leaves a placeholder
// colour where the sky shows, remembers those pixels, and the draw repaints
// exactly them every frame straight into the framebuffer. Everything in front
// of the sky (moon, clouds, the stairs, the hat) is baked and never repainted.
(function () {
  LU.SCENES = LU.SCENES || {};

  const W = 384;
  const round = LU.round;

  // prettier-ignore
  const D = {
    FEET: 208,
    SKY_ROWS: 196,              // rows 0–195 may be sky; the floor starts at 196
    SKY: 27,                    // the placeholder the bake leaves in open sky
    CX: 192, CY: 92,            // the spiral's eye
    TURN: 0.08,                 // spiral turns per second
    STARS: 40,
    STAR_CLEAR: 30,             // no star this close to the eye
    MOON: { x: 344, y: 30 },
    STAIRS: { x: 286, y: 200, steps: 10 },
    TOP_STEP: { x: 358, y: 128 },
    SHADOWS: [[42, 34], [108, 30], [244, 26]], // centre and width under door, hat, clock
    WATCH_X: 66,
    CHAIR_X: 150,
    BED_X: 130,
  };

  const N = W * D.SKY_ROWS;
  // Both made at the first bake, as the eye's tables are: the page loads
  // with no dream in it, and its first frame waits for what load allocates.
  let mask = null; // 1 where the baked picture is open sky
  // The open sky as runs along the rows ([start, end) index pairs) without the
  // spiral's eye, and the eye's open pixels apart: the eye never changes.
  let runs = null; // at most W / 2 + 1 runs a row
  let runCount = 0;
  const eyeAt = new Int32Array(400);
  const eyeColour = new Uint8Array(400);
  let eyeCount = 0;
  // For every pixel of the sky rows, computed at the first bake: the eye's
  // colour where the pixel is within 9 of the centre (else 0), and the
  // spiral's phase 2a + r / 24 (a the angle in turns, r the distance), kept as
  // its fraction in 24-bit fixed point. A frame then needs one subtraction and
  // two comparisons a pixel, in integers, and no trigonometry.
  const ONE = 1 << 24;
  const ARM = Math.round(0.42 * ONE); // phase where the dark blue gives way to plum
  const EDGE = ONE / 2; // and where the plum edge ends
  let polar = null;

  function makePolar() {
    const eye = new Uint8Array(N);
    const phase = new Int32Array(N);
    for (let y = 0; y < D.SKY_ROWS; y++) {
      for (let x = 0; x < W; x++) {
        const i = y * W + x;
        const a = Math.atan2(y - D.CY, x - D.CX) / (2 * Math.PI);
        const r = Math.sqrt((x - D.CX) * (x - D.CX) + (y - D.CY) * (y - D.CY));
        eye[i] = r < 5 ? 29 : r < 9 ? 28 : 0;
        const v = 2 * a + r / 24;
        phase[i] = Math.floor((v - Math.floor(v)) * ONE);
      }
    }
    return { eye, phase };
  }

  // Whole pixels from −3 to 3; k picks the floating thing's own rhythm.
  const bob = (t, k) => round(3 * Math.sin(t * (0.9 + 0.13 * k) + 2 * k));

  function cloud(cx, cy, r) {
    for (let y = -r; y <= r; y++) {
      if (cy + y >= 200) break;
      for (let x = -r; x <= r; x++) {
        if (x * x + y * y > r * r) continue;
        let c;
        if (y > r / 3) c = 4;
        else if (y < -r / 2) c = 5;
        else c = (x + y) & 1 ? 5 : 9;
        LU.px(cx + x, cy + y, c);
      }
    }
  }

  function bake() {
    LU.rect(0, 0, W, D.SKY_ROWS, D.SKY);
    // a crescent moon lit on its right
    for (let y = -10; y <= 10; y++) {
      for (let x = -10; x <= 10; x++) {
        const d = x * x + y * y;
        if (d <= 100 && (x + 5) * (x + 5) + (y - 3) * (y - 3) > 64)
          LU.px(D.MOON.x + x, D.MOON.y + y, d > 70 ? 18 : 19);
      }
    }
    // the checkerboard floor in perspective
    for (let y = 196; y < 240; y++) {
      const z = 600 / (y - 186);
      const band = Math.floor(z / 7);
      for (let x = 0; x < W; x++) LU.px(x, y, (Math.floor(((x - 192) * z) / 264) + band) & 1 ? 4 : 1);
    }
    LU.dither(0, 196, W, 6, 6);
    for (let i = 0; i <= 25; i++) cloud(16 * i - 6, 194 + 2 * (i % 2), 8 + ((7 * i) % 6));
    LU.rect(0, 198, W, 2, 4);
    LU.dither(0, 200, W, 1, 4);
    // the staircase to nowhere
    const S = D.STAIRS;
    for (let i = 0; i < S.steps; i++) {
      const x = S.x + 8 * i;
      const y = S.y - 8 * i;
      LU.rect(x, y, 8, 3, 4);
      LU.rect(x, y + 3, 8, 5, 3);
      LU.rect(x, y + 8, 8, 2, 2);
      LU.rect(x, y, 8, 1, 5);
    }
    for (let i = 0; i < S.steps - 1; i++) LU.rect(S.x + 8 * i, S.y + 10 - 8 * i, 8, 2, 2);
    LU.rect(S.x, S.y + 8, 8, 2, 1);
    // the top hat
    LU.rect(96, 204, 24, 4, 0);
    LU.rect(96, 204, 24, 1, 2);
    LU.rect(100, 186, 16, 18, 0);
    LU.rect(100, 186, 16, 1, 2);
    LU.rect(100, 198, 16, 3, 15);
    LU.rect(101, 187, 2, 11, 1);
    // floor shadows under the door, the hat and the clock
    for (let s = 0; s < D.SHADOWS.length; s++) {
      const c = D.SHADOWS[s][0];
      const w = D.SHADOWS[s][1];
      for (let x = c - Math.floor(w / 2); x < c + Math.floor(w / 2); x++) if (x & 1) LU.px(x, 209, 1);
      LU.rect(c - Math.floor(w / 4), 210, 2 * Math.floor(w / 4), 1, 1);
    }
    // what is still the placeholder is open sky
    if (!polar) polar = makePolar();
    if (!mask) {
      mask = new Uint8Array(N);
      runs = new Int32Array((W + 2) * D.SKY_ROWS);
    }
    runCount = 0;
    eyeCount = 0;
    for (let i = 0; i < N; i++) mask[i] = LU.idx[i] === D.SKY ? 1 : 0;
    for (let y = 0; y < D.SKY_ROWS; y++) {
      let start = -1;
      for (let x = 0; x <= W; x++) {
        const i = y * W + x;
        const spiral = x < W && mask[i] === 1 && polar.eye[i] === 0;
        if (spiral && start < 0) start = i;
        if (!spiral && start >= 0) {
          runs[runCount++] = start;
          runs[runCount++] = i;
          start = -1;
        }
        if (x < W && mask[i] === 1 && polar.eye[i] !== 0) {
          eyeAt[eyeCount] = i;
          eyeColour[eyeCount++] = polar.eye[i];
        }
      }
    }
  }

  function sky(t) {
    // Only colours are written: every open-sky pixel was baked on layer 0 and
    // the background copy has just put that layer back.
    const idx = LU.idx;
    const phase = polar.phase;
    const s = D.TURN * t;
    const shift = Math.floor((s - Math.floor(s)) * ONE);
    for (let r = 0; r < runCount; r += 2) {
      const end = runs[r + 1];
      for (let i = runs[r]; i < end; i++) {
        const f = (phase[i] - shift) & (ONE - 1);
        idx[i] = f < ARM ? 27 : f < EDGE ? 28 : 6;
      }
    }
    for (let k = 0; k < eyeCount; k++) idx[eyeAt[k]] = eyeColour[k];
  }

  function stars(t) {
    const hide = Math.floor(1.5 * t);
    const blink = Math.floor(3 * t);
    for (let i = 0; i < D.STARS; i++) {
      const x = (89 * i + 13) % W;
      const y = (47 * i + 5) % 170;
      if (!mask[y * W + x]) continue;
      if ((x - D.CX) * (x - D.CX) + (y - D.CY) * (y - D.CY) <= D.STAR_CLEAR * D.STAR_CLEAR) continue;
      if ((((i + hide) % 7) + 7) % 7 === 0) continue;
      LU.px(x, y, i % 4 !== 0 ? 5 : (i + blink) & 1 ? 19 : 31);
    }
  }

  function sheep(t) {
    const sx = round((((9 * t) % 460) + 460) % 460) - 40;
    const sy = 120 + round(8 * Math.sin(sx / 30));
    const p = Math.floor(4 * t) & 1;
    LU.rect(sx, sy, 12, 7, 5);
    LU.dither(sx, sy, 12, 7, 4);
    LU.rect(sx + 1, sy - 1, 10, 1, 5);
    LU.rect(sx + 11, sy + 1, 4, 4, 0);
    LU.px(sx + 13, sy + 2, 5);
    LU.rect(sx + 1 + p, sy + 7, 1, 3, 0);
    LU.rect(sx + 3 - p, sy + 7, 1, 3, 0);
    LU.rect(sx + 8 + p, sy + 7, 1, 3, 0);
    LU.rect(sx + 10 - p, sy + 7, 1, 3, 0);
  }

  // n pixels from (cx, cy) at angle a, clockwise from straight up.
  function hand(cx, cy, a, n, c, l = 0) {
    for (let i = 1; i <= n; i++) LU.px(cx + round(i * Math.sin(a)), cy - round(i * Math.cos(a)), c, l);
  }

  function watch(t) {
    const cx = D.WATCH_X;
    const wy = 54 + bob(t, 1);
    for (let i = 0; i < 8; i++) LU.px(cx + (i % 2), wy - 18 + 2 * i, 18);
    for (let y = -8; y <= 8; y++) {
      for (let x = -8; x <= 8; x++) {
        const d = x * x + y * y;
        if (d <= 64) LU.px(cx + x, wy + y, d > 48 ? 18 : 5);
      }
    }
    LU.rect(cx - 1, wy - 11, 3, 3, 18);
    hand(cx, wy, 2 * t, 5, 0);
    hand(cx, wy, -t / 3, 3, 15);
  }

  function armchair(t) {
    const x = D.CHAIR_X;
    const y = 40 + bob(t, 2);
    LU.rect(x + 1, y, 2, 5, 12);
    LU.rect(x + 17, y, 2, 5, 12);
    LU.px(x + 1, y, 13);
    LU.px(x + 17, y, 13);
    LU.rect(x - 1, y + 5, 22, 5, 16);
    LU.rect(x - 1, y + 5, 22, 1, 14);
    LU.rect(x - 3, y + 6, 5, 9, 15);
    LU.rect(x + 18, y + 6, 5, 9, 15);
    LU.rect(x - 3, y + 14, 5, 1, 16);
    LU.rect(x + 18, y + 14, 5, 1, 16);
    LU.rect(x + 1, y + 10, 18, 13, 15);
    LU.rect(x + 3, y + 12, 14, 9, 16);
    LU.rect(x + 2, y + 22, 16, 1, 14);
  }

  // prettier-ignore
  const DOOR_STARS = [[40, 170], [50, 176], [44, 184], [39, 196], [52, 200], [47, 192]];

  function door(opened) {
    LU.rect(34, 164, 24, 44, 11);
    LU.rect(34, 164, 24, 1, 12);
    if (!opened) {
      LU.rect(36, 166, 20, 42, 12);
      LU.rect(38, 168, 7, 16, 13);
      LU.rect(47, 168, 7, 16, 13);
      LU.rect(38, 188, 7, 16, 13);
      LU.rect(47, 188, 7, 16, 13);
      LU.rect(38, 168, 7, 1, 11);
      LU.rect(47, 188, 7, 1, 11);
      LU.rect(52, 186, 2, 2, 18);
      LU.px(52, 189, 31, 2);
      LU.rect(36, 207, 20, 1, 31, 2);
      return;
    }
    LU.rect(36, 166, 20, 42, 6);
    for (let i = 0; i < DOOR_STARS.length; i++) LU.px(DOOR_STARS[i][0], DOOR_STARS[i][1], 5, 2);
    LU.rect(42, 176, 9, 9, 31, 2);
    LU.rect(44, 174, 5, 13, 31, 2);
    LU.rect(40, 178, 13, 5, 31, 2);
    LU.rect(45, 179, 3, 3, 5, 2);
    LU.rect(26, 166, 10, 42, 12);
    LU.rect(26, 166, 2, 42, 13);
    LU.rect(28, 186, 2, 2, 18);
  }

  function clock(t, opened) {
    LU.rect(234, 162, 20, 46, 11);
    LU.rect(236, 164, 16, 44, 12);
    LU.rect(233, 160, 22, 3, 13);
    LU.rect(236, 204, 16, 4, 11);
    LU.rect(238, 166, 12, 12, 0);
    LU.rect(239, 167, 10, 10, 5);
    LU.rect(240, 166, 8, 12, 5);
    // running backwards
    hand(244, 172, -0.4 * t, 3, 0);
    hand(244, 172, -4 * t, 4, 1);
    LU.rect(239, 182, 10, 20, 0);
    if (opened) LU.rect(229, 182, 10, 20, 9);
    const d = round(3 * Math.sin(3 * t));
    const l = opened ? 2 : 0;
    for (let i = 0; i < 12; i++) LU.px(244 + round((d * i) / 12), 183 + i, 17, l);
    LU.rect(242 + d, 194, 5, 5, 18, l);
    LU.px(243 + d, 195, 19, l);
  }

  function bed(t) {
    const by = 196 + bob(t, 3);
    LU.dither(132, 209, 46, 1, 1);
    LU.furniture.bed(D.BED_X, by);
    for (let i = 0; i < 3; i++) {
      const k = (((0.6 * t + i / 3) % 1) + 1) % 1;
      LU.text('Z', 146 + 3 * i + round(6 * k), by - 16 - round(22 * k), k < 0.8 ? 29 : 28, 2, true);
    }
  }

  function cat(t) {
    const C = LU.cat;
    if (!C || !C.sit0) return;
    let f;
    if (Math.floor(t / 3) % 4 !== 0) f = Math.floor(1.5 * t) % 2 ? C.sit1 : C.sit0;
    else f = Math.floor(4 * t) % 2 ? C.yawn1 : C.yawn0;
    LU.blit(f || C.sit0, D.TOP_STEP.x, D.TOP_STEP.y, true, 1);
  }

  function draw(t, st) {
    if (!polar) return; // nothing baked yet: there is no sky to repaint
    const opened = st ? st.opened : null;
    sky(t);
    stars(t);
    sheep(t);
    watch(t);
    armchair(t);
    door(opened === 'door');
    clock(t, opened === 'clock');
    bed(t);
    cat(t);
  }

  function drawOpened(prop) {
    const k = Math.floor(8 * LU.time) % 2;
    if (prop === 'hat') {
      LU.rect(101, 180 - 2 * k, 14, 8, 5, 2);
      LU.rect(103, 182 - 2 * k, 10, 4, 28, 2);
      LU.rect(106, 183 - 2 * k, 4, 2, 5, 2);
      LU.px(98, 182, 19, 2);
      LU.px(118, 184 + k, 19, 2);
    } else if (prop === 'bed') {
      const y = 196 + bob(LU.time, 3) - 13;
      LU.rect(135, y - 3, 10, 4, 4);
      LU.rect(135, y - 3, 10, 1, 5);
      LU.rect(135, y + 1, 10, 3, 0);
      LU.px(139 + k, y + 2, 19, 2);
      LU.px(142, y + 1 - k, 5, 2);
    }
  }

  LU.SCENES.dream = Object.freeze({
    id: 'dream',
    name: 'Drømmen',
    link: 'iris',
    dir: null,
    from: 'verod',
    feet: D.FEET,
    x0: 24,
    x1: 360,
    entryX: 196,
    exitX: 196,
    lift: false,
    shift: 0, // a dream is never darkened
    // The top of the stairs stays; the chequered floor's bottom rows go.
    cropTop: 0,
    when: Object.freeze(['night']),
    guests: Object.freeze(['bedstemor', 'oberst', 'piccolo', 'stuepige']),
    // prettier-ignore
    spots: Object.freeze([
      Object.freeze({ tool: 'wand', x: 66, face: -1, prop: 'door' }), // behind the door to nowhere
      Object.freeze({ tool: 'disc', x: 124, face: -1, prop: 'hat' }), // pulled out of the top hat
      Object.freeze({ tool: 'penlight', x: 150, face: -1, prop: 'bed' }), // under the floating pillow
      Object.freeze({ tool: 'pendulum', x: 226, face: 1, prop: 'clock' }), // borrowed from the backwards clock
    ]),
    bake,
    draw,
    drawOpened,
  });
  // The sky mask is the scene's own state; tests read it to check what is sky.
  LU.DREAM = Object.freeze({
    geometry: D,
    isSky: (x, y) => y >= 0 && y < D.SKY_ROWS && mask !== null && mask[y * W + x] === 1,
  });
})();

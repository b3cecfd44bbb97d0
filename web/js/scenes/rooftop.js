'use strict';
// Away scene "rooftop": the hotel's roof terrace, reached by the lift going up.
// Behind a parapet stands the back of the roof sign on its scaffold, with the
// lift tower running up through its middle; around the deck a chimney, a
// planter, a telescope, a satellite dish, a water tank with a weather vane, a
// deck chair, two festoon strings and pigeons, over the city's skyline.
(function () {
  LU.SCENES = LU.SCENES || {};

  const round = (v) => Math.floor(v + 0.5); // halves upwards

  // prettier-ignore
  const R = {
    FEET: 200,
    INDICATOR: [186, 150, 197, 154], // the floor indicator box over the lift door
    // the skyline per period: far buildings, near rooftops, lit windows
    CITY: {
      morning: [8, 7, 19],
      midday:  [4, 3, 5],
      evening: [15, 1, 18],
      night:   [1, 0, 18],
    },
    SIGN: { x: 77, y: 46 },
    STRANDS: [
      { x0: 77, y0: 112, x1: 180, y1: 124, sag: 9 },
      { x0: 204, y0: 124, x1: 306, y1: 116, sag: 9 },
    ],
    BULBS: [19, 30, 31, 18, 16],
    // perches: column, feet row, flight distance (negative flies left)
    PIGEONS: [[258, 184, 26], [292, 184, -44], [112, 42, 34], [270, 210, -40]],
    STARS: { evening: 14, night: 70 },
    SEED: 7,
  };

  const LIT = (period) => period === 'evening' || period === 'night';

  // Pigeons face right: head and beak at the right, tail at the left.
  // prettier-ignore
  const PIGEON = {
    idle:  ['.....hek', '..wwwnh.', 'tbbwwnb.', '.bbbbb..', '...f.f..'],
    peck:  ['........', '.wwww...', 'tbbwwbn.', '.bbbbnhe', '...f.f.k'],
    up:    ['..w.w...', '..wwwwh.', 'tbbbbnek', '.bbbbb..', '........'],
    down:  ['........', '......h.', 'tbbbbnek', '.bwwwb..', '..www...'],
    sleep: ['........', '........', '..bbbhh.', 'tbwwwwb.', '.bbbbbb.'],
  };
  const PMAP = { h: 2, e: 0, k: 4, n: 21, b: 4, w: 3, t: 2, f: 16 };

  // The cockerel: head at the left, tail at the right.
  // prettier-ignore
  const VANE = ['.f......', 'fff...tt', '.ff..tt.', '.fffftt.', '..ffff..', '...ff...', '...ff...'];
  const VMAP = { f: 0, t: 16 };

  // Letter maps turned into colour arrays once, so a frame only reads numbers.
  function sprite(rows, map) {
    const w = rows[0].length;
    const data = new Uint8Array(w * rows.length).fill(LU.CLEAR);
    for (let j = 0; j < rows.length; j++) {
      for (let i = 0; i < w; i++) if (rows[j][i] !== '.') data[j * w + i] = map[rows[j][i]];
    }
    return { w, h: rows.length, data };
  }
  const PIG = {};
  for (const name of Object.keys(PIGEON)) PIG[name] = sprite(PIGEON[name], PMAP);
  const COCK = sprite(VANE, VMAP);

  // Scenery sprites: drawn pixel by pixel on layer 0, so they darken at night.
  function put(s, x, y, mirror) {
    for (let j = 0; j < s.h; j++) {
      for (let i = 0; i < s.w; i++) {
        const c = s.data[j * s.w + i];
        if (c !== LU.CLEAR) LU.px(mirror ? x + s.w - 1 - i : x + i, y + j, c, 0);
      }
    }
  }

  // Columns and rows both inclusive, as the place's plan is written.
  const box = LU.box;

  const disc = LU.disc;

  // Lehmer's MINSTD, restarted at every bake.
  let seed = R.SEED;
  const draw01 = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };

  // Kept from the last bake for the draws.
  let mask = [];
  let halo = new Int16Array(0); // x, y pairs
  let stars = new Int16Array(0); // x, y, colour triples

  // The sign seen from behind: its text drawn in the corner, read back mirrored.
  function outline() {
    box(0, 0, 71, 6, 0);
    LU.text('VEROD LUNARA', 0, 0, 31, 0);
    const pts = [];
    for (let y = 0; y <= 6; y++) {
      for (let x = 0; x <= 70; x++) if (LU.idx[y * LU.W + x] === 31) pts.push([70 - x, y]);
    }
    return pts;
  }

  function sky(period) {
    const c = LU.PERIODS[period].sky;
    for (let b = 0; b < 4; b++) box(0, 46 * b, 383, 46 * b + 45, c[b]);
    for (let b = 1; b < 4; b++) {
      LU.dither(0, 46 * b - 4, 384, 4, c[b], 0, 'checker');
      LU.dither(0, 46 * b - 8, 384, 4, c[b], 0, 'quarter');
    }
  }

  function starField(period) {
    const n = R.STARS[period] || 0;
    const out = [];
    for (let k = 0; k < n; k++) {
      const x = Math.floor(draw01() * 384);
      const y = Math.floor(draw01() * (period === 'night' ? 120 : 40));
      const c = draw01() < 0.2 ? 9 : 5;
      // the draws are taken either way; the lift tower keeps its column clear
      if (Math.abs(x - 192) <= 16) continue;
      LU.px(x, y, c, 2);
      out.push(x, y, c);
    }
    return Int16Array.from(out);
  }

  function sunOrMoon(period) {
    const sky0 = LU.PERIODS[period].sky;
    if (period === 'night') {
      disc(318, 30, 9, 19, 2);
      disc(322, 27, 8, sky0[0], 0);
      LU.px(313, 26, 18, 2);
      LU.px(312, 33, 18, 2);
      LU.px(316, 36, 18, 2);
    } else if (period === 'morning') {
      disc(112, 134, 11, 19, 2);
      disc(112, 134, 8, 5, 2);
    } else if (period === 'midday') {
      disc(300, 24, 9, 19, 2);
      disc(300, 24, 6, 5, 2);
    } else {
      disc(112, 150, 15, 30, 2);
      disc(112, 150, 11, 18, 2);
      for (const y of [140, 146, 151, 155]) box(96, y, 127, y, sky0[3]);
    }
  }

  // prettier-ignore
  const STREAKS = [[40, 36, 90], [70, 42, 50], [220, 70, 120], [250, 76, 60], [20, 104, 70]];
  const PUFFS = [
    [90, 30, 1],
    [236, 58, 1.4],
    [350, 96, 0.8],
    [130, 112, 0.7],
  ];

  function clouds(period) {
    if (period === 'evening') {
      for (const [x, y, w] of STREAKS) {
        LU.rect(x, y, w, 2, 16);
        LU.rect(x + 6, y + 2, w - 12, 1, 30);
      }
      return;
    }
    if (period === 'night') return;
    const [top, mid, low] = period === 'morning' ? [5, 4, 19] : [5, 5, 4];
    for (const [cx, cy, s] of PUFFS) {
      const w = round(36 * s);
      LU.rect(cx - w / 2, cy, w, 5, mid);
      LU.rect(cx - w / 2 + 3, cy + 4, w - 6, 2, low);
      disc(round(cx - w / 5), cy - 1, round(5 * s), top);
      disc(round(cx + w / 8), cy - 3, round(7 * s), top);
      disc(round(cx + w / 3), cy + 1, round(4 * s), top);
      LU.rect(cx - w / 2, cy + 1, w, 3, top);
    }
  }

  function farCity(period, lit) {
    const [far, near, win] = R.CITY[period];
    for (let x = 0; x < 384; ) {
      const w = 8 + Math.floor(draw01() * 16);
      const h = 12 + Math.floor(draw01() * 30);
      LU.rect(x, 184 - h, w, h, far);
      if (draw01() < 0.3) LU.rect(x + 2, 184 - h - 4, 3, 4, far);
      for (let wy = 184 - h + 3; wy < 180; wy += 5) {
        for (let wx = x + 2; wx < x + w - 2; wx += 4) {
          const d = draw01();
          if (lit && d < 0.25) LU.px(wx, wy, draw01() < 0.5 ? win : 17, 2);
          else if (!lit && d < 0.1) LU.px(wx, wy, near, 0);
        }
      }
      x += w + Math.floor(draw01() * 3);
    }
    // a church tower with a twisting spire
    box(56, 120, 65, 183, far);
    box(54, 116, 67, 121, far);
    for (let i = 0; i < 26; i++) {
      const w = Math.max(1, 6 - Math.floor(i / 5));
      const x = 61 - Math.floor(w / 2);
      box(x, 116 - i, x + w - 1, 116 - i, far);
      if (i % 3 === 0) LU.px(i % 6 === 0 ? x + w - 1 : x, 116 - i, 18, lit ? 2 : 0);
    }
    LU.px(61, 88, 18, 2);
    LU.px(61, 89, 18, 2);
    // a dome
    disc(262, 150, 12, far);
    box(248, 150, 275, 183, far);
    box(260, 134, 264, 138, far);
    box(262, 130, 262, 133, far);
    // a crane
    box(366, 110, 367, 183, far);
    box(346, 110, 379, 111, far);
    box(376, 112, 376, 127, far);
    box(372, 128, 376, 130, far);
  }

  function nearRoofs(period, lit) {
    const [, near, win] = R.CITY[period];
    for (let x = -6; x < 384; ) {
      const w = 22 + Math.floor(draw01() * 26);
      const h = 6 + Math.floor(draw01() * 10);
      LU.rect(x, 184 - h, w, h, near);
      if (draw01() < 0.5) LU.rect(x + 4 + Math.floor(draw01() * (w - 10)), 184 - h - 6, 4, 6, near);
      if (lit && draw01() < 0.6) LU.rect(x + 6, 184 - h + 3, 3, 2, win, 2);
      x += w + 2;
    }
  }

  function scaffold() {
    for (const leg of [74, 290]) {
      box(leg, 70, leg + 3, 183, 2);
      box(leg, 70, leg, 183, 3);
      for (let y = 80; y <= 178; y += 14) for (let i = 0; i < 8; i++) LU.px(leg - 2 + i, y + i, 2);
    }
    for (const y of [41, 68]) {
      box(70, y, 301, y + 1, 2);
      box(70, y, 301, y, 3);
    }
    for (let x = 72; x <= 288; x += 12) for (let i = 0; i < 25; i++) LU.px(x + round(i / 4), 43 + i, 2);
    // the lift tower, running up out of the picture
    for (const ux of [180, 203]) {
      box(ux, 0, ux + 1, 135, 2);
      box(ux, 0, ux, 135, 3);
    }
    for (let y = 0; y <= 128; y += 16) {
      for (let i = 0; i < 16; i++) {
        LU.px(182 + round((21 * i) / 16), y + i, 2);
        LU.px(202 - round((21 * i) / 16), y + i, 2);
      }
      box(180, y, 204, y, 2);
    }
  }

  // Whether the mask holds a point: a lookup grid of the 71 × 7 outline.
  function grid(pts) {
    const g = new Uint8Array(73 * 9);
    for (const [mx, my] of pts) g[(my + 1) * 73 + mx + 1] = 1;
    return (mx, my) => g[(my + 1) * 73 + mx + 1] === 1;
  }

  function letters(december) {
    const has = grid(mask);
    const out = [];
    for (const [mx, my] of mask) {
      const x = R.SIGN.x + 3 * mx;
      const y = R.SIGN.y + 3 * my;
      LU.rect(x, y, 3, 3, 3);
      const up = has(mx, my - 1);
      if (!up) LU.rect(x, y, 3, 1, 4);
      if (!has(mx, my + 1)) LU.rect(x, y + 2, 3, 1, 2);
      if (!has(mx + 1, my)) LU.rect(x + 2, y, 1, 3, 2);
      if (!has(mx - 1, my)) out.push(x - 1, y, x - 1, y + 1, x - 1, y + 2);
      if (!has(mx + 1, my)) out.push(x + 3, y, x + 3, y + 1, x + 3, y + 2);
      if (!up) out.push(x, y - 1, x + 1, y - 1, x + 2, y - 1);
      if (december && !up) LU.rect(x, y - 1, 3, 1, 5);
    }
    halo = Int16Array.from(out);
    for (let i = 0; i < 12; i++) if (i !== 6) LU.rect(83 + 18 * i, 67, 2, 2, 2);
    box(214, 70, 227, 79, 2);
    box(215, 71, 226, 78, 3);
    LU.text('!', 218, 72, 18, 0, true);
  }

  function chimney() {
    box(24, 100, 47, 105, 3);
    box(24, 100, 47, 100, 4);
    box(26, 106, 45, 199, 11);
    for (let y = 106; y <= 198; y += 4) {
      box(26, y, 45, y, 10);
      const cols = (y - 106) % 8 === 0 ? [28, 36, 44] : [32, 40];
      for (const x of cols) box(x, y, x, y + 3, 10);
    }
    box(26, 106, 27, 199, 12);
    box(44, 106, 45, 199, 10);
    for (const px of [29, 38]) {
      box(px, 90, px + 5, 99, 12);
      box(px - 1, 89, px + 6, 90, 13);
      box(px + 4, 91, px + 5, 99, 11);
    }
  }

  function deck() {
    box(0, 184, 383, 199, 3);
    box(0, 184, 383, 185, 4);
    box(0, 186, 383, 186, 2);
    box(0, 199, 383, 199, 2);
    for (let x = 0; x < 384; x += 16) box(x, 187, x, 198, 2);
    box(0, 200, 383, 239, 2);
    LU.dither(0, 202, 384, 38, 3, 0, 'quarter');
    box(0, 200, 383, 200, 4);
    for (let x = 30; x < 384; x += 64) box(x, 201, x, 239, 1);
    box(292, 200, 373, 213, 11);
    for (let y = 200; y <= 212; y += 3) box(292, y, 373, y, 12);
    box(292, 213, 373, 213, 10);
  }

  function machineHouse() {
    box(164, 134, 219, 137, 2);
    box(164, 134, 219, 134, 4);
    box(166, 138, 217, 199, 3);
    box(166, 138, 167, 199, 4);
    box(216, 138, 217, 199, 2);
    for (let y = 142; y <= 196; y += 6) {
      box(168, y, 173, y, 2);
      box(210, y, 215, y, 2);
    }
    box(174, 156, 209, 158, 2);
    box(174, 156, 175, 199, 2);
    box(208, 156, 209, 199, 2);
    box(176, 159, 207, 199, 0);
    box(178, 159, 178, 199, 1);
    box(205, 159, 205, 199, 1);
    box(...R.INDICATOR, 0);
    LU.text('T', 190, 150, 30, 2, true);
    box(196, 126, 205, 133, 2);
    box(197, 127, 204, 132, 1);
    for (const y of [128, 130, 132]) box(197, y, 204, y, 3);
  }

  function garden() {
    box(50, 188, 77, 199, 12);
    box(50, 188, 77, 189, 13);
    box(50, 198, 77, 199, 11);
    box(52, 186, 75, 187, 10);
    // a sunflower
    box(56, 150, 56, 185, 21);
    box(57, 166, 59, 167, 21);
    box(53, 172, 55, 173, 22);
    disc(56, 146, 4, 18);
    disc(56, 146, 1, 11);
    LU.px(53, 142, 19);
    // herbs and a tomato stake
    for (let i = 0; i < 7; i++) box(61 + 2 * i, 178 + ((5 * i) % 7), 62 + 2 * i, 185, i % 2 ? 21 : 22);
    box(70, 174, 70, 185, 12);
    LU.px(71, 176, 16);
    LU.px(69, 180, 16);
    LU.px(71, 182, 16);
    // the gardener's box and a rake
    box(84, 186, 101, 199, 12);
    box(84, 186, 101, 187, 13);
    box(84, 191, 101, 191, 11);
    box(84, 199, 101, 199, 11);
    box(92, 189, 93, 191, 18);
    box(85, 186, 85, 199, 11);
    box(100, 186, 100, 199, 11);
    box(103, 178, 103, 199, 11);
    box(101, 177, 105, 178, 3);
  }

  function telescope() {
    for (const d of [-10, 0, 10]) {
      for (let i = 0; i < 30; i++) LU.px(136 + round((d * i) / 30), 170 + i, i % 10 === 9 ? 3 : 11);
    }
    for (let i = 0; i < 28; i++) {
      const y = 172 - round(0.62 * i);
      const top = i > 22 ? y - 2 : y - 1;
      box(124 + i, top, 124 + i, top + (i > 22 ? 3 : 2), 17);
      LU.px(124 + i, top, 18);
    }
    box(122, 172, 124, 174, 0);
    box(150, 152, 151, 157, 9);
    box(135, 165, 137, 170, 3);
    LU.px(136, 167, 18);
    box(150, 190, 163, 199, 10);
    box(150, 190, 163, 191, 11);
    for (const [x, y] of [
      [150, 190],
      [163, 190],
      [150, 199],
      [163, 199],
    ])
      LU.px(x, y, 18);
    box(156, 193, 157, 194, 18);
  }

  function dish() {
    box(241, 180, 243, 199, 3);
    box(241, 180, 241, 199, 4);
    box(238, 197, 246, 199, 2);
    for (let dy = -8; dy <= 8; dy++) {
      const w = round(0.6 * Math.sqrt(64 - dy * dy));
      box(243 - w, 174 + dy, 243 + w, 174 + dy, 4);
      LU.px(243 + w + 1, 174 + dy, 2);
      if (dy < 2) LU.px(243 - w, 174 + dy, 5);
    }
    for (let i = 0; i <= 10; i++) LU.px(242 - i, 173 - round(0.6 * i), 2);
    box(229, 164, 231, 166, 0);
    LU.px(230, 164, 3);
  }

  function tank() {
    for (const x of [306, 336, 366]) {
      box(x, 150, x + 2, 199, 1);
      box(x, 150, x, 199, 2);
    }
    for (let i = 0; i < 30; i++) {
      LU.px(309 + i, 154 + round(0.9 * i), 1);
      LU.px(339 + i, 154 + round(0.9 * i), 1);
    }
    box(304, 96, 371, 149, 12);
    for (let x = 304; x <= 371; x += 4) box(x, 96, x, 149, 11);
    box(304, 96, 306, 149, 13);
    box(368, 96, 371, 149, 11);
    for (const y of [102, 122, 142]) {
      box(303, y, 372, y + 1, 2);
      box(303, y, 372, y, 3);
    }
    box(302, 148, 373, 150, 2);
    for (let r = 0; r < 18; r++) LU.rect(338 - (36 - 2 * r), 95 - r, 72 - 4 * r, 1, r % 4 === 0 ? 1 : 2);
    box(337, 62, 338, 77, 2);
    box(374, 92, 374, 199, 4);
    box(379, 92, 379, 199, 4);
    for (let y = 96; y <= 198; y += 6) box(374, y, 379, y, 4);
    LU.text('VAND', 324, 128, 5, 0, true);
  }

  function chairAndBag() {
    for (let i = 0; i <= 20; i++) LU.px(311 + round(0.38 * i), 179 + i, 12);
    for (let i = 0; i <= 14; i++) {
      const x = 312 + round(0.55 * i);
      LU.px(x, 180 + i, 16);
      LU.px(x + 1, 180 + i, 5);
      LU.px(x + 2, 180 + i, 16);
    }
    for (let j = 0; j <= 12; j++) {
      const y = 194 + round(1.5 * Math.sin((Math.PI * j) / 12));
      LU.px(321 + j, y - 1, 16);
      LU.px(321 + j, y, 5);
      LU.px(321 + j, y + 1, 16);
    }
    for (let i = 0; i <= 9; i++) {
      LU.px(334 - round(0.3 * i), 190 + i, 12);
      LU.px(322 + round(0.4 * i), 191 + i, 11);
    }
    box(318, 189, 331, 189, 13);
    box(340, 190, 351, 199, 8);
    box(340, 190, 351, 191, 9);
    box(342, 186, 342, 189, 7);
    box(349, 186, 349, 189, 7);
    box(342, 185, 349, 185, 7);
    box(343, 188, 345, 189, 18);
  }

  function festoons(lit) {
    for (const s of R.STRANDS) {
      for (let x = s.x0; x <= s.x1; x++) {
        const u = (x - s.x0) / (s.x1 - s.x0);
        const y = round(s.y0 + (s.y1 - s.y0) * u + 4 * s.sag * u * (1 - u));
        LU.px(x, y, 1);
        const i = x - s.x0;
        if (i % 8 !== 4) continue;
        if (lit) LU.px(x, y + 1, R.BULBS[Math.floor(i / 8) % 5], 2);
        else LU.px(x, y + 1, 4, 0);
      }
      if (lit) LU.light(s.x0 + 6, 184, s.x1 - s.x0 - 12, 3, 1);
    }
  }

  function snow() {
    box(0, 184, 383, 185, 5);
    box(24, 99, 47, 100, 5);
    box(28, 88, 35, 89, 5);
    box(37, 88, 44, 89, 5);
    box(164, 133, 219, 134, 5);
    box(70, 40, 301, 40, 5);
    box(0, 200, 383, 202, 5);
    LU.dither(0, 203, 384, 37, 5, 0, 'quarter');
    LU.dither(0, 203, 384, 4, 5, 0, 'checker');
    for (let r = 0; r <= 15; r += 3) LU.rect(338 - (36 - 2 * r), 95 - r, 72 - 4 * r, 1, 5);
    box(50, 186, 77, 186, 5);
    box(84, 185, 101, 186, 5);
    box(150, 189, 163, 189, 5);
    box(292, 199, 373, 200, 5);
  }

  function bake(period, december) {
    const lit = LIT(period);
    seed = R.SEED;
    mask = outline();
    sky(period);
    stars = starField(period);
    sunOrMoon(period);
    clouds(period);
    farCity(period, lit);
    nearRoofs(period, lit);
    scaffold();
    letters(december);
    chimney();
    deck();
    machineHouse();
    garden();
    telescope();
    dish();
    tank();
    chairAndBag();
    festoons(lit);
    if (december) snow();
  }

  function pigeon(i, t, night) {
    const perch = R.PIGEONS[i];
    const x0 = perch[0];
    const y0 = perch[1];
    const dist = perch[2];
    if (night) {
      put(PIG.sleep, x0 - 4, y0 - 5, false);
      return;
    }
    const L = 17 + 4 * i;
    const s = t + 5.3 * i;
    const u = s % L;
    const back = Math.floor(s / L) % 2;
    const home = back ? x0 + dist : x0;
    const dir = Math.sign(dist) * (back ? -1 : 1);
    if (u < 1.6) {
      const p = u / 1.6;
      const x = round(home + dir * Math.abs(dist) * p);
      const y = round(y0 - 22 * Math.sin(Math.PI * p));
      put(Math.floor(12 * t) % 2 ? PIG.up : PIG.down, x - 4, y - 5, dir < 0);
      return;
    }
    const hop = (Math.floor(u / 1.7) % 3) - 1;
    const x = (back ? x0 : x0 + dist) + 2 * hop;
    const y = y0 - (u % 1.7 < 0.12 ? 1 : 0);
    const right = Math.floor(u / 2.9 + i) % 2 === 1;
    const peck = Math.floor(1.4 * u + i) % 4 === 0;
    put(peck ? PIG.peck : PIG.idle, x - 4, y - 5, !right);
  }

  function draw(t, st) {
    const lit = LIT(st.period);
    if (lit) {
      const c = Math.sin(13 * t) <= -0.9 ? 27 : 29;
      for (let i = 0; i < halo.length; i += 2) LU.px(halo[i], halo[i + 1], c, 2);
      if (Math.floor(1.2 * t) % 2 === 1) {
        LU.px(191, 6, 16, 2);
        LU.px(192, 6, 16, 2);
        LU.px(192, 5, 16, 2);
      }
    }
    for (let i = 0; i < stars.length / 3; i += 7) {
      if (Math.sin(3 * t + i) > 0.6) LU.px(stars[3 * i], stars[3 * i + 1], 1, 2);
    }
    // chimney smoke: puffs grow, drift right on a curve and thin out
    for (let k = 0; k < 14; k++) {
      const u = (((0.16 * t + k / 14) % 1) + 1) % 1;
      const cx = round((k % 2 ? 41 : 32) + 40 * u * u + 2 * Math.sin(1.3 * t + k));
      const cy = round(88 - 58 * u);
      const r = 1 + round(5 * u);
      if (u < 0.55) disc(cx, cy, r, u < 0.25 ? 5 : 4);
      else LU.dither(cx - r, cy - r, 2 * r + 1, 2 * r + 1, 4, 0, u < 0.8 ? 'checker' : 'quarter');
    }
    const wind = Math.sin(0.4 * t) + 0.3 * Math.sin(1.3 * t);
    box(332, 61, 343, 61, 2);
    if (Math.abs(wind) < 0.15) box(337, 52, 338, 60, 0);
    else put(COCK, 334, 53, wind < 0);
    const d = (24 * t) % 90;
    if (d < 50) LU.px(320, 151 + Math.floor(d), 9, 0);
    const night = st.period === 'night';
    for (let i = 0; i < R.PIGEONS.length; i++) pigeon(i, t, night);
    if (st.december) {
      for (let i = 0; i < 60; i++) {
        const x = (97 * i + round(3 * Math.sin(0.8 * t + i))) % 384;
        if (x < 0) continue; // a remainder keeps the dividend's sign
        LU.px(x, (53 * i + t * (7 + (i % 5))) % 240, 5, 2);
      }
    }
  }

  function drawOpened(prop) {
    const k = Math.floor(8 * LU.time) % 2;
    if (prop === 'box') {
      box(84, 176, 101, 178, 13);
      box(84, 179, 101, 179, 11);
      box(85, 186, 100, 188, 0);
      LU.px(90 + k, 184, 19, 2);
    } else if (prop === 'case') {
      box(150, 182, 163, 184, 11);
      box(150, 185, 150, 189, 10);
      box(151, 190, 162, 192, 0);
      LU.px(156 + k, 188, 19, 2);
    } else if (prop === 'dish') {
      for (let r = 0; r <= 7; r += 0.5) {
        for (let arm = 0; arm < 2; arm++) {
          const a = -8 * LU.time + 0.8 * r + arm * Math.PI;
          LU.px(243 + round(0.6 * r * Math.cos(a)), 174 + round(r * Math.sin(a)), arm ? 31 : 29, 2);
        }
      }
    } else if (prop === 'bag') {
      box(341, 190, 350, 191, 0);
      LU.px(344 + k, 187, 19, 2);
      LU.px(347 - k, 186, 5, 2);
    }
  }

  LU.SCENES.rooftop = Object.freeze({
    id: 'rooftop',
    name: 'Tag',
    link: 'lift',
    dir: 'up',
    from: 'verod',
    feet: R.FEET,
    x0: 24,
    x1: 360,
    entryX: 192,
    exitX: 192,
    lift: true,
    shift: null, // follows the time of day
    // A window shorter than the picture loses the roof deck's bottom rows,
    // not the sky with the moon and the mast's light.
    cropTop: 0,
    when: null,
    // the machine house hides the cables down to its doorway's top
    shaftTop: 159,
    indicator: R.INDICATOR,
    guests: Object.freeze(['turist', 'oberst', 'teenager', 'skeptiker', 'stuepige']),
    // prettier-ignore
    spots: Object.freeze([
      Object.freeze({ tool: 'pendulum', x: 110, face: -1, prop: 'box' }), // the gardener's box
      Object.freeze({ tool: 'penlight', x: 142, face: 1, prop: 'case' }), // the telescope's case
      Object.freeze({ tool: 'disc', x: 222, face: 1, prop: 'dish' }), // the dish is a trance disc
      Object.freeze({ tool: 'wand', x: 330, face: 1, prop: 'bag' }), // the beach bag
    ]),
    bake,
    draw,
    drawOpened,
  });
  // The geometry the tests pin, and the lists of the last bake.
  LU.ROOFTOP = Object.freeze({ R, mask: () => mask, halo: () => halo, stars: () => stars });
})();

'use strict';
// Away scene "street": the street outside the hotel's front door, reached on
// foot through the lobby. Four townhouses with a bakery, a kiosk with a pagoda
// roof, a tram stop, a busker's pitch and three street lamps; at the right edge
// the hotel's own front with its neon sign, canopy and revolving door.
(function () {
  LU.SCENES = LU.SCENES || {};

  const round = (v) => Math.floor(v + 0.5); // halves upwards

  // prettier-ignore
  const S = {
    FEET: 206,
    LAMPS: [20, 166, 252],
    DOOR: 352, // the revolving door's axis
    // x0, x1 (exclusive), roof line, base, shade, trim, window columns
    HOUSES: [
      { x0: 0,   x1: 96,  roof: 32, base: 18, shade: 17, trim: 19, wins: [10, 36, 62] },
      { x0: 96,  x1: 178, roof: 46, base: 21, shade: 20, trim: 22, wins: [106, 130, 154] },
      { x0: 178, x1: 262, roof: 28, base: 15, shade: 14, trim: 16, wins: [188, 212, 236] },
      { x0: 262, x1: 312, roof: 40, base: 7,  shade: 6,  trim: 8,  wins: [272, 292],
        // At night the period darkens 7 and 8 to 6, the night sky's own
        // colour, and the house would melt into the sky with its windows
        // floating; baked two blues lighter it showed as 7, the brightest
        // facade of the night street. So its wall turns slate at night (shown
        // as 1 over a quarter of 0) and keeps its blue trim (shown as 7).
        night: { base: 3, shade: 2, trim: 9 } },
    ],
    WINDOW_ROWS: [12, 44, 76], // below the roof line
    CARS: [16, 8, 18, 21, 4],
    CAR: { cycle: 19, onScreen: 7, y: 223 },
    SEED: 11,
  };

  const LIT = (period) => period === 'evening' || period === 'night';

  // Columns and rows both inclusive, as the place's plan is written.
  const box = LU.box;

  const disc = LU.disc;

  function ring(cx, cy, r, c) {
    for (let a = 0; a < 40; a++) {
      const ang = (2 * Math.PI * a) / 40;
      LU.px(round(cx + r * Math.cos(ang)), round(cy + r * Math.sin(ang)), c);
    }
  }

  // Lehmer's MINSTD, restarted at every bake.
  let seed = S.SEED;
  const draw01 = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };

  function sky(period) {
    const c = LU.PERIODS[period].sky;
    for (let b = 0; b < 4; b++) box(0, 15 * b, 383, 15 * b + 14, c[b]);
    for (let b = 1; b < 4; b++) {
      LU.dither(0, 15 * b - 3, 384, 3, c[b], 0, 'checker');
      LU.dither(0, 15 * b - 6, 384, 3, c[b], 0, 'quarter');
    }
    if (period === 'night') {
      for (let k = 0; k < 40; k++) {
        const x = Math.floor(draw01() * 312);
        const y = Math.floor(draw01() * 40);
        LU.px(x, y, draw01() < 0.2 ? 9 : 5, 2);
      }
      disc(140, 18, 6, 19, 2);
      disc(143, 16, 5, c[1], 0);
    } else if (period === 'morning') {
      disc(140, 34, 8, 19, 2);
      disc(140, 34, 5, 5, 2);
    } else if (period === 'midday') {
      disc(232, 12, 7, 19, 2);
      disc(232, 12, 4, 5, 2);
    }
    if (period === 'evening') {
      for (const [x, y, w] of [
        [10, 10, 70],
        [150, 22, 90],
        [200, 6, 40],
      ]) {
        LU.rect(x, y, w, 2, 16);
        LU.rect(x + 5, y + 2, w - 10, 1, 30);
      }
    } else if (period !== 'night') {
      for (const [x, y, w] of [
        [30, 12, 30],
        [190, 16, 40],
      ]) {
        LU.rect(x, y, w, 4, 5);
        LU.rect(x + 5, y - 3, w - 14, 3, 5);
        LU.rect(x + 3, y + 4, w - 6, 1, 4);
      }
    }
  }

  function window(x, y, trim, lit) {
    box(x - 1, y - 1, x + 12, y + 18, trim);
    box(x - 2, y + 19, x + 13, y + 20, trim);
    if (lit) {
      box(x, y, x + 11, y + 17, 19, 2);
      box(x, y + 15, x + 11, y + 17, 18, 2);
      box(x, y, x + 1, y + 17, 16, 2);
      box(x + 10, y, x + 11, y + 17, 16, 2);
    } else {
      box(x, y, x + 11, y + 17, 7);
      for (let i = 0; i < 12; i++) LU.px(x + 11 - i, y + i, 8);
      LU.dither(x, y, 12, 2, 6);
    }
    box(x + 6, y, x + 6, y + 17, trim);
    box(x, y + 8, x + 11, y + 8, trim);
  }

  function houses(period, lit) {
    for (const house of S.HOUSES) {
      const h = period === 'night' && house.night ? Object.assign({}, house, house.night) : house;
      box(h.x0, h.roof, h.x1 - 1, 189, h.base);
      LU.dither(h.x0, h.roof, h.x1 - h.x0, 190 - h.roof, h.shade, 0, 'quarter');
      box(h.x1 - 2, h.roof, h.x1 - 1, 189, h.shade);
      box(h.x0, h.roof, h.x0, 189, h.trim);
      box(h.x0 - 1, h.roof - 4, h.x1, h.roof - 1, h.trim);
      box(h.x0 - 1, h.roof - 1, h.x1, h.roof - 1, h.shade);
      for (const dy of S.WINDOW_ROWS) {
        const y = h.roof + dy;
        box(h.x0, y + 22, h.x1 - 1, y + 22, h.shade);
        for (const cx of h.wins) {
          // the lit draw is only taken when the windows can be lit at all
          window(cx, y, h.trim, lit && draw01() < 0.5);
          if (draw01() < 0.4) {
            box(cx - 2, y + 19, cx + 13, y + 21, 11);
            for (let k = 0; k < 6; k++) LU.px(cx - 1 + 3 * k, y + 18, k % 2 ? 16 : 22);
          }
        }
      }
    }
  }

  function roofs() {
    box(0, 20, 95, 27, 15);
    for (let x = 0; x <= 95; x += 4) box(x, 20, x, 27, 14);
    box(40, 12, 53, 21, 15);
    box(42, 14, 51, 21, 7);
    box(41, 11, 52, 12, 14);
    box(70, 8, 75, 21, 11);
    box(69, 7, 76, 8, 3);
    box(120, 34, 125, 41, 11);
    box(119, 33, 126, 34, 3);
    box(150, 36, 154, 41, 11);
    for (let s = 0; s < 4; s++) LU.rect(186 + 8 * s, 24 - 4 * s, 68 - 16 * s, 4, 15);
    box(214, 6, 225, 9, 16);
    disc(220, 14, 2, 19);
    box(270, 28, 303, 35, 1);
    for (let x = 270; x <= 303; x += 3) box(x, 28, x, 35, 2);
    box(290, 20, 294, 29, 11);
    box(289, 19, 295, 20, 3);
  }

  function ground() {
    box(0, 184, 311, 189, 2);
    box(0, 184, 311, 184, 3);
    box(0, 190, 383, 213, 4);
    box(0, 190, 383, 192, 3);
    LU.dither(0, 190, 384, 3, 2, 0, 'quarter');
    for (let x = 0; x < 384; x += 24) box(x, 193, x, 213, 3);
    box(0, 202, 383, 202, 3);
    box(0, 214, 383, 216, 5);
    box(0, 216, 383, 216, 3);
    box(0, 217, 383, 239, 1);
    LU.dither(0, 218, 384, 22, 2, 0, 'quarter');
    for (const y of [224, 233]) {
      box(0, y, 383, y + 1, 3);
      box(0, y, 383, y, 4);
    }
    for (let x = 6; x < 384; x += 32) box(x, 228, x + 11, 228, 3);
  }

  function bakery(lit) {
    const l = lit ? 2 : 0;
    box(4, 132, 87, 141, 10);
    box(4, 132, 87, 132, 11);
    LU.text('BAGER', 31, 134, 18, l);
    box(6, 146, 55, 183, 11);
    if (lit) box(8, 148, 53, 181, 19, 2);
    else {
      box(8, 148, 53, 181, 9);
      LU.dither(8, 148, 46, 34, 8, 0, 'quarter');
    }
    box(8, 160, 53, 161, 12, l);
    box(8, 172, 53, 173, 12, l);
    const loaves = [13, 12, 13, 17, 12, 13];
    for (let i = 0; i < 6; i++) {
      box(11 + 7 * i, 155, 15 + 7 * i, 159, loaves[i], l);
      LU.px(12 + 7 * i, 155, 19, l);
    }
    for (let i = 0; i < 4; i++) {
      disc(15 + 11 * i, 168, 3, i % 2 ? 13 : 17, l);
      LU.px(15 + 11 * i, 168, 16, l);
    }
    box(12, 176, 49, 181, 5, l);
    const cakes = [16, 18, 13, 29, 16];
    for (let i = 0; i < 5; i++) box(14 + 7 * i, 177, 18 + 7 * i, 179, cakes[i], l);
    box(62, 148, 79, 189, 11);
    box(64, 150, 77, 187, 12);
    if (lit) box(66, 152, 75, 165, 19, 2);
    else box(66, 152, 75, 165, 8);
    LU.px(76, 172, 18);
    box(60, 146, 81, 147, 10);
    box(84, 124, 95, 124, 0);
    box(89, 125, 89, 127, 0);
    if (lit) {
      LU.light(4, 146, 54, 44, 2);
      LU.light(56, 182, 6, 24, 2);
    }
  }

  function kiosk(lit) {
    const l = lit ? 2 : 0;
    box(104, 158, 143, 205, 20);
    box(106, 160, 141, 205, 21);
    box(104, 204, 143, 205, 20);
    if (lit) box(108, 168, 139, 185, 19, 2);
    else box(108, 168, 139, 185, 8);
    const mags = [16, 5, 7, 18, 22, 15, 29, 5];
    for (let i = 0; i < 8; i++) LU.rect(109 + 4 * i, 170 + 2 * (i % 2), 3, 12 - 2 * (i % 3), mags[i], l);
    box(106, 186, 141, 188, 13);
    box(106, 189, 141, 189, 11);
    for (const x of [108, 116, 124, 132, 140]) LU.rect(x, 192, 6, 11, 20);
    box(104, 158, 143, 165, 20);
    LU.text('KIOSK', 110, 159, 19, l);
    for (let r = 0; r < 8; r++) box(100 + r, 150 - r, 147 - r, 150 - r, r < 2 ? 20 : r % 2 ? 22 : 21);
    box(122, 140, 125, 142, 18);
    LU.px(123, 139, 19);
    box(98, 150, 149, 150, 18);
    box(98, 151, 149, 151, 17);
    box(100, 152, 147, 152, 0);
    if (lit) LU.light(104, 166, 40, 40, 2);
  }

  function tramStop() {
    box(182, 150, 247, 152, 2);
    box(182, 150, 247, 150, 4);
    box(183, 153, 184, 205, 3);
    box(245, 153, 246, 205, 3);
    LU.dither(186, 153, 58, 40, 9);
    box(186, 153, 243, 153, 4);
    box(186, 192, 243, 192, 3);
    box(190, 190, 229, 192, 12);
    box(190, 190, 229, 190, 13);
    box(192, 193, 193, 205, 2);
    box(226, 193, 227, 205, 2);
    box(192, 138, 237, 147, 18);
    box(193, 139, 236, 146, 19);
    LU.text('SPORVOGN', 199, 140, 0, 0, true);
    box(214, 148, 215, 149, 2);
    box(216, 160, 239, 179, 7);
    box(216, 160, 239, 160, 8);
    box(217, 179, 238, 179, 6);
    LU.text('HITTE', 218, 163, 5, 0, true);
    LU.text('GODS', 220, 170, 5, 0, true);
    box(226, 176, 229, 176, 0);
    box(198, 160, 209, 175, 5);
    const lines = [10, 8, 10, 6];
    for (let i = 0; i < 4; i++) LU.rect(199, 161 + 2 * i, lines[i], 1, 3);
  }

  function busker() {
    box(270, 199, 297, 205, 11);
    box(270, 199, 297, 199, 12);
    box(296, 200, 298, 204, 11);
    box(282, 201, 285, 202, 18);
    LU.px(272, 205, 10);
    LU.px(295, 205, 10);
    box(300, 202, 307, 205, 0);
    box(301, 200, 306, 201, 0);
    LU.px(302, 202, 18);
    LU.px(305, 203, 18);
    box(286, 182, 303, 193, 13);
    box(286, 182, 303, 182, 12);
    LU.text('TAK', 289, 186, 10, 0, true);
    box(288, 194, 289, 197, 13);
  }

  function postAndBike() {
    box(166, 162, 174, 174, 16);
    box(166, 162, 174, 163, 15);
    box(168, 166, 172, 166, 0);
    LU.px(170, 170, 18);
    box(167, 160, 173, 161, 15);
    ring(30, 199, 6, 0);
    ring(50, 199, 6, 0);
    for (let i = 0; i < 12; i++) {
      LU.px(31 + i, 196 - round(0.2 * i), 16);
      LU.px(30 + round(0.5 * i), 199 - round(0.5 * i), 16);
      LU.px(43 - round(0.4 * i), 194 + round(0.4 * i), 16);
    }
    box(33, 189, 37, 189, 0);
    box(35, 190, 35, 193, 0);
    box(46, 189, 49, 189, 0);
    box(47, 190, 47, 193, 0);
    box(48, 194, 49, 198, 3);
  }

  function hotelFront(lit) {
    const l = lit ? 2 : 0;
    box(312, 0, 383, 189, 2);
    for (let y = 6; y <= 182; y += 8) box(312, y, 383, y, 1);
    box(312, 0, 313, 189, 3);
    box(382, 0, 383, 189, 1);
    for (const wy of [6, 50, 94]) {
      for (const wx of [338, 360]) {
        LU.rect(wx - 2, wy - 2, 16, 30, 3);
        LU.rect(wx, wy, 12, 26, lit ? 15 : 6, l);
        LU.rect(wx, wy, 3, 26, 16, l);
        LU.rect(wx + 9, wy, 3, 26, 16, l);
        box(wx + 5, wy, wx + 6, wy + 25, 3);
        LU.rect(wx - 3, wy + 28, 18, 2, 4);
        if (lit) {
          box(wx + 3, wy + 22, wx + 8, wy + 25, 18, 2);
          LU.px(wx + 6, wy + 21, 19, 2);
        }
      }
    }
    box(316, 24, 329, 77, 0);
    box(315, 23, 330, 23, 17);
    box(315, 78, 330, 78, 17);
    box(330, 30, 333, 30, 17);
    box(330, 70, 333, 70, 17);
    box(326, 126, 379, 134, 1);
    LU.text('VEROD LUNARA', 330, 128, 18, l, true);
    box(334, 148, 369, 189, 1);
    box(336, 150, 367, 189, lit ? 15 : 14, l);
    LU.dither(336, 150, 32, 40, 9, l, 'quarter');
    box(334, 148, 369, 150, 17);
    box(334, 148, 335, 189, 17);
    box(368, 148, 369, 189, 17);
    box(334, 148, 369, 148, 18);
    box(332, 188, 371, 189, 3);
    for (let x = 322, k = 0; x < 384; x += 3, k++) box(x, 140, x + 2, 145, k % 2 ? 5 : 16);
    box(320, 139, 383, 139, 15);
    box(320, 146, 383, 147, 15);
    for (let x = 323; x <= 383; x += 6) LU.px(x, 148, 15);
    box(338, 190, 367, 213, 15);
    LU.px(338, 213, 14);
    LU.px(367, 213, 14);
    box(323, 148, 324, 211, 17);
    box(323, 148, 323, 211, 18);
    box(322, 211, 325, 212, 17);
    box(373, 182, 380, 189, 12);
    box(373, 182, 380, 182, 13);
    disc(377, 174, 6, 21);
    LU.dither(371, 168, 12, 12, 20, 0, 'quarter');
    LU.px(375, 171, 22);
    if (lit) {
      LU.light(334, 148, 36, 42, 2);
      LU.lightTrap(352, 190, 30, 46, 24);
    }
  }

  function lamps(lit) {
    for (const x of S.LAMPS) {
      box(x - 2, 202, x + 2, 205, 0);
      box(x - 1, 120, x + 1, 201, 1);
      box(x, 120, x, 201, 2);
      box(x - 3, 150, x + 3, 151, 1);
      box(x - 4, 108, x + 4, 109, 0);
      if (lit) box(x - 3, 110, x + 3, 118, 19, 2);
      else box(x - 3, 110, x + 3, 118, 4);
      box(x - 3, 118, x + 3, 119, 0);
      box(x, 106, x, 107, 0);
      if (lit) LU.lightTrap(x, 120, 8, 44, 86);
      else box(x - 2, 111, x - 2, 116, 5);
    }
    box(250, 126, 261, 137, 18);
    box(251, 127, 260, 136, 19);
    LU.text('T', 254, 129, 0, 0, true);
  }

  function snow() {
    box(0, 18, 95, 19, 5);
    box(40, 10, 53, 11, 5);
    box(95, 41, 178, 42, 5);
    box(178, 23, 185, 23, 5);
    for (let s = 0; s < 4; s++) LU.rect(186 + 8 * s, 23 - 4 * s, 68 - 16 * s, 1, 5);
    box(261, 35, 312, 36, 5);
    box(270, 27, 303, 27, 5);
    box(98, 149, 149, 149, 5);
    box(182, 149, 247, 149, 5);
    box(320, 138, 383, 138, 5);
    box(0, 211, 383, 213, 5);
    LU.dither(0, 209, 384, 2, 5);
    box(0, 217, 383, 218, 5);
    LU.dither(0, 219, 384, 2, 5);
    for (const h of S.HOUSES) {
      for (const dy of S.WINDOW_ROWS)
        for (const cx of h.wins) box(cx - 2, h.roof + dy + 19, cx + 13, h.roof + dy + 19, 5);
    }
    disc(352, 141, 5, 21);
    disc(352, 141, 2, 2);
    LU.px(352, 147, 16);
    LU.px(351, 148, 16);
    LU.px(353, 148, 16);
  }

  function bake(period, december) {
    const lit = LIT(period);
    seed = S.SEED;
    sky(period);
    houses(period, lit);
    roofs();
    ground();
    bakery(lit);
    kiosk(lit);
    tramStop();
    busker();
    postAndBike();
    hotelFront(lit);
    lamps(lit);
    if (december) snow();
  }

  const NEON = 'LUNARA';

  function car(t, lit) {
    const k = Math.floor(t / S.CAR.cycle);
    const u = (t % S.CAR.cycle) / S.CAR.onScreen;
    if (u >= 1) return;
    const dir = k % 2 ? -1 : 1;
    const x = dir > 0 ? round(-40 + 464 * u) : round(424 - 464 * u);
    const c = S.CARS[k % 5];
    box(x, 223, x + 33, 230, c);
    box(x + 7, 217, x + 24, 222, c);
    box(x + 9, 218, x + 14, 222, 9);
    box(x + 17, 218, x + 22, 222, 9);
    box(x + 2, 229, x + 31, 229, 0);
    box(x + 2, 224, x + 31, 224, 5);
    disc(x + 7, 231, 3, 0);
    disc(x + 27, 231, 3, 0);
    LU.px(x + 7, 231, 4);
    LU.px(x + 27, 231, 4);
    const front = dir > 0 ? x + 33 : x;
    const back = dir > 0 ? x : x + 33;
    LU.px(front, 225, lit ? 19 : 5, lit ? 2 : 0);
    LU.px(back, 225, 16, lit ? 2 : 0);
    if (lit) {
      for (let i = 1; i <= 13; i++) {
        LU.dither(front + i * dir, 224 - Math.floor(i / 4), 1, 2 + Math.floor(i / 2), 19, 2, 'quarter');
      }
    }
  }

  function draw(t, st) {
    const lit = LIT(st.period);
    const neon = Math.sin(13 * t + 1) <= -0.9 ? 27 : 29;
    for (let i = 0; i < NEON.length; i++) LU.text(NEON[i], 321, 27 + 8 * i, neon, 2);
    // the revolving door: the wings behind the axis first, those in front last
    for (let pass = 0; pass < 2; pass++) {
      for (let k = 0; k < 4; k++) {
        const a = 0.9 * t + (k * Math.PI) / 2;
        const x = S.DOOR + round(14 * Math.cos(a));
        const front = Math.sin(a) > 0;
        if (front !== (pass === 1)) continue;
        if (front) {
          box(x, 151, x + 1, 189, 17);
          box(x, 151, x, 189, 18);
        } else box(x, 153, x, 188, 11);
      }
    }
    box(351, 150, 352, 189, 17);
    // the bakery's kringle swings in the wind
    const kx = 90 + round(1.2 * Math.sin(1.7 * t));
    box(89, 125, 89, 127, 0);
    // A crust-brown rim: the sign's gold is the bakery wall's own gold, and
    // without it the kringle vanishes into the wall by day.
    disc(kx - 2, 132, 4, 11);
    disc(kx + 2, 132, 4, 11);
    box(kx - 4, 134, kx + 4, 137, 11);
    disc(kx - 2, 132, 3, 18);
    disc(kx + 2, 132, 3, 18);
    disc(kx - 2, 132, 1, 17);
    disc(kx + 2, 132, 1, 17);
    box(kx - 3, 135, kx + 3, 136, 18);
    LU.px(kx, 128, 17);
    if (st.december) {
      for (let x = 0; x <= 310; x += 2) LU.px(x, 66 + round(10 * Math.sin((Math.PI * x) / 312)), 0);
      for (let x = 12; x <= 298; x += 26) {
        const y = 67 + round(10 * Math.sin((Math.PI * x) / 312)) + (Math.sin(2 * t + x) > 0.7 ? 1 : 0);
        // a woven paper heart: red and white rows
        box(x - 2, y + 1, x - 1, y + 1, 16, 2);
        box(x + 1, y + 1, x + 2, y + 1, 16, 2);
        box(x - 2, y + 2, x - 1, y + 2, 5, 2);
        box(x + 1, y + 2, x + 2, y + 2, 5, 2);
        box(x - 2, y + 3, x + 2, y + 3, 16, 2);
        box(x - 1, y + 4, x + 1, y + 4, 5, 2);
        LU.px(x, y + 5, 16, 2);
      }
      for (let i = 0; i < 60; i++) {
        const x = (97 * i + round(3 * Math.sin(0.8 * t + i))) % 384;
        if (x < 0) continue; // a remainder keeps the dividend's sign
        LU.px(x, (53 * i + t * (7 + (i % 5))) % 240, 5, 2);
      }
    }
    car(t, lit);
  }

  function drawOpened(prop) {
    const k = Math.floor(8 * LU.time) % 2;
    if (prop === 'bakery') {
      box(64, 150, 77, 187, 0);
      box(78, 150, 81, 187, 12);
      box(64, 186, 77, 187, 19, 2);
      box(70, 150, 70, 167, 3, 2);
      LU.rect(69 + round(3 * Math.sin(5 * LU.time)), 168, 3, 3, 18, 2);
    } else if (prop === 'kiosk') {
      box(138, 168, 139, 185, 0);
      box(142, 182, 149, 184, 13);
      box(144, 176, 147, 181, 7);
      LU.px(144, 174, 6, 2);
      LU.px(146, 173, 16, 2);
      LU.px(147, 175, 18, 2);
    } else if (prop === 'lost') {
      box(216, 180, 239, 183, 7);
      box(217, 168, 238, 178, 0);
      LU.px(222 + k, 172, 19, 2);
      LU.px(230 - k, 175, 5, 2);
    } else if (prop === 'case') {
      box(270, 190, 297, 191, 11);
      box(296, 192, 297, 198, 11);
      box(271, 199, 296, 204, 15);
      box(271, 199, 296, 199, 14);
      for (let u = -6; u <= 6; u++) {
        for (let v = -3; v <= 3; v++) {
          const r = Math.sqrt((u / 2) * (u / 2) + v * v);
          if (r > 3.2) continue;
          LU.px(284 + u, 202 + v, Math.floor(2 * r + 6 * LU.time) % 2 ? 28 : 5, 2);
        }
      }
    }
  }

  LU.SCENES.street = Object.freeze({
    id: 'street',
    name: 'Gaden',
    link: 'push',
    from: 'verod',
    feet: S.FEET,
    x0: 16,
    x1: 318,
    entryX: 350, // in front of the revolving door
    exitX: 360,
    lift: false,
    shift: null, // follows the time of day
    // Both ends hold something: the moon and the sun near the top, the
    // passing car's wheels and the lower tram rail near the bottom. Of the 24
    // rows a 16:9 window loses, 16 go from the sky (the moon keeps most of its
    // crescent) and 8 from the road (the wheels keep their upper half).
    cropTop: 16,
    when: null,
    guests: Object.freeze([
      'turist',
      'forretning',
      'loeber',
      'bedstemor',
      'skeptiker',
      'teenager',
      'julemand',
    ]),
    // prettier-ignore
    spots: Object.freeze([
      Object.freeze({ tool: 'pendulum', x: 52, face: 1, prop: 'bakery' }), // the baker's kitchen timer
      Object.freeze({ tool: 'pen', x: 156, face: -1, prop: 'kiosk' }), // a cup of pens on the counter
      Object.freeze({ tool: 'penlight', x: 206, face: 1, prop: 'lost' }), // the lost-and-found box
      Object.freeze({ tool: 'disc', x: 262, face: 1, prop: 'case' }), // a record in the busker's case
    ]),
    bake,
    draw,
    drawOpened,
  });
  LU.STREET = Object.freeze(S);
})();

'use strict';
// Away scene "museum": a dark gallery at night, reached only from the metro
// platform through an iris at the parked train's first door. Lit by five
// ceiling spotlights and a wash on a portrait whose eyes wander; a crown under
// glass with an alarm light, a sarcophagus, a Tyrannosaurus and a skylight
// with the moon and twinkling stars.
(function () {
  LU.SCENES = LU.SCENES || {};

  const round = (v) => Math.floor(v + 0.5); // halves upwards
  const mod = (a, n) => ((a % n) + n) % n;

  // prettier-ignore
  const G = {
    FEET: 208,
    SPOTS: [[72, 40], [115, 46], [182, 84], [240, 40], [304, 140]], // column, beam width at the floor
    WASH: [140, 84, 88, 72],     // the portrait's light: x, y, w, h
    // The station's light coming up the stairwell: x, y, w, h. At the
    // gallery's darkening its greys would all be black, and the hypnotist
    // would come up out of a black hole.
    STAIR_GLOW: [12, 146, 32, 62],
    PORTRAIT_X: 148,             // the portrait's left inner edge
    SWUNG: 26,                   // how far it swings aside to show the safe
    PUPILS: [178, 185, 104],     // the baked pupils' columns and row
    GAZE: [0, -1, -1, 0, 1, 1],  // one gaze every 2.5 s
    ALARM: [130, 186],
    STARS: 9,
    ROPE: { x: 158, n: 52, y: 191, sag: 5 },
    // The night guard's stepladder by the skeleton: the jaw hangs 60 rows
    // over the floor, out of reach, so the hypnotist climbs it to search
    // there (the jaw's spot stands on its top, row `top`).
    LADDER: { x0: 288, x1: 304, top: 151 },
  };

  // Columns and rows both inclusive, as the place's plan is written.
  const box = LU.box;

  // A straight line of s × s squares, thick for the skeleton, thin elsewhere.
  function bone(x0, y0, x1, y1, c = 4, s = 2) {
    const n = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0));
    if (n === 0) {
      LU.rect(x0, y0, s, s, c);
      return;
    }
    for (let i = 0; i <= n; i++)
      LU.rect(round(x0 + ((x1 - x0) * i) / n), round(y0 + ((y1 - y0) * i) / n), s, s, c);
  }

  function lights() {
    for (let i = 0; i < G.SPOTS.length; i++) LU.lightTrap(G.SPOTS[i][0], 51, 6, G.SPOTS[i][1], 161);
    LU.light(G.WASH[0], G.WASH[1], G.WASH[2], G.WASH[3]);
  }

  function portrait(dx, g) {
    const x = G.PORTRAIT_X + dx;
    // gilt frame
    box(x - 4, 86, x + 71, 149, 17);
    box(x - 3, 87, x + 70, 148, 18);
    box(x - 3, 87, x + 70, 87, 19);
    box(x, 90, x + 67, 145, 17);
    // a dusky landscape
    box(x + 1, 91, x + 66, 144, 20);
    LU.dither(x + 1, 91, 66, 20, 21);
    box(x + 1, 113, x + 66, 113, 21);
    LU.dither(x + 1, 114, 66, 4, 22, 0, 'quarter');
    // the lady
    box(x + 22, 96, x + 45, 125, 10);
    box(x + 18, 108, x + 49, 144, 10);
    box(x + 26, 99, x + 41, 115, 25);
    box(x + 27, 98, x + 40, 98, 25);
    box(x + 28, 116, x + 39, 117, 24);
    box(x + 31, 118, x + 36, 121, 25);
    LU.rect(x + 29, 104, 3, 2, 5);
    LU.rect(x + 36, 104, 3, 2, 5);
    LU.px(x + 30 + g, 104, 0);
    LU.px(x + 37 + g, 104, 0);
    LU.rect(x + 29, 103, 3, 1, 24);
    LU.rect(x + 36, 103, 3, 1, 24);
    LU.rect(x + 33, 108, 2, 2, 24);
    box(x + 31, 112, x + 36, 112, 23);
    LU.px(x + 30, 111, 23);
    LU.px(x + 37, 111, 23);
    box(x + 20, 122, x + 47, 144, 1);
    box(x + 16, 128, x + 51, 144, 1);
    LU.rect(x + 30, 122, 8, 3, 25);
    box(x + 24, 134, x + 43, 138, 25);
    box(x + 26, 135, x + 41, 135, 24);
    // brass plaque
    box(x + 28, 150, x + 39, 153, 18);
    box(x + 29, 151, x + 38, 151, 17);
  }

  function sarcophagus() {
    box(226, 204, 253, 207, 10);
    box(228, 152, 251, 177, 18);
    box(230, 178, 249, 195, 18);
    box(231, 196, 248, 203, 18);
    box(228, 152, 229, 177, 17);
    box(230, 178, 231, 203, 17);
    for (let y = 154; y <= 175; y += 3) {
      box(228, y, 233, y, 7);
      box(246, y, 251, y, 7);
    }
    box(234, 152, 245, 153, 7);
    box(235, 156, 244, 167, 25);
    box(235, 156, 244, 157, 7);
    box(236, 160, 238, 160, 0);
    box(241, 160, 243, 160, 0);
    LU.px(235, 160, 0);
    LU.px(244, 160, 0);
    LU.rect(239, 163, 2, 2, 24);
    box(238, 168, 241, 172, 7);
    box(234, 174, 245, 176, 7);
    box(232, 179, 247, 181, 16);
    box(232, 182, 247, 183, 7);
    box(233, 185, 246, 186, 25);
    bone(234, 178, 245, 189, 17, 1);
    bone(245, 178, 234, 189, 7, 1);
    for (const y of [190, 194, 198]) for (const x of [234, 239, 244]) LU.rect(x, y, 3, 2, 17);
  }

  function tyrannosaurus() {
    box(258, 200, 381, 207, 4);
    box(258, 200, 381, 200, 5);
    box(258, 207, 381, 207, 3);
    box(316, 140, 316, 199, 2);
    box(298, 136, 298, 199, 2);
    // the far leg
    bone(336, 146, 340, 174, 3);
    bone(340, 174, 332, 196, 3);
    bone(332, 196, 344, 198, 3);
    // spine, tail and its spikes
    bone(296, 134, 336, 142);
    bone(336, 142, 360, 156);
    bone(360, 156, 384, 176);
    for (let x = 300; x <= 375; x += 5) {
      let y;
      if (x < 336) y = 134 + ((x - 296) * 8) / 40;
      else if (x < 360) y = 142 + ((x - 336) * 14) / 24;
      else y = 156 + ((x - 360) * 20) / 24;
      LU.rect(x, round(y) - 2, 1, 2, 4);
    }
    // ribs
    for (let i = 0; i <= 6; i++) {
      const x = 302 + 5 * i;
      const h = 16 + round(10 * Math.sin((Math.PI * (i + 1)) / 8));
      LU.rect(x, 138, 1, h, 4);
      LU.rect(x + 1, 137 + h, 2, 1, 4);
    }
    // the near leg
    bone(330, 144, 324, 172);
    bone(324, 172, 330, 196);
    bone(330, 196, 318, 198);
    bone(318, 198, 316, 200);
    // hip, tiny arms, neck
    box(326, 140, 337, 147, 4);
    box(328, 142, 335, 145, 3);
    bone(300, 148, 306, 154, 4, 1);
    bone(306, 154, 304, 158, 4, 1);
    bone(286, 130, 298, 136);
    // skull
    box(262, 118, 289, 129, 4);
    box(264, 116, 285, 117, 4);
    box(284, 120, 289, 131, 4);
    box(278, 120, 282, 123, 0);
    box(270, 121, 273, 123, 1);
    box(285, 124, 287, 127, 1);
    LU.rect(262, 118, 2, 2, 3);
    for (let j = 0; j <= 6; j++) LU.px(264 + 3 * j, 130, 5);
    // jaw
    box(266, 133, 285, 136, 4);
    box(284, 130, 287, 135, 4);
    for (let j = 0; j <= 5; j++) LU.px(267 + 3 * j, 132, 5);
    // label
    box(340, 192, 363, 197, 18);
    box(341, 193, 362, 196, 17);
    LU.text('T.REX', 342, 193, 0, 0, true);
  }

  function ladder() {
    const L = G.LADDER;
    for (let y = L.top + 10; y < G.FEET; y += 9) box(L.x0 + 2, y, L.x1 - 2, y, 12);
    box(L.x0 + 1, L.top + 2, L.x0 + 2, G.FEET - 1, 11);
    box(L.x1 - 2, L.top + 2, L.x1 - 1, G.FEET - 1, 11);
    box(L.x0, L.top, L.x1, L.top + 1, 13);
    box(L.x0, L.top + 2, L.x1, L.top + 2, 10);
  }

  function bake() {
    // coffered ceiling
    box(0, 0, 383, 39, 1);
    for (let x = 4; x <= 356; x += 32) {
      LU.rect(x, 4, 26, 28, 2);
      LU.rect(x + 2, 6, 22, 24, 1);
      LU.rect(x, 4, 26, 1, 3);
    }
    // the skylight and the moon
    box(158, 4, 225, 33, 3);
    box(160, 6, 223, 31, 6);
    LU.dither(160, 22, 64, 10, 7);
    box(191, 6, 192, 31, 3);
    box(160, 18, 223, 18, 3);
    for (let x = 160; x <= 222; x += 2) LU.px(x, 6, 1);
    // a crescent rather than a square with a bite, which read as an L
    LU.crescent(204, 9, 19, 2);
    // cornice
    box(0, 36, 383, 40, 4);
    box(0, 36, 383, 36, 5);
    box(0, 41, 383, 42, 2);
    // red damask: a small cross in every 16 × 16 tile and a dot at its corner
    box(0, 43, 383, 207, 15);
    for (let y = 43; y <= 185; y++) {
      const v = (y - 43) % 16;
      for (let x = 0; x < 384; x++) {
        const u = x % 16;
        if ((u === 8 && v >= 4 && v <= 10) || (v === 7 && u >= 5 && u <= 11) || (u === 0 && v === 15))
          LU.px(x, y, 14);
      }
    }
    // wainscot
    box(0, 186, 383, 207, 11);
    box(0, 185, 383, 185, 18);
    box(0, 186, 383, 186, 12);
    for (let x = 0; x <= 360; x += 24) box(x, 188, x, 205, 10);
    // parquet
    box(0, 208, 383, 239, 12);
    for (let y = 208, n = 0; y <= 236; y += 4, n++) {
      box(0, y, 383, y, 11);
      for (let x = n % 2 === 0 ? 0 : 6; x < 384; x += 12) LU.rect(x, y, 1, 4, 11);
    }
    box(0, 208, 383, 208, 13);
    // the stairs up from the metro, and the station's sign above them
    box(6, 132, 49, 207, 4);
    box(8, 134, 47, 207, 3);
    box(12, 140, 43, 207, 0);
    for (let i = 0; i <= 7; i++) {
      box(12, 200 - 8 * i, 43, 201 - 8 * i, 2);
      box(12, 202 - 8 * i, 43, 207 - 8 * i, 1);
    }
    box(12, 140, 43, 145, 0);
    box(14, 118, 41, 128, 0);
    box(15, 119, 40, 127, 15);
    LU.text('METRO', 16, 121, 5, 2, true);
    // Venus on her plinth
    box(56, 178, 87, 180, 5);
    box(58, 181, 85, 207, 4);
    box(58, 181, 59, 207, 5);
    box(84, 181, 85, 207, 3);
    box(66, 192, 77, 195, 18);
    box(69, 140, 74, 145, 5);
    box(70, 138, 73, 139, 4);
    box(73, 141, 74, 145, 4);
    LU.px(71, 143, 3);
    box(70, 146, 73, 148, 5);
    box(67, 149, 76, 161, 5);
    box(75, 149, 76, 161, 4);
    LU.rect(66, 150, 2, 3, 4);
    LU.rect(76, 150, 2, 3, 3);
    box(66, 162, 77, 177, 4);
    for (const x of [68, 71, 74, 77]) box(x, 163, x, 177, 3);
    box(65, 175, 78, 177, 5);
    // the crown in its case
    box(96, 184, 133, 207, 10);
    box(97, 185, 132, 206, 11);
    box(97, 185, 132, 185, 12);
    box(112, 194, 117, 195, 18);
    box(97, 158, 132, 183, 3);
    box(98, 159, 131, 182, 9);
    LU.dither(98, 159, 34, 24, 8, 0, 'quarter');
    box(106, 176, 123, 182, 15);
    box(106, 176, 123, 176, 16);
    box(108, 169, 121, 175, 18);
    box(108, 175, 121, 175, 17);
    for (const x of [109, 114, 119]) {
      LU.rect(x, 166, 2, 3, 18);
      LU.px(x, 165, 19);
    }
    LU.px(112, 172, 16);
    LU.px(115, 172, 22);
    LU.px(118, 172, 16);
    for (let i = 0; i <= 5; i++) LU.px(100 + i, 166 - i, 5);
    for (let i = 0; i <= 3; i++) LU.px(124 + i, 181 - i, 5);
    // the night guard's chair, his cap and thermos
    box(137, 192, 148, 193, 12);
    box(138, 194, 139, 207, 11);
    box(146, 194, 147, 207, 11);
    box(146, 176, 147, 191, 11);
    box(146, 178, 149, 179, 12);
    box(139, 188, 146, 191, 7);
    box(138, 191, 147, 191, 6);
    LU.px(142, 189, 18);
    box(151, 200, 154, 207, 21);
    box(151, 199, 154, 199, 4);
    // the portrait behind its rope
    portrait(0, 0);
    for (const p of [156, 210]) {
      LU.rect(p, 190, 2, 16, 18);
      LU.rect(p - 1, 188, 4, 3, 19);
      LU.rect(p - 3, 206, 8, 2, 17);
    }
    const R = G.ROPE;
    for (let i = 0; i <= R.n; i++)
      LU.rect(R.x + i, R.y + round(R.sag * Math.sin((Math.PI * i) / R.n)), 1, 2, 15);
    sarcophagus();
    tyrannosaurus();
    ladder();
    // the ceiling track with the spotlights
    box(0, 43, 383, 44, 0);
    for (let i = 0; i < G.SPOTS.length; i++) {
      const x = G.SPOTS[i][0];
      box(x - 3, 45, x + 3, 47, 2);
      box(x - 2, 48, x + 2, 49, 3);
      box(x - 1, 50, x + 1, 50, 19, 2);
    }
    lights();
    LU.light(14, 118, 28, 11, 0);
    LU.light(...G.STAIR_GLOW);
  }

  function draw(t) {
    const beat = Math.floor(2 * t);
    for (let i = 0; i < G.STARS; i++) {
      if (mod(3 * i + beat, 5) === 0) continue;
      LU.px(162 + ((23 * i) % 60), 8 + ((7 * i) % 12), i % 3 === 0 ? 19 : 5, 2);
    }
    LU.px(G.ALARM[0], G.ALARM[1], mod(Math.floor(1.5 * t), 2) === 1 ? 16 : 14, 2);
    const g = G.GAZE[mod(Math.floor(t / 2.5), 6)];
    if (g !== 0) {
      const P = G.PUPILS;
      LU.px(P[0], P[2], 5, 2);
      LU.px(P[1], P[2], 5, 2);
      LU.px(P[0] + g, P[2], 0, 2);
      LU.px(P[1] + g, P[2], 0, 2);
    }
    for (let i = 0; i < 6; i++) {
      LU.px(166 + 7 * i + round(3 * Math.sin(t + i)), round(60 + mod(4 * t + 23 * i, 120)), 4, 2);
    }
  }

  function drawOpened(prop) {
    const k = Math.floor(8 * LU.time) % 2;
    if (prop === 'case') {
      box(96, 150, 133, 158, 3);
      box(97, 151, 132, 157, 9);
      box(97, 158, 132, 158, 0);
      LU.px(114 + k, 164, 19, 2);
    } else if (prop === 'painting') {
      box(144, 86, 173, 149, 15);
      box(148, 100, 169, 123, 2);
      box(149, 101, 168, 122, 0);
      box(146, 100, 147, 123, 3);
      const a = round(4 * Math.sin(6 * LU.time));
      bone(159, 102, 159 + a, 116, 3, 1);
      LU.rect(157 + a, 116, 5, 4, 18, 2);
      portrait(G.SWUNG, 0);
    } else if (prop === 'sarcophagus') {
      box(228, 152, 251, 203, 0);
      box(252, 152, 255, 203, 17);
      box(253, 152, 254, 203, 18);
      box(232, 156, 247, 201, 4);
      for (let y = 158; y <= 200; y += 3) box(232, y, 247, y, 3);
      box(232, 159 + k, 247, 159 + k, 5);
      LU.rect(236, 162, 2, 1, 0);
      LU.rect(242, 162, 2, 1, 0);
      LU.px(236 + k, 162, 5, 2);
      LU.px(242 + k, 162, 5, 2);
    } else if (prop === 'jaw') {
      box(264, 133, 287, 138, 2);
      box(266, 138, 285, 141, 4);
      for (let j = 0; j <= 5; j++) LU.px(267 + 3 * j, 137, 5);
      box(272, 132, 279, 132, 6);
      LU.px(279, 132, 18, 2);
    } else {
      return;
    }
    lights();
  }

  LU.SCENES.museum = Object.freeze({
    id: 'museum',
    name: 'Museum',
    link: 'iris',
    dir: null,
    from: 'metro',
    departX: 268, // the parked train's first door on the platform
    feet: G.FEET,
    x0: 60,
    x1: 360,
    entryX: 30, // at the foot of the stairs up from the station
    exitX: 30,
    lift: false,
    shift: 2, // a museum at night: always two steps darker
    // The skylight and its moon stay; the floor's bottom rows go.
    cropTop: 0,
    when: null,
    guests: Object.freeze(['oberst', 'turist', 'bedstemor', 'skeptiker']),
    // prettier-ignore
    spots: Object.freeze([
      Object.freeze({ tool: 'penlight', x: 90, face: 1, prop: 'case' }), // beside the crown jewels
      Object.freeze({ tool: 'pendulum', x: 172, face: -1, prop: 'painting' }), // a safe behind the portrait
      Object.freeze({ tool: 'wand', x: 220, face: 1, prop: 'sarcophagus' }), // the mummy hands it over
      // between the Tyrannosaurus's teeth, searched from the top of the ladder
      Object.freeze({ tool: 'pen', x: 296, face: -1, prop: 'jaw', y: G.LADDER.top }),
    ]),
    bake,
    draw,
    drawOpened,
  });
  LU.MUSEUM = Object.freeze(G);
})();

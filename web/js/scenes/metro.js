'use strict';
// Away scene "metro": a forgotten art-deco platform two levels under the hotel,
// reached by the lift downwards. A two-car train comes in, stands with its
// doors open and leaves behind a pillar on a 30-second loop; the clock hanging
// from the vault shows the real local time. The museum is reached from here,
// from the parked train's first door.
(function () {
  LU.SCENES = LU.SCENES || {};

  const round = (v) => Math.floor(v + 0.5); // halves upwards

  // prettier-ignore
  const M = {
    FEET: 204,
    INDICATOR: [186, 152, 197, 156], // the floor indicator box over the lift door
    LAMPS: [40, 124, 262, 346],   // pendant globes' columns
    FLICKER_LAMP: 346,            // the one forgotten globe that flickers
    TRACK_X: 222,                 // nothing of the train left of this column
    PARK_X: 232,                  // the parked train's left end
    CAR_W: 76,
    CAR_STEP: 80,                 // car width and the 4-column gap
    DOOR_OFF: 30,                 // a car's door opening from its left end
    DOOR_W: 12,
    ARRIVE_FROM: 210,             // columns right of PARK_X where the train appears
    LEAVE_BY: 200,                // columns it travels left while leaving
    LOOP: 30,                     // seconds of the train's loop
    CLOCK: { x: 300, y: 52, hour: 3, minute: 4 },
    SIGN: { x: 254, y: 114, text: 'DIROVEZ PLADS' },
    // The poster across the track, whose lower edge (151) stays above the
    // standing train's roof (154): at (332, 120) the roof hid half of its
    // "VEROD", and further left it would meet the station sign.
    TRACK_POSTER: { x: 344, y: 114 },
  };

  // Columns and rows both inclusive, as the place's plan is written.
  const box = LU.box;

  function lampLight() {
    for (let i = 0; i < M.LAMPS.length; i++) LU.lightTrap(M.LAMPS[i], 50, 8, 62, 154);
  }
  // Only cones that reach the track can fall on the train: a cone is at most
  // 31 columns either side of its lamp.
  const OVER_TRACK = M.LAMPS.filter((x) => x + 31 >= M.TRACK_X);
  function trainLight() {
    for (let i = 0; i < OVER_TRACK.length; i++) LU.lightTrap(OVER_TRACK[i], 50, 8, 62, 154);
  }

  // A 30 × 38 poster: "verod" (a moon over the hotel) or "museum" (a sauropod).
  function poster(kind, x, y) {
    LU.rect(x, y, 30, 38, 0);
    LU.rect(x + 1, y + 1, 28, 36, kind === 'verod' ? 6 : 5);
    if (kind === 'verod') {
      // a crescent rather than a square with a bite, which read as an L
      LU.crescent(x + 19, y + 4, 19);
      for (let i = 0; i < 4; i++) LU.px(x + 4 + 6 * i, y + 6 + 3 * (i % 2), 5);
      LU.rect(x + 4, y + 18, 22, 12, 15);
      LU.rect(x + 4, y + 18, 22, 1, 16);
      for (let i = 0; i < 4; i++) LU.rect(x + 6 + 5 * i, y + 21, 3, 3, 19);
      LU.text('VEROD', x + 6, y + 31, 19, 0, true);
      return;
    }
    LU.rect(x + 1, y + 1, 28, 6, 21);
    LU.text('MUSEUM', x + 3, y + 2, 5, 0, true);
    LU.rect(x + 5, y + 17, 13, 6, 12);
    LU.rect(x + 7, y + 16, 9, 1, 12);
    LU.rect(x + 2, y + 19, 4, 2, 12);
    LU.rect(x + 1, y + 21, 2, 1, 12);
    for (let i = 0; i <= 6; i++) LU.rect(x + 16 + Math.floor(i / 2), y + 16 - i, 2, 2, 12);
    LU.rect(x + 19, y + 9, 5, 3, 12);
    LU.px(x + 22, y + 10, 0);
    LU.rect(x + 6, y + 23, 2, 5, 12);
    LU.rect(x + 10, y + 23, 2, 5, 12);
    LU.rect(x + 14, y + 23, 2, 5, 12);
    LU.rect(x + 1, y + 28, 28, 9, 13);
    LU.dither(x + 1, y + 28, 28, 9, 12);
  }

  // Tiles laid in 6-row courses: a joint along each course's first row and
  // upright joints every 8 columns, shifted by 4 on every other course.
  function courses(y0, y1, c) {
    for (let y = y0, n = 0; y <= y1; y += 6, n++) {
      LU.rect(0, y, 384, 1, c);
      for (let x = n % 2 === 0 ? 0 : 4; x < 384; x += 8) LU.rect(x, y, 1, 6, c);
    }
  }

  function bake() {
    // vaulted ceiling
    box(0, 0, 383, 39, 1);
    for (let ax = -16; ax <= 368; ax += 64) {
      for (let i = 0; i <= 63; i++) {
        const a = (Math.PI * i) / 63;
        LU.rect(ax + 32 + round(32 * Math.cos(a)), 36 - round(26 * Math.sin(a)), 2, 2, 2);
      }
    }
    for (let ax = -16; ax <= 368; ax += 64) box(ax - 1, 8, ax, 37, 2);
    box(0, 36, 383, 39, 3);
    box(0, 36, 383, 36, 4);
    box(0, 40, 383, 40, 18);

    // white tiles, with the forgotten cracked ones
    box(0, 41, 383, 203, 5);
    courses(41, 197, 4);
    // prettier-ignore
    const cracked = [[20, 59], [52, 113], [148, 71], [236, 59], [316, 77], [364, 131], [100, 161], [292, 101]];
    for (const [x, y] of cracked) {
      LU.rect(x + 1, y + 1, 7, 5, 3);
      LU.px(x + 3, y + 3, 2);
    }

    // art-deco band
    box(0, 92, 383, 98, 21);
    box(0, 92, 383, 92, 22);
    box(0, 98, 383, 98, 20);
    box(0, 94, 383, 94, 18);
    for (let x = 4; x <= 372; x += 16) {
      LU.rect(x + 2, 95, 4, 2, 18);
      LU.px(x + 3, 96, 19);
    }

    // green dado
    box(0, 168, 383, 203, 21);
    courses(168, 198, 20);
    box(0, 167, 383, 167, 18);

    // cobwebs in the top corners
    for (let i = 0; i <= 9; i++) {
      LU.px(i, 41 + i, 4);
      LU.px(2 * i, 41 + i, 4);
    }
    for (let i = 0; i <= 7; i++) LU.px(383 - i, 41 + i, 4);

    // lift shaft, brass door frame and the floor indicator
    box(176, 0, 207, 203, 0);
    box(178, 0, 178, 203, 1);
    box(205, 0, 205, 203, 1);
    box(173, 158, 210, 161, 17);
    box(173, 158, 210, 158, 18);
    box(173, 162, 175, 203, 17);
    box(208, 162, 210, 203, 17);
    box(...M.INDICATOR, 0);
    LU.text('M', 190, 152, 30, 2, true);

    // the pillar the train disappears behind
    box(211, 40, 221, 203, 2);
    box(211, 40, 211, 203, 3);
    box(221, 40, 221, 203, 1);
    box(209, 40, 223, 43, 3);
    box(209, 196, 223, 203, 3);

    // track pit
    box(222, 194, 383, 203, 0);
    box(222, 196, 383, 196, 2);
    box(222, 200, 383, 200, 3);
    for (let x = 224; x <= 376; x += 8) LU.rect(x, 202, 5, 2, 10);
    poster('verod', M.TRACK_POSTER.x, M.TRACK_POSTER.y);

    // terrazzo platform and the safety edge
    box(0, 204, 383, 239, 3);
    box(0, 204, 383, 204, 4);
    LU.dither(0, 206, 384, 34, 2, 0, 'quarter');
    for (let i = 0; i < 40; i++) LU.px((97 * i) % 384, 207 + ((13 * i) % 32), 4);
    box(222, 204, 383, 206, 18);
    for (let x = 222; x <= 378; x += 6) LU.rect(x, 205, 3, 1, 17);

    // the station's name
    box(246, 109, 337, 125, 0);
    box(247, 110, 336, 124, 5);
    box(248, 111, 335, 123, 7);
    box(248, 111, 335, 111, 8);
    LU.text(M.SIGN.text, M.SIGN.x, M.SIGN.y, 5, 0);
    box(264, 104, 264, 108, 2);
    box(320, 104, 320, 108, 2);

    // the hanging clock (its hands are drawn every frame)
    box(299, 40, 300, 45, 2);
    box(294, 46, 306, 58, 0);
    box(293, 48, 307, 56, 0);
    box(295, 47, 305, 57, 5);
    box(294, 49, 306, 55, 5);
    LU.px(300, 47, 2);
    LU.px(305, 52, 2);
    LU.px(300, 57, 2);
    LU.px(295, 52, 2);

    // photo booth and a sample strip beside it
    box(8, 152, 37, 203, 6);
    box(9, 153, 36, 202, 7);
    box(9, 153, 10, 202, 8);
    box(12, 155, 33, 162, 0);
    LU.text('FOTO', 15, 157, 19, 2, true);
    box(13, 166, 32, 199, 16);
    for (let x = 15; x <= 30; x += 3) box(x, 166, x, 199, 15);
    box(13, 166, 32, 167, 17);
    box(9, 199, 36, 203, 6);
    const faces = [25, 24, 26];
    for (let i = 0; i < 3; i++) {
      LU.rect(1, 160 + 9 * i, 6, 8, 5);
      LU.rect(2, 161 + 9 * i, 4, 5, faces[i]);
    }

    // ticket machine
    box(44, 158, 71, 165, 0);
    LU.text('BILLET', 47, 159, 18, 2, true);
    box(50, 168, 67, 203, 3);
    box(51, 169, 66, 202, 4);
    box(51, 169, 52, 202, 5);
    box(53, 172, 64, 179, 1);
    for (const y of [183, 186]) for (const x of [55, 58, 61]) LU.px(x, y, 18);
    box(54, 192, 63, 193, 0);
    box(66, 176, 66, 179, 0);

    poster('museum', 82, 116);
    poster('verod', 118, 116);

    // bench
    box(86, 176, 133, 185, 10);
    for (const y of [177, 180, 183]) box(86, y, 133, y + 1, 12);
    box(84, 188, 135, 190, 13);
    box(84, 191, 135, 191, 11);
    for (const x of [88, 129]) {
      box(x, 176, x + 1, 203, 0);
      box(x - 1, 202, x + 2, 203, 0);
    }

    // litter bin
    box(146, 186, 159, 203, 21);
    box(147, 187, 158, 202, 22);
    box(147, 187, 148, 202, 21);
    box(145, 184, 160, 186, 20);
    box(150, 192, 155, 193, 20);

    // pendant globes and their light
    for (const x of M.LAMPS) {
      box(x, 36, x, 45, 0);
      box(x - 2, 46, x + 2, 46, 17, 2);
      box(x - 3, 47, x + 3, 50, 19, 2);
      box(x - 2, 51, x + 2, 51, 18, 2);
    }
    lampLight();
  }

  // ---- the train ------------------------------------------------------------

  // Where the train's left end is and how far its doors stand open at show
  // time t; x is null while the track is empty.
  const train = { x: null, open: 0 };
  function trainAt(t) {
    const c = ((t % M.LOOP) + M.LOOP) % M.LOOP;
    train.open = 0;
    if (c < 4) {
      const p = c / 4;
      train.x = M.PARK_X + round(M.ARRIVE_FROM * (1 - p) * (1 - p));
    } else if (c < 22) {
      train.x = M.PARK_X;
      train.open = Math.max(0, Math.min(1, (c - 5) / 0.6, (21 - c) / 0.6));
    } else if (c < 26) {
      const p = (c - 22) / 4;
      train.x = M.PARK_X - round(M.LEAVE_BY * p * p);
    } else {
      train.x = null;
    }
    return train;
  }

  // A rectangle of the train, cut off where the track begins.
  function tr(x, y, w, h, c, l = 0) {
    if (x < M.TRACK_X) {
      w -= M.TRACK_X - x;
      x = M.TRACK_X;
    }
    if (w > 0) LU.rect(x, y, w, h, c, l);
  }

  const WINDOWS = [6, 18, 48, 60];

  function drawTrain(tx, o) {
    const d = round(5 * o);
    for (let k = 0; k < 2; k++) {
      const x = tx + M.CAR_STEP * k;
      if (x > 383 + 4) break;
      tr(x + 2, 154, 72, 2, 14);
      tr(x, 156, M.CAR_W, 42, 15);
      tr(x, 157, M.CAR_W, 1, 16);
      tr(x, 184, M.CAR_W, 3, 18);
      tr(x, 187, M.CAR_W, 1, 17);
      tr(x, 192, M.CAR_W, 6, 14);
      for (let i = 0; i < WINDOWS.length; i++) {
        const w = WINDOWS[i];
        tr(x + w - 1, 162, 12, 15, 14);
        tr(x + w, 163, 10, 13, 9, 2);
        tr(x + w, 163, 10, 2, 19, 2);
        tr(x + w + 3, 167, 4, 9, 13, 2);
      }
      const door = x + M.DOOR_OFF;
      if (d > 0) {
        tr(door, 160, M.DOOR_W, 36, 13, 2);
        tr(door, 160, M.DOOR_W, 2, 19, 2);
        tr(door + 2, 166, 8, 2, 12, 2);
        tr(door, 192, M.DOOR_W, 4, 12, 2);
      }
      tr(door - d, 160, 6, 36, 16);
      tr(door + 6 + d, 160, 6, 36, 16);
      tr(door + 1 - d, 164, 4, 9, 9, 2);
      tr(door + 7 + d, 164, 4, 9, 9, 2);
      tr(x + 6, 197, 14, 5, 0);
      tr(x + 56, 197, 14, 5, 0);
      tr(x + 9, 199, 2, 2, 3);
      tr(x + 17, 199, 2, 2, 3);
      tr(x + 59, 199, 2, 2, 3);
      tr(x + 67, 199, 2, 2, 3);
    }
    // the nose at the front of the first car
    tr(tx - 3, 158, 3, 38, 15);
    tr(tx - 4, 162, 1, 30, 14);
    tr(tx - 3, 186, 3, 3, 19, 2);
    tr(tx + 2, 164, 2, 8, 16);
    LU.text('M', Math.max(tx + 1, M.TRACK_X), 175, 19, 2, true);
  }

  // ---- the clock ---------------------------------------------------------------

  // The local hour and minute, read through a Date only when the minute changes
  // (all of today's time zones are whole minutes off UTC).
  const clockDate = new Date(0);
  const local = { h: 0, m: 0, minute: NaN };
  function readLocal() {
    const minute = Math.floor(Date.now() / 60000);
    if (minute !== local.minute) {
      clockDate.setTime(minute * 60000);
      local.h = clockDate.getHours();
      local.m = clockDate.getMinutes();
      local.minute = minute;
    }
    return local;
  }

  // A hand of n pixels from the centre; angle 0 points up, angles grow clockwise.
  function hand(a, n, c) {
    const C = M.CLOCK;
    for (let i = 1; i <= n; i++) LU.px(C.x + round(i * Math.sin(a)), C.y - round(i * Math.cos(a)), c);
  }

  function draw(t) {
    const now = readLocal();
    const C = M.CLOCK;
    hand((((now.h % 12) + now.m / 60) / 12) * 2 * Math.PI, C.hour, 0);
    hand((now.m / 60) * 2 * Math.PI, C.minute, 1);
    LU.px(C.x, C.y, 15);

    const tn = trainAt(t);
    if (tn.x !== null) {
      drawTrain(tn.x, tn.open);
      trainLight();
    }

    if (Math.sin(23 * t) + Math.sin(3.1 * t) > 1.6)
      box(M.FLICKER_LAMP - 3, 47, M.FLICKER_LAMP + 3, 50, 18, 2);
  }

  function drawOpened(prop) {
    const k = Math.floor(8 * LU.time) % 2;
    if (prop === 'booth') {
      box(13, 166, 32, 199, 1);
      box(13, 166, 16, 199, 16);
      box(16, 166, 16, 199, 15);
      box(22, 190, 29, 191, 12);
      box(25, 192, 26, 199, 11);
      if (k === 1) {
        LU.rect(24, 168, 4, 3, 5, 2);
        LU.px(25, 167, 19, 2);
      }
    } else if (prop === 'ticket') {
      box(55, 194, 62, 194, 5);
      box(56, 195, 61, 199, 5);
      box(57, 200, 60, 202, 5);
      box(57, 196, 60, 196, 3);
      box(53, 172, 64, 179, k === 1 ? 31 : 8, 2);
    } else if (prop === 'bench') {
      LU.px(108 + k, 192, 3);
      LU.px(109 + k, 194, 3);
      LU.rect(108 + 2 * k, 196, 4, 4, 18, 2);
      LU.px(109 + 2 * k, 197, 19, 2);
    } else if (prop === 'bin') {
      box(145, 176, 160, 178, 20);
      box(146, 179, 147, 183, 20);
      box(150, 182, 155, 183, 18);
      box(149, 183, 150, 184, 17);
      LU.px(157, 183, 22);
    }
  }

  LU.SCENES.metro = Object.freeze({
    id: 'metro',
    name: 'Metro',
    link: 'lift',
    dir: 'down',
    from: 'verod',
    feet: M.FEET,
    x0: 24,
    x1: 364,
    entryX: 192,
    exitX: 192,
    lift: true,
    shift: 1, // underground: one step darker whatever the time of day
    // The vault's arches stay; the platform's bottom rows go.
    cropTop: 0,
    when: null,
    // the shaft lies open from the picture's top; the cables pass behind the M
    shaftTop: 0,
    indicator: M.INDICATOR,
    guests: Object.freeze(['turist', 'forretning', 'teenager', 'loeber', 'skeptiker']),
    // prettier-ignore
    spots: Object.freeze([
      Object.freeze({ tool: 'disc', x: 44, face: -1, prop: 'booth' }), // by the photo booth's flash
      Object.freeze({ tool: 'pen', x: 78, face: -1, prop: 'ticket' }), // the ticket machine prints it
      Object.freeze({ tool: 'pendulum', x: 110, face: 1, prop: 'bench' }), // a pocket watch under the bench
      Object.freeze({ tool: 'penlight', x: 166, face: -1, prop: 'bin' }), // under a banana peel
    ]),
    bake,
    draw,
    drawOpened,
    // the museum is reached through the train's first door: only while it
    // stands fully open
    doorOpen: (t) => trainAt(t).open === 1,
  });
  M.trainAt = trainAt;
  LU.METRO = Object.freeze(M);
})();

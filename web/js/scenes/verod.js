'use strict';
// The Verod hotel: its geometry, its furniture, the baker that paints the
// static background, and its live half (LU.verodLive: the clock, the fire,
// the sign, the snow, the floor digits, the December dressing), which draws
// every frame over the director's copy of what the baker left.
(function () {
  // prettier-ignore
  const ROOMS = {
    '4L': { name: 'Suite 401',  wall: [17, 18, 11, 'stripe'] },
    '4R': { name: 'Bibliotek',  wall: [20, 21, 10, 'damask'] },
    '3L': { name: '301',        wall: [7,  8,  6,  'damask'] },
    '3R': { name: '302',        wall: [27, 28, 1,  'damask'] },
    '2L': { name: 'Bar',        wall: [11, 12, 10, 'panel'] },
    '2R': { name: 'Restaurant', wall: [4,  5,  3,  'stripe'] },
    '1L': { name: 'Lobby',      wall: [15, 14, 10, 'damask'] },
    '1R': { name: 'Lounge',     wall: [12, 13, 11, 'panel'] },
  };

  const deepFreeze = (o) => {
    for (const k of Object.keys(o)) if (typeof o[k] === 'object') deepFreeze(o[k]);
    return Object.freeze(o);
  };

  const V = deepFreeze({
    FEET: { 4: 68, 3: 116, 2: 164, 1: 212 },
    TOP: { 4: 24, 3: 72, 2: 120, 1: 168 },
    // The lift shaft's columns (end exclusive), its two rails, and the car
    // that rides in it: every place with the lift draws them from here.
    SHAFT: { x0: 176, x1: 208 },
    RAILS: [178, 205],
    CAR: { x: 178, w: 28 },
    ROOMS,
    LAMPS: { 4: [72, 296], 3: [96, 272], 2: [96, 272], 1: [104, 272] },
    // A window shorter than the picture loses none of these rows at the top:
    // the roof sign stays, the foundation goes.
    CROP_TOP: 0,
  });
  LU.verod = V;

  // The open shaft with its rails from row y0 to row y1 (inclusive).
  LU.drawShaft = function (y0, y1) {
    LU.box(V.SHAFT.x0, y0, V.SHAFT.x1 - 1, y1, 0);
    for (let i = 0; i < V.RAILS.length; i++) LU.box(V.RAILS[i], y0, V.RAILS[i], y1, 1);
  };

  // What the director draws over the baked hotel, beside the rest of its
  // geometry: the searched furniture, the December dressing and the lift car.
  // Rectangles are [x, y, w, h, colour], all on layer 0.
  // prettier-ignore
  LU.verodOverlays = deepFreeze({
    // The columns of each wing's rooms, inside the outer wall and the shaft: a
    // lying guest and its rising Z stay within them.
    rooms: { L: [16, 175], R: [208, 367] },
    opened: {
      wardrobe: [[73, 29, 11, 38, 0], [62, 29, 10, 38, 12], [74, 40, 9, 1, 11]],
      desk:     [[110, 199, 16, 4, 13], [110, 203, 16, 1, 11]],
      writing:  [[286, 55, 14, 4, 13], [286, 59, 14, 1, 11]],
      trunk:    [[320, 93, 24, 7, 12], [321, 100, 22, 2, 0]],
    },
    // Where the glasses twinkle while their piece is searched.
    twinkle: { bookcase: [250, 38], piano: [150, 134], plant: [302, 190] },
    december: {
      tree: { x: 302, top: 172, rows: 34, trunk: [300, 206, 4, 6, 11], pot: [296, 209, 12, 3, 16] },
      star: [[302, 170], [301, 171], [303, 171], [302, 172]],
      // The wreath hangs on the wall above the lobby plant, clear of its crown
      // (row 188). While a candle burns it lights the wreath and the wall
      // around it (`glow`, [x, y, w, h]); unlit, at night the red candles
      // vanished into the dark wall and left their flames floating.
      wreath: { ring: [140, 182, 20, 3], candles: [142, 147, 152, 157], top: 176, glow: [137, 171, 26, 17] },
      // The calendar candle stands on the reception desk's top (row 191) between
      // the poster's right edge (83) and the key board (100), clear of the
      // lamp's shade; at its tallest its tip stays below the ceiling line (168).
      calendar: { x: 88, bottom: 190, tallest: 19, shortest: 2 },
    },
    // The cables hang from the top of the shaft, below the roof sign.
    car: { cables: [190, 193], cableTop: 24 },
    // The lounge's fire burns in the firebox (columns 240–263). Its guest
    // walks right of it: standing at 300 or more its figure, the hypnotist 22
    // pixels beside it and its body lying either way keep clear of the fire,
    // the head of a body lying left (x − 30 … x + 1) a few columns from it.
    // The cat walks from 272, where its 16 columns begin right of the
    // firebox, and starts at 300.
    lounge: { firebox: [240, 263], walk: [300, 358], cat: [272, 350], catX: 300 },
  });

  const FLOORS_DOWN = [4, 3, 2, 1];
  const LEFT = [16, 176]; // a left room's columns, end exclusive
  const RIGHT = [208, 368];

  // Furniture as lists of parts drawn in order, offsets from (x, feet):
  // [dx, dy, w, h, c] is a filled rectangle, [dx, dy, c] a single pixel.
  // Pieces with a computed part (books, dithers, keys, lettering) add it in code.
  // prettier-ignore
  const PARTS = {
    dresser: [
      [0, -24, 32, 22, 11], [1, -23, 30, 20, 12], [-2, -25, 36, 2, 13],
    ],
    dresserFeet: [[1, -2, 3, 2, 10], [28, -2, 3, 2, 10]],
    bed: [
      [0, -20, 4, 20, 11], [44, -12, 4, 12, 11], [4, -10, 40, 6, 5],
      [4, -6, 40, 3, 15], [5, -13, 10, 4, 4], [16, -11, 28, 5, 16],
    ],
    desk: [[0, -20, 56, 20, 11], [-2, -21, 60, 2, 13], [4, -16, 48, 1, 12], [8, -26, 3, 5, 18]],
    keyboard: [
      [0, -38, 20, 12, 10],
      [3, -34, 18], [7, -34, 18], [11, -34, 18], [15, -34, 18],
      [3, -31, 18], [7, -31, 18], [11, -31, 18], [15, -31, 18],
    ],
    plant: [[2, -8, 8, 8, 12], [0, -18, 12, 10, 21], [3, -24, 6, 7, 22]],
    bookcase: [[0, -40, 48, 40, 10]],
    fireplace: [[0, -36, 40, 36, 4], [-2, -37, 44, 3, 5], [8, -22, 24, 22, 0]],
    clock: [[0, -40, 16, 40, 11], [2, -38, 12, 12, 5], [6, -22, 4, 16, 10]],
    piano: [
      [0, -28, 40, 24, 0], [2, -14, 36, 3, 5],
      [4, -14, 0], [8, -14, 0], [12, -14, 0], [16, -14, 0], [20, -14, 0],
      [24, -14, 0], [28, -14, 0], [32, -14, 0], [36, -14, 0],
      [2, -4, 3, 4, 0], [35, -4, 3, 4, 0],
    ],
    counter: [
      [0, -20, 64, 20, 11], [-2, -21, 68, 2, 13],
      [4, -30, 3, 7, 21], [14, -30, 3, 7, 16], [24, -30, 3, 7, 18],
      [34, -30, 3, 7, 21], [44, -30, 3, 7, 16], [54, -30, 3, 7, 18],
    ],
    table: [[0, -14, 28, 3, 5], [12, -11, 4, 11, 10], [6, -18, 4, 4, 9]],
    trunk: [
      [0, -16, 24, 16, 11], [0, -16, 24, 3, 12], [10, -12, 4, 3, 18],
      [4, -16, 2, 16, 10], [18, -16, 2, 16, 10],
    ],
    wardrobe: [
      [0, -40, 24, 40, 11], [1, -39, 11, 38, 12], [12, -39, 11, 38, 12],
      [10, -20, 18], [13, -20, 18],
    ],
    armchair: [[0, -18, 20, 12, 15], [0, -8, 20, 6, 16], [-2, -10, 4, 8, 15], [18, -10, 4, 8, 15]],
    // offsets from (x, top); the lettering is drawn between board and legs
    posterBoard: [[0, 8, 56, 24, 5], [1, 9, 54, 1, 15]],
    posterLegs: [[8, 32, 2, 10, 11], [46, 32, 2, 10, 11]],
  };

  const BOOK_COLOURS = [15, 21, 7, 17, 27];

  function parts(x, y, list) {
    for (let i = 0; i < list.length; i++) {
      const p = list[i];
      if (p.length === 5) LU.rect(x + p[0], y + p[1], p[2], p[3], p[4]);
      else LU.px(x + p[0], y + p[1], p[2]);
    }
  }

  function drawer(x, y) {
    LU.rect(x + 2, y, 28, 5, 13);
    LU.rect(x + 2, y + 4, 28, 1, 11);
    LU.px(x + 15, y + 2, 18);
    LU.px(x + 16, y + 2, 18);
  }

  // The dresser is drawn every frame by the director, so it allocates nothing.
  function dresser(x, feet, open) {
    parts(x, feet, PARTS.dresser);
    const y = feet - 22;
    if (open) {
      LU.rect(x + 2, y, 28, 5, 0);
      LU.rect(x + 1, y + 2, 30, 5, 13);
      LU.px(x + 15, y + 4, 18);
      LU.px(x + 16, y + 4, 18);
    } else {
      drawer(x, y);
    }
    // the second drawer covers the pulled-out drawer's lowest row
    drawer(x, feet - 16);
    drawer(x, feet - 10);
    parts(x, feet, PARTS.dresserFeet);
  }

  function bookcase(x, feet) {
    parts(x, feet, PARTS.bookcase);
    for (let s = 0; s < 4; s++) {
      for (let b = 0; b < 22; b++) {
        LU.rect(x + 2 + 2 * b, feet - 38 + 10 * s, 2, 8 - ((b * s) % 3), BOOK_COLOURS[(7 * b + 3 * s) % 5]);
      }
    }
  }

  // The name is read at every draw; it is never cut or wrapped: 13 characters
  // of the small font still fit the board's 54 inner columns.
  function poster(x, top) {
    parts(x, top, PARTS.posterBoard);
    LU.text('VELKOMMEN', x + 11, top + 12, 15, 0, true);
    const name = (LU.config && LU.config.name) || 'KÆRE GÆST';
    const small = LU.textW(name) > 54;
    const w = LU.textW(name, small);
    LU.text(name, x + 28 - Math.floor(w / 2), small ? top + 21 : top + 19, 1, 0, small);
    parts(x, top, PARTS.posterLegs);
  }

  LU.furniture = {
    dresser,
    bed(x, feet) {
      parts(x, feet, PARTS.bed);
      LU.dither(x + 16, feet - 11, 28, 1, 15);
    },
    desk: (x, feet) => parts(x, feet, PARTS.desk),
    keyboard: (x, feet) => parts(x, feet, PARTS.keyboard),
    plant(x, feet) {
      parts(x, feet, PARTS.plant);
      LU.dither(x, feet - 18, 12, 10, 20);
    },
    bookcase,
    fireplace: (x, feet) => parts(x, feet, PARTS.fireplace),
    clock: (x, feet) => parts(x, feet, PARTS.clock),
    piano: (x, feet) => parts(x, feet, PARTS.piano),
    counter: (x, feet) => parts(x, feet, PARTS.counter),
    table: (x, feet) => parts(x, feet, PARTS.table),
    trunk: (x, feet) => parts(x, feet, PARTS.trunk),
    wardrobe: (x, feet) => parts(x, feet, PARTS.wardrobe),
    armchair: (x, feet) => parts(x, feet, PARTS.armchair),
    poster,
  };

  // One room's wall: base, pattern above the dado, wainscot, dado rail.
  function wall(x0, x1, top, feet, w) {
    const [base, pat, wains, style] = w;
    LU.rect(x0, top, x1 - x0, feet - top, base);
    wallPattern(x0, x1 - x0, top, feet - 12 - top, style, pat);
    LU.rect(x0, feet - 12, x1 - x0, 12, wains);
    LU.rect(x0, feet - 13, x1 - x0, 1, 18);
    LU.dither(x0, feet - 12, x1 - x0, 1, 0);
  }

  // The pattern over a wall of w columns and h rows from (x0, top), with u
  // and v counted from there, drawn as the runs it is made of rather than
  // tested pixel by pixel (the hotel is baked before the first frame, and
  // the pixel test was two fifths of its bake):
  //   stripe  u mod 8 < 2
  //   damask  a 12 × 12 tile: u mod 12 = 6 and 3 ≤ v mod 12 ≤ 7, or
  //           v mod 12 = 5 and 4 ≤ u mod 12 ≤ 8, or u mod 12 = 0 and v mod 12 = 11
  //   panel   u mod 24 = 0 or 23, or v mod 16 = 0
  function wallPattern(x0, w, top, h, style, c) {
    // A run of the pattern, cut at the wall's edges.
    const run = (u, v, rw, rh) => {
      const cw = Math.min(rw, w - u);
      const ch = Math.min(rh, h - v);
      if (cw > 0 && ch > 0) LU.rect(x0 + u, top + v, cw, ch, c);
    };
    if (style === 'stripe') {
      for (let u = 0; u < w; u += 8) run(u, 0, 2, h);
    } else if (style === 'damask') {
      for (let v = 0; v < h; v += 12) {
        for (let u = 0; u < w; u += 12) {
          run(u + 6, v + 3, 1, 5);
          run(u + 4, v + 5, 5, 1);
          run(u, v + 11, 1, 1);
        }
      }
    } else {
      for (let u = 0; u < w; u += 24) {
        run(u, 0, 1, h);
        run(u + 23, 0, 1, h);
      }
      for (let v = 0; v < h; v += 16) run(0, v, w, 1);
    }
  }

  function windowAt(x, top, sky) {
    LU.rect(x - 1, top + 7, 18, 25, 10);
    for (let i = 0; i < 4; i++) LU.rect(x, top + 8 + 6 * i, 16, 6, sky[i]);
    LU.rect(x + 7, top + 8, 2, 23, 10);
    LU.rect(x, top + 19, 16, 1, 10);
    LU.rect(x - 3, top + 32, 22, 2, 12);
  }

  // What each room holds, in drawing order: [floor, piece, x].
  // "window" hangs from the floor's ceiling; "panel" is the restaurant's plain
  // black wall panel; the poster is placed from the ceiling and must come after
  // the reception desk, whose left end it hides.
  // prettier-ignore
  const ROOM_PIECES = [
    [4, 'wardrobe', 72], [4, 'bed', 24], [4, 'window', 124],
    [4, 'bookcase', 216], [4, 'desk', 280], [4, 'armchair', 334],
    [3, 'bed', 96], [3, 'window', 150],
    [3, 'bed', 224], [3, 'trunk', 320], [3, 'window', 290],
    [2, 'counter', 40], [2, 'piano', 128],
    [2, 'table', 232], [2, 'table', 288], [2, 'panel', 344],
    [1, 'desk', 72], [1, 'keyboard', 100], [1, 'plant', 150], [1, 'poster', 28],
    [1, 'fireplace', 232], [1, 'plant', 296], [1, 'clock', 344],
  ];

  LU.bakeVerod = function (period) {
    const P = LU.PERIODS[period];
    const sky = P.sky;
    const { FEET, TOP, LAMPS } = V;

    for (let i = 0; i < 4; i++) LU.rect(0, 6 * i, 384, 6, sky[i]);
    LU.rect(0, 24, 384, 216, 1);

    LU.rect(4, 18, 376, 6, 2);
    LU.rect(0, 22, 384, 2, 3);
    LU.rect(130, 2, 124, 13, 0);
    LU.rect(150, 15, 2, 3, 2);
    LU.rect(232, 15, 2, 3, 2);

    for (const f of FLOORS_DOWN) {
      wall(LEFT[0], LEFT[1], TOP[f], FEET[f], ROOMS[f + 'L'].wall);
      wall(RIGHT[0], RIGHT[1], TOP[f], FEET[f], ROOMS[f + 'R'].wall);
      LU.rect(8, FEET[f], 368, 4, 3);
      LU.rect(8, FEET[f], 368, 1, 4);
      LU.rect(LEFT[0], TOP[f], LEFT[1] - LEFT[0], 1, 0);
      LU.rect(RIGHT[0], TOP[f], RIGHT[1] - RIGHT[0], 1, 0);
    }

    LU.rect(8, 24, 8, 192, 2);
    LU.rect(368, 24, 8, 192, 2);
    LU.rect(8, 24, 1, 192, 3);

    LU.drawShaft(24, 239);
    for (const f of FLOORS_DOWN) {
      LU.rect(176, FEET[f], 32, 4, 2);
      LU.rect(176, TOP[f], 32, 2, 2);
      LU.rect(186, TOP[f] - 4, 12, 5, 0);
    }

    // Two rows of dashes, not a checkerboard: every tile of a row shares its colour.
    for (let x = 16; x <= 172; x += 4) {
      LU.rect(x, 208, 2, 2, 1);
      LU.rect(x, 210, 2, 2, 5);
    }

    for (let i = 0; i < ROOM_PIECES.length; i++) {
      const [f, piece, x] = ROOM_PIECES[i];
      if (piece === 'window') windowAt(x, TOP[f], sky);
      else if (piece === 'panel') LU.rect(x, 134, 20, 16, 0);
      else if (piece === 'poster') poster(x, TOP[f]);
      else LU.furniture[piece](x, FEET[f]);
    }

    LU.rect(16, 212, 352, 4, 3);
    LU.rect(0, 216, 384, 24, 10);
    LU.dither(0, 216, 384, 24, 11);
    LU.rect(176, 216, 32, 24, 0);

    for (const f of FLOORS_DOWN) {
      for (const x of LAMPS[f]) {
        LU.rect(x - 3, TOP[f] + 1, 7, 2, 17);
        LU.rect(x - 4, TOP[f] + 3, 9, 3, 19);
        // the cone starts at the shade, so the shade glows and the cap darkens
        if (P.shift !== 0) LU.lightTrap(x, TOP[f] + 3, 10, 56, FEET[f] - TOP[f] - 3);
      }
    }
    if (P.shift !== 0) LU.light(240, FEET[1] - 22, 24, 22, 2);
  };

  // ---- the live half: what moves over the baked picture every frame ------
  // Reads only what the director hands in (`st`: the period, December, the
  // opened prop, the car, the snow and the local clock) and the time; writes
  // only the framebuffer. The director draws the car, the cat and the actors
  // over it, as over every place.
  const OV = LU.verodOverlays;
  const nearest = LU.round;
  const has = LU.has;
  const DIGIT = { 1: '1', 2: '2', 3: '3', 4: '4' };

  function drawHand(a, len, c) {
    for (let i = 1; i <= len; i++)
      LU.px(352 + nearest(Math.sin(a) * i), 180 - nearest(Math.cos(a) * i), c, 0);
  }

  function drawClock(clock) {
    const h = clock.h;
    const m = clock.m;
    drawHand((((h % 12) + m / 60) / 12) * 2 * Math.PI, 3, 0);
    drawHand((m / 60) * 2 * Math.PI, 5, 1);
  }

  const FLAME = [30, 18, 19, 16];
  function drawFire(time) {
    const jump = Math.floor(12 * time);
    const grow = Math.floor(9 * time);
    for (let i = 0; i < 20; i++) {
      const x = 242 + ((7 * i + 3 * jump) % 20);
      const h = 3 + ((5 * i + grow) % 8);
      LU.rect(x, 211 - h, 2, h, FLAME[i % 4], 2);
    }
  }

  // [x, y, w, h, colour] on layer 0.
  function rect(r) {
    LU.rect(r[0], r[1], r[2], r[3], r[4], 0);
  }
  function rects(list) {
    for (let i = 0; i < list.length; i++) rect(list[i]);
  }

  function drawOpened(prop, time) {
    if (has(OV.opened, prop)) {
      rects(OV.opened[prop]);
    } else if (has(OV.twinkle, prop)) {
      const p = OV.twinkle[prop];
      const k = Math.floor(8 * time) % 2;
      LU.px(p[0] + k, p[1], 19, 2);
      LU.px(p[0] - 2, p[1] + 2 + k, 19, 2);
      LU.px(p[0] + 3 - k, p[1] + 3, 5, 2);
    }
  }

  // December dressing; the advent candles and the calendar candle depend only
  // on the load date, so they are worked out once, when the show starts.
  const LIGHTS = [16, 18, 31, 22];
  const BAUBLE = [16, 18, 29];
  const baubles = [];
  let adventLit = 0;
  let candleH = 0;
  function prepareDecember(today) {
    const dates = [
      new Date(2026, 10, 29),
      new Date(2026, 11, 6),
      new Date(2026, 11, 13),
      new Date(2026, 11, 20),
    ];
    adventLit = 0;
    for (let i = 0; i < dates.length; i++) if (dates[i].getTime() <= today.getTime()) adventLit++;
    candleH = candleHeight(today.getDate());
    const T = OV.december.tree;
    for (let i = 0; i < 12; i++) {
      const r = 4 + ((7 * i) % 30);
      baubles.push({
        x: T.x + ((5 * i) % 9) - 4 + nearest((Math.sin(i) * r) / 5),
        y: T.top + r,
        c: BAUBLE[i % 3],
      });
    }
  }

  // The calendar candle burns down from its tallest on 1 December to its
  // shortest on the 24th, in even steps (a pixel a day would not fit under the
  // lobby's ceiling).
  function candleHeight(day) {
    const C = OV.december.calendar;
    const left = Math.max(0, 24 - day);
    return C.shortest + nearest(((C.tallest - C.shortest) * left) / 23);
  }

  function drawDecember(time) {
    const D = OV.december;
    const step = Math.floor(2 * time);
    for (let x = 6; x < 378; x += 6) LU.px(x, 23, LIGHTS[(x / 6 + step) % 4], 2);

    const T = D.tree;
    for (let r = 0; r < T.rows; r++) {
      const w = 2 + Math.floor(1.1 * (r % 11) + r / 3);
      LU.rect(T.x - Math.floor(w / 2), T.top + r, w, 1, r % 11 < 2 ? 22 : 21, 0);
    }
    rect(T.trunk);
    rect(T.pot);
    for (let i = 0; i < D.star.length; i++) LU.px(D.star[i][0], D.star[i][1], 19, 2);
    const blink = Math.floor(3 * time);
    for (let i = 0; i < 12; i++) {
      if ((i + blink) % 3 === 0) continue;
      const b = baubles[i];
      LU.px(b.x, b.y, b.c, 2);
    }

    const R = D.wreath;
    LU.rect(R.ring[0], R.ring[1], R.ring[2], R.ring[3], 21, 0);
    LU.dither(R.ring[0], R.ring[1], R.ring[2], R.ring[3], 22, 0, 'checker');
    const flick = Math.floor(5 * time);
    for (let i = 0; i < 4; i++) {
      const x = R.candles[i];
      LU.rect(x, R.top, 2, 6, 16, 0);
      if (i < adventLit) LU.px(x, (flick + i) % 2 ? R.top - 2 : R.top - 1, 19, 2);
    }
    if (adventLit > 0) LU.light(R.glow[0], R.glow[1], R.glow[2], R.glow[3], 2);

    const C = D.calendar;
    const h = candleH;
    const top = C.bottom + 1 - h;
    LU.rect(C.x, top, 3, h, 5, 0);
    for (let j = 0; 3 * j < h; j++) LU.px(C.x + 1, top + 3 * j, 16, 0);
    LU.px(C.x + 1, top - 2, 19, 2);
    LU.px(C.x + 1, top - 3, Math.floor(6 * time) % 2 ? 30 : 19, 2);
  }

  function draw(time, st) {
    const { FEET, TOP } = V;
    const snow = st.snow;
    if (st.december || st.period === 'night') {
      for (let i = 0; i < snow.length; i++) LU.px(Math.trunc(snow[i].x), Math.trunc(snow[i].y), 5, 2);
    }
    drawClock(st.clock);
    drawFire(time);
    LU.text('VEROD LUNARA', 156, 5, Math.sin(13 * time) <= -0.9 ? 27 : 29, 2);
    if (st.december) drawDecember(time);
    const opened = st.opened;
    LU.furniture.dresser(40, FEET[3], opened === 'dresser');
    if (opened) drawOpened(opened, time);
    const carY = st.car.y;
    for (let f = 4; f >= 1; f--) {
      const y = TOP[f] - 4;
      LU.rect(186, y, 12, 5, 0, 2);
      if (Math.abs(carY - FEET[f]) < 6) LU.text(DIGIT[f], 190, y, 30, 2, true);
    }
  }

  LU.verodLive = { draw, prepareDecember, drawDecember };
})();

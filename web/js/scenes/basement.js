'use strict';
// Away scene "basement" (Kælder): the brick cellar under the hotel, reached by
// the lift going down. A wine rack, an old chest, a workbench, a boiler with its
// fire and a laundry; lit by its own bulbs, so it never darkens.
(function () {
  LU.SCENES = LU.SCENES || {};
  const nearest = (v) => Math.floor(v + 0.5);

  // Rectangles as [x0, y0, x1, y1] with both ends inclusive.
  function box(r, c, l = 0) {
    LU.rect(r[0], r[1], r[2] - r[0] + 1, r[3] - r[1] + 1, c, l);
  }
  function dots(r, c, l, pattern) {
    LU.dither(r[0], r[1], r[2] - r[0] + 1, r[3] - r[1] + 1, c, l, pattern);
  }

  // prettier-ignore
  const G = {
    wall: [8, 40, 375, 199],
    vaults: [8, 104, 208, 304],
    beam: [8, 36, 375, 39],
    pipe: [24, 46, 363, 48],
    downPipe: [300, 49, 302, 88],
    brackets: [40, 88, 136, 184, 232, 280, 328],
    shaft: [176, 0, 207, 199],
    rails: [178, 205],
    lintel: [174, 156, 209, 158],
    jambs: [[174, 156, 175, 199], [208, 156, 209, 199]],
    indicator: [186, 150, 197, 154],
    floor: [0, 200, 383, 239],
    drain: [150, 204, 161, 205],
    rack: [20, 128, 91, 199],
    bottles: [21, 15, 20, 14],
    chest: [98, 182, 125, 199],
    chestFront: [99, 183, 124, 198],
    chestBand: [99, 188, 124, 189],
    chestLock: [110, 190, 113, 193],
    chestStraps: [[100, 183, 101, 198], [122, 183, 123, 198]],
    benchTop: [132, 180, 171, 182],
    benchEdge: [132, 183, 171, 183],
    benchLegs: [[134, 183, 136, 199], [167, 183, 169, 199]],
    toolbox: [136, 172, 153, 179],
    toolboxLid: [136, 172, 153, 173],
    toolboxHandle: [142, 170, 147, 171],
    hookArm: [160, 160, 167, 160],
    hookLine: [166, 160, 166, 167],
    boiler: [214, 104, 265, 199],
    boilerBody: [216, 106, 263, 197],
    boilerShine: [216, 106, 223, 197],
    rivetCols: [218, 262],
    bezel: [226, 116, 241, 131],
    dial: [228, 118, 239, 129],
    fireWindow: [230, 172, 249, 185],
    flue: [[258, 60, 263, 105], [258, 60, 297, 63]],
    washers: [290, 326],
    basket: [362, 186, 373, 199],
    redCloth: [363, 183, 366, 185],
    blueCloth: [367, 184, 370, 185],
    bulbs: [56, 150, 244, 330],
    // animation
    needle: [234, 124],
    flameX: 232,
    flameBase: 184,
    flames: [30, 18, 19, 16],
    glassY: 176,
    drum: [{ c: 16, s: 6 }, { c: 9, s: 9 }],
    // The drop falls from the down pipe's end to the floor's top row.
    drip: [301, 90, 200],
    // Roots hanging from under the foundation into the earth over the cellar
    // (nine strokes with a foot read as the letter L): [left column, shape,
    // mirrored], from row 7. The shapes wander down, fork and taper.
    roots: [
      [0, 0, false], [47, 1, true], [94, 2, false],
      [141, 1, false], [188, 0, true], [235, 2, true],
      [282, 0, false], [329, 2, false], [376, 1, true],
    ],
    rootTop: 7,
    rootShapes: [
      [
        '.##....',
        '.##....',
        '..#....',
        '..#....',
        '..#....',
        '.#.#...',
        '#..#...',
        '...#...',
        '....#..',
        '....#..',
        '....#..',
        '...#.#.',
        '..#..#.',
        '.....#.',
        '.....#.',
        '....#..',
        '....#..',
        '.....#.',
        '......#',
      ],
      [
        '.##...',
        '..#...',
        '..#...',
        '.#.#..',
        '.#..#.',
        '.#....',
        '..#...',
        '..#...',
        '..#...',
        '.#....',
        '.#....',
        '#.....',
        '#.....',
      ],
      [
        '.##...',
        '.##...',
        '..#...',
        '..#...',
        '...#..',
        '...#..',
        '..#.#.',
        '..#..#',
        '.#...#',
        '.#....',
        '#.....',
      ],
    ],
  };

  function bakeEarth() {
    LU.rect(0, 0, 384, 40, 10);
    LU.dither(0, 0, 384, 40, 11, 0, 'checker');
    LU.rect(0, 0, 384, 6, 2);
    LU.rect(0, 6, 384, 1, 1);
    for (let i = 0; i < G.roots.length; i++) {
      const [x, k, mirrored] = G.roots[i];
      const y = G.rootTop;
      const shape = G.rootShapes[k];
      for (let r = 0; r < shape.length; r++) {
        const row = shape[r];
        for (let c = 0; c < row.length; c++)
          if (row[c] === '#') LU.px(mirrored ? x + row.length - 1 - c : x + c, y + r, 12);
      }
    }
  }

  function bakeWall() {
    const w = G.wall;
    box(w, 11);
    for (let y = w[1]; y <= w[3]; y += 4) {
      for (let x = y % 8 === 0 ? 8 : 12; x <= w[2]; x += 8) LU.rect(x, y, 1, 4, 10);
      LU.rect(w[0], y + 3, w[2] - w[0] + 1, 1, 10);
    }
    for (let k = 0; k < G.vaults.length; k++) {
      const ax = G.vaults[k];
      for (let i = 0; i < 72; i++) {
        const a = (Math.PI * i) / 71;
        LU.rect(ax + 36 + nearest(36 * Math.cos(a)), 64 - nearest(20 * Math.sin(a)), 2, 2, 2);
      }
    }
    box(G.beam, 2);
    LU.rect(G.beam[0], 40, G.beam[2] - G.beam[0] + 1, 1, 3);
    box(G.pipe, 3);
    LU.rect(G.pipe[0], G.pipe[1], G.pipe[2] - G.pipe[0] + 1, 1, 4);
    box(G.downPipe, 3);
    for (let i = 0; i < G.brackets.length; i++) LU.rect(G.brackets[i], 44, 2, 7, 2);
  }

  function bakeShaft() {
    box(G.shaft, 0);
    for (let i = 0; i < G.rails.length; i++) LU.rect(G.rails[i], 0, 1, 200, 1);
    box(G.lintel, 3);
    box(G.jambs[0], 3);
    box(G.jambs[1], 3);
    box(G.indicator, 0);
    LU.text('K', 190, 150, 30, 2, true);
  }

  function bakeFloor() {
    box(G.floor, 2);
    LU.rect(0, 200, 384, 1, 4);
    LU.dither(0, 201, 384, 39, 1, 0, 'quarter');
    box(G.drain, 0);
  }

  function bakeRack() {
    box(G.rack, 10);
    for (let r = 0; r < 6; r++) {
      for (let k = 0; k < 6; k++) {
        const x = 23 + 12 * k;
        const y = 131 + 11 * r;
        LU.rect(x, y, 9, 9, 0);
        LU.rect(x + 2, y + 2, 5, 5, G.bottles[(3 * r + k) % 4]);
        LU.rect(x + 3, y + 3, 1, 1, 4);
      }
    }
  }

  function bakeFurniture() {
    box(G.chest, 11);
    box(G.chestFront, 12);
    box(G.chestBand, 17);
    box(G.chestLock, 18);
    box(G.chestStraps[0], 10);
    box(G.chestStraps[1], 10);

    box(G.benchTop, 13);
    box(G.benchLegs[0], 11);
    box(G.benchLegs[1], 11);
    box(G.benchEdge, 11);
    box(G.toolbox, 16);
    box(G.toolboxLid, 15);
    box(G.toolboxHandle, 3);
    box(G.hookArm, 3);
    box(G.hookLine, 4);
  }

  function bakeBoiler() {
    box(G.boiler, 2);
    box(G.boilerBody, 3);
    box(G.boilerShine, 4);
    for (let y = 110; y <= 190; y += 10) {
      LU.rect(G.rivetCols[0], y, 1, 1, 5);
      LU.rect(G.rivetCols[1], y, 1, 1, 5);
    }
    box(G.bezel, 1);
    box(G.dial, 5);
    box(G.fireWindow, 0);
    box(G.flue[0], 3);
    box(G.flue[1], 3);
  }

  function bakeLaundry() {
    for (let i = 0; i < G.washers.length; i++) {
      const x = G.washers[i];
      LU.rect(x, 164, 32, 36, 4);
      LU.rect(x + 1, 165, 30, 34, 5);
      LU.rect(x + 1, 165, 30, 6, 4);
      LU.rect(x + 4, 167, 6, 2, 7);
      LU.rect(x + 8, 174, 18, 18, 3);
      LU.rect(x + 10, 176, 14, 14, 1);
    }
    box(G.basket, 12);
    dots(G.basket, 13, 0, 'checker');
    box(G.redCloth, 16);
    box(G.blueCloth, 9);
  }

  function bakeBulbs() {
    for (let i = 0; i < G.bulbs.length; i++) {
      const x = G.bulbs[i];
      LU.rect(x, 41, 1, 14, 0);
      LU.rect(x - 1, 55, 3, 3, 19, 2);
      LU.dither(x - 3, 58, 7, 2, 18, 2, 'checker');
    }
  }

  // The cellar is the same at every hour and in December: its arguments are
  // not read.
  function bake() {
    // Beside the wall, the dark surround the hotel shows beside its building.
    LU.rect(0, 0, 384, 240, 1);
    bakeEarth();
    bakeWall();
    bakeShaft();
    bakeFloor();
    bakeRack();
    bakeFurniture();
    bakeBoiler();
    bakeLaundry();
    bakeBulbs();
  }

  function draw(t, st) {
    const a = -1.2 + 0.4 * Math.sin(0.7 * t) + 0.05 * Math.sin(5 * t);
    const ca = Math.cos(a);
    const sa = Math.sin(a);
    for (let i = 1; i <= 5; i++) LU.px(G.needle[0] + nearest(i * ca), G.needle[1] + nearest(i * sa), 16, 2);

    const tick = Math.floor(10 * t);
    for (let i = 0; i < 9; i++) {
      const h = 3 + ((5 * i + tick) % 7);
      LU.rect(G.flameX + 2 * i, G.flameBase + 1 - h, 2, h, G.flames[i % 4], 2);
    }

    for (let m = 0; m < 2; m++) {
      if (m === 0 && st && st.opened === 'washer') continue;
      const d = G.drum[m];
      const gx = G.washers[m] + 10;
      const shift = Math.floor(d.s * t);
      for (let v = 0; v < 14; v++)
        for (let u = 0; u < 14; u++) if ((u + v + shift) % 6 < 2) LU.px(gx + u, G.glassY + v, d.c, 0);
    }

    // it ends on the floor's top row, rather than falling on through the concrete
    const y = G.drip[1] + Math.floor((20 * t) % 150);
    if (y <= G.drip[2]) LU.px(G.drip[0], y, 9, 2);

    for (let i = 0; i < G.bulbs.length; i++) {
      const x = G.bulbs[i];
      LU.px(x, 56, Math.sin(9 * t + x) <= -0.95 ? 18 : 19, 2);
    }
  }

  function drawOpened(prop) {
    const k = Math.floor(8 * LU.time) % 2;
    switch (prop) {
      case 'chest':
        LU.rect(98, 172, 28, 6, 12);
        LU.rect(98, 172, 28, 1, 13);
        LU.rect(99, 182, 26, 2, 0);
        break;
      case 'toolbox':
        LU.rect(136, 166, 18, 4, 15);
        LU.rect(137, 172, 16, 2, 0);
        break;
      case 'plumb':
        LU.px(166 + k, 169, 19, 2);
        break;
      case 'washer':
        LU.rect(298, 174, 18, 18, 0);
        LU.rect(282, 174, 8, 18, 4);
        break;
    }
  }

  LU.SCENES.basement = {
    id: 'basement',
    name: 'Kælder',
    link: 'lift',
    dir: 'down',
    from: 'verod',
    feet: 200,
    x0: 24,
    x1: 360,
    entryX: 192,
    exitX: 192,
    lift: true,
    shift: 0,
    when: null,
    // the shaft lies open from the picture's top; the cables pass behind the K
    shaftTop: 0,
    indicator: G.indicator,
    guests: ['stuepige', 'kok', 'forretning'],
    // prettier-ignore
    spots: [
      { tool: 'wand',     x: 92,  face: 1,  prop: 'chest' },
      { tool: 'penlight', x: 130, face: 1,  prop: 'toolbox' },
      { tool: 'pendulum', x: 168, face: -1, prop: 'plumb' },
      { tool: 'disc',     x: 300, face: 1,  prop: 'washer' },
    ],
    bake,
    draw,
    drawOpened,
    geometry: G,
  };
})();

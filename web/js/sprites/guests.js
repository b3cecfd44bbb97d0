'use strict';
// Five of the hotel's guests, and the hotel cat.
(function () {
  const STANDARD = LU.STANDARD_BUILD;
  // Children-sized and elderly figures: shorter legs from a lower hip, so the
  // feet still reach the bottom rows.
  const SHORT = {
    hip: [7, 23],
    thigh: 4,
    shin: 4,
    legR: 1.15,
    shoulder: [7, 17],
    upperArm: 3.5,
    foreArm: 3.5,
  };

  const diva = Object.assign({}, STANDARD, {
    hip: [7, 21],
    thigh: 5,
    shin: 5,
    shoulder: [7, 13],
    eye: [7, 6],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 19, g: 18, m: 16, j: 25, J: 24, t: 16,
      T: 15, w: 5, W: 4, L: 15, K: 14, f: 1, F: 1, k: 0,
    },
    // prettier-ignore
    head: [
      '...hhhhh...',
      '..hhghhhh..',
      '.hhhhhghhh.',
      '.hghhhhhgh.',
      '.hhhhghhhh.',
      'hhhhhhhss..',
      'hhhhhdsks..',
      'hhhhhdsssS.',
      '.hhhhdsss..',
      '.hhhh.dsm..',
      '..hhh..s...',
    ],
    headAt: [3, 0],
    // prettier-ignore
    torso: [
      '....ss....',
      '.wWwwwWw..',
      'wwwWwwwwW.',
      'wWwwwWwww.',
      '.wwWwwwW..',
      '...tttt...',
      '...tttt...',
      '...tttt...',
      '...Tttt...',
    ],
    torsoAt: [3, 11],
    // prettier-ignore
    skirt: [
      '...TTttt....',
      '...TTttt....',
      '...TTttt....',
      '...TTtt.....',
      '...TTtt.....',
      '...TTttt....',
      '..TTttttt...',
      '.TTtTtttttt.',
      'TTtTTttttttt',
      'TTTTTTTTTTTT',
    ],
    skirtAt: [2, 20],
  });

  const piccolo = Object.assign({}, SHORT, {
    cuff: 'y',
    eye: [6, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 11, m: 15, r: 16, y: 18, j: 15, J: 14,
      t: 16, T: 15, L: 14, K: 14, f: 0, F: 0, k: 0, b: 12, B: 11,
    },
    // prettier-ignore
    head: [
      '.....rrr..',
      '...hhyyyh.',
      '..hhhhhhh.',
      '.hhhhsss..',
      '.hhhdsks..',
      '.hhhdsssS.',
      '..hhdsss..',
      '...ddsm...',
    ],
    headAt: [4, 6],
    // prettier-ignore
    torso: [
      '...ss...',
      '.TTyyyt.',
      'TTTtttyt',
      'TTTttttt',
      'TTTtttyt',
      'TTTttttt',
      'TTTtttyt',
      'TTTttttt',
      '.yyyyyyy',
    ],
    torsoAt: [4, 14],
    // prettier-ignore
    prop: [
      '..B.B..',
      'BbbbbbB',
      'yyyyyyy',
      'bbbbbbb',
      'BbbbbbB',
    ],
    propAt: [-3, 1],
  });

  const turist = Object.assign({}, STANDARD, {
    legR: 1.3,
    eye: [8, 5],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 11, m: 15, y: 19, r: 31, j: 25, J: 24,
      t: 30, p: 31, c: 1, C: 3, l: 9, n: 31, N: 8, L: 25, K: 24,
      f: 5, F: 4, k: 0,
    },
    // prettier-ignore
    head: [
      '....yyyy....',
      '...yyyyyy...',
      '...rrrrrrr..',
      'yyyyyyyyyyyy',
      '..hhhhsss...',
      '..hhhhdsks..',
      '..hhhhdsssS.',
      '...hhhdsss..',
      '....hdssm...',
      '.....dss....',
    ],
    headAt: [2, 0],
    // prettier-ignore
    torso: [
      '....ss...',
      '.cttttpt.',
      'ttcttttpt',
      'tptcttttt',
      'ttttcttpt',
      'ttpttcCCC',
      'tttttcCCl',
      'ttpttttpt',
      'tttttpttt',
      'ttttttttt',
    ],
    torsoAt: [3, 10],
    // prettier-ignore
    skirt: [
      '.Nnnnnnnn',
      '.Nnnnnnnn',
      '.NNnn.nnn',
      '.NNn..nn.',
    ],
    skirtAt: [3, 19],
  });

  const forretning = Object.assign({}, STANDARD, {
    legR: 1.15,
    cuff: 'w',
    eye: [6, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 11, g: 12, m: 15, j: 3, J: 2, t: 3,
      T: 2, w: 5, r: 16, L: 3, K: 2, f: 10, F: 10, k: 0, b: 11,
      B: 10, y: 18,
    },
    // prettier-ignore
    head: [
      '...hhhh...',
      '..hhhgggh.',
      '.hhhgghh..',
      '.hhhhsss..',
      '.hhhdsks..',
      '.hhhdsssS.',
      '..hhdsss..',
      '....dssm..',
      '....dsss..',
      '.....ss...',
    ],
    headAt: [4, 0],
    // prettier-ignore
    torso: [
      '...ss...',
      '.Tttwwwt',
      'TTttwrwt',
      'TTtttrtt',
      'TTtttrtt',
      'TTtttrtt',
      'TTtttttt',
      'TTtttttt',
      'TTtttttt',
      'TTtttttt',
      '.Tttttt.',
    ],
    torsoAt: [4, 10],
    // prettier-ignore
    prop: [
      '..BB..',
      'bbyybb',
      'bbbbbb',
      'bbbbbb',
      'BBBBBB',
    ],
    propAt: [-2, 2],
  });

  const bedstemor = Object.assign({}, SHORT, {
    eye: [7, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 5, H: 4, m: 15, j: 28, J: 27, t: 28,
      T: 27, w: 5, y: 19, n: 3, N: 2, L: 26, K: 25, f: 1, F: 1,
      k: 0,
    },
    // prettier-ignore
    head: [
      '.hhh......',
      'hHhhhhh...',
      '.Hhhhhhhh.',
      '.Hhhhhsss.',
      '..Hhhdsks.',
      '..HhhdsssS',
      '...hhdsss.',
      '....ddssm.',
      '.....dss..',
    ],
    headAt: [4, 5],
    // prettier-ignore
    torso: [
      '...ss...',
      '.TTwwwt.',
      'TTTttwtt',
      'TTTtttyt',
      'TTtttttt',
      'TTtttty.',
      '.Tttttt.',
      '.Tttttt.',
      '..tttt..',
    ],
    torsoAt: [4, 14],
    // prettier-ignore
    skirt: [
      '..nnnnnn..',
      '..nnNnnn..',
      '.nnnNnnnn.',
      '.nnnNnnnn.',
      '.nnnNnnnnn',
      '.NNNNNNNN.',
    ],
    skirtAt: [3, 22],
  });

  Object.assign(LU.CAST, { diva, piccolo, turist, forretning, bedstemor });
  for (const key of ['diva', 'piccolo', 'turist', 'forretning', 'bedstemor']) {
    LU.chars[key] = LU.buildChar(LU.CAST[key]);
  }

  // The cat's maps hold only the fill; outlineMap adds the dark edge.
  // prettier-ignore
  const CAT_BODY = [
    '................',
    '..c........c.c..',
    '.c.........cccc.',
    '..c.......cckcCn',
    '...cclcccclcCCC.',
    '...ccclcccclCC..',
  ];
  // prettier-ignore
  const CAT_LEGS = {
    walk0: '...c.c....c.c...',
    walk1: '....cc.....cc...',
    walk2: '...c..c..c...c..',
    walk3: '....cc.....cc...',
  };
  // prettier-ignore
  const CAT_SIT = {
    sit0: [
      '................',
      '........c.c.....',
      '.......ccccc....',
      '.......cckcCn...',
      '.......cccCC....',
      '.....ccclcCC....',
      '.ccccccclcCC....',
      '................',
    ],
    sit1: [
      '................',
      '........c.c.....',
      '.......ccccc....',
      '.......cckcCn...',
      '.......cccCC....',
      '.c...ccclcCC....',
      '..cccccclcCC....',
      '................',
    ],
    yawn0: [
      '................',
      '........c.c.....',
      '.......ccccc....',
      '.......cllcm....',
      '.......cccCC....',
      '.....ccclcCC....',
      '.ccccccclcCC....',
      '................',
    ],
    yawn1: [
      '................',
      '........c.c.....',
      '.......ccccc....',
      '.......cllcm....',
      '.......cccCm....',
      '.....ccclcCC....',
      '.ccccccclcCC....',
      '................',
    ],
  };

  // Every transparent pixel with a filled orthogonal neighbour inside the
  // frame becomes the dark edge (0), judged before any edge is added.
  function outlined(s) {
    const { w, h } = s;
    const src = s.data.slice();
    const filled = (x, y) => x >= 0 && x < w && y >= 0 && y < h && src[y * w + x] !== LU.CLEAR;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (src[y * w + x] !== LU.CLEAR) continue;
        if (filled(x - 1, y) || filled(x + 1, y) || filled(x, y - 1) || filled(x, y + 1))
          s.data[y * w + x] = 0;
      }
    }
    return s;
  }

  const catFrames = {};
  for (const name in CAT_LEGS) catFrames[name] = CAT_BODY.concat([CAT_LEGS[name], '................']);
  Object.assign(catFrames, CAT_SIT);
  const CAT_SLOTS = { c: 12, C: 13, l: 11, k: 0, n: 26, m: 14 };
  // Each frame baked and outlined when first read, as the people's are.
  LU.cat = LU.madeOnRead(Object.keys(catFrames), (name) =>
    outlined(LU.bake({ w: 16, h: 8, slots: CAT_SLOTS, frames: { [name]: catFrames[name] } })[name]),
  );
})();

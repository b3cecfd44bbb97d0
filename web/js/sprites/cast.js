'use strict';
// The two hypnotists and the colonel, and the registries every later
// character script extends. Maps face right and carry no outline: the builder
// adds it.
(function () {
  // The measurements most grown-ups share; a character overrides what differs.
  const STANDARD = {
    hip: [7, 20],
    thigh: 5.5,
    shin: 5.5,
    legR: 1.25,
    shoulder: [7, 12],
    upperArm: 4.5,
    foreArm: 4.5,
  };
  LU.STANDARD_BUILD = STANDARD;

  const man = Object.assign({}, STANDARD, {
    handBehind: true,
    cuff: 'w',
    eye: [6, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 1, g: 4, b: 1, m: 15, j: 6, J: 6,
      t: 7, w: 5, r: 15, L: 6, K: 1, f: 0, F: 0, k: 0,
    },
    // prettier-ignore
    head: [
      '...hhhh...',
      '..hhhhhhh.',
      '.hhhhhhhh.',
      '.hghhsss..',
      '.hghdsks..',
      '.hghdsssS.',
      '..hhdsss..',
      '..hbbbbmb.',
      '...bbbbbb.',
      '....bbbb..',
    ],
    headAt: [4, 0],
    // prettier-ignore
    torso: [
      '...ss...',
      '.tttwwt.',
      'ttttwwtt',
      'tttttwtt',
      'tttttrtt',
      'tttttttt',
      'tttttttt',
      'tttttttt',
      'tttttttt',
      '.LLLLLLL',
      '.LLLLLLL',
    ],
    torsoAt: [4, 10],
  });

  const woman = Object.assign({}, STANDARD, {
    cuff: 'w',
    eye: [7, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 11, g: 12, m: 15, j: 27, J: 27, t: 28,
      w: 5, r: 18, L: 28, K: 27, f: 0, F: 0, k: 0,
    },
    // prettier-ignore
    head: [
      '...hhhhh..',
      'g.hhhhhhh.',
      'gghhhhhhhh',
      'gghhhhhss.',
      '..hhhdsks.',
      '..hhhdsssS',
      '..hhhdsss.',
      '...hhdssm.',
      '....hdss..',
      '......s...',
    ],
    headAt: [3, 0],
    // prettier-ignore
    torso: [
      '...ss...',
      '.ttwwwt.',
      'tttwwttt',
      'ttttttrt',
      'tttttttt',
      '.tttttt.',
      '.tttttt.',
      '.tttttt.',
      'tttttttt',
      'tttttttt',
      'tttttttt',
    ],
    torsoAt: [4, 10],
  });

  const oberst = Object.assign({}, STANDARD, {
    legR: 1.4,
    shoulder: [7, 13],
    cuff: 'j',
    eye: [6, 3],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 4, g: 3, b: 5, m: 15, j: 12, J: 11,
      t: 12, T: 11, w: 5, r: 16, L: 11, K: 10, f: 0, F: 0, k: 0,
    },
    // prettier-ignore
    head: [
      '..hhhhh...',
      '.hhghhhh..',
      '.hghhsss..',
      '.hghdsks..',
      '.hhhdsssS.',
      '..hdsbbbbb',
      '..hdbbbbbb',
      '...dssss..',
      '....sss...',
    ],
    headAt: [4, 1],
    // prettier-ignore
    torso: [
      '....ss....',
      '.TTTTwrT..',
      'TTTTTwrwT.',
      'TTTTTTrwT.',
      'TTTTTTrTTT',
      'TtTTtTTTtT',
      'TTTTTTTTTT',
      'TTtTTTtTTT',
      'TTTTTTTTTT',
      '.TTTTTTTT.',
      '.TTTTTTT..',
    ],
    torsoAt: [3, 10],
  });

  LU.CAST = { man, woman, oberst };
  LU.chars = {};
  for (const key in LU.CAST) LU.chars[key] = LU.buildChar(LU.CAST[key]);
})();

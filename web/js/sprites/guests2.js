'use strict';
// Six more guests, Santa Claus last (the director lets him in only in December).
(function () {
  const STANDARD = LU.STANDARD_BUILD;

  const kok = Object.assign({}, STANDARD, {
    hip: [7, 21],
    thigh: 5,
    shin: 5,
    legR: 1.4,
    shoulder: [7, 13],
    legCheck: 1,
    eye: [7, 6],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 11, b: 1, m: 15, w: 5, W: 4, j: 5,
      J: 4, t: 5, r: 16, B: 3, L: 5, K: 3, f: 1, F: 1, k: 0,
    },
    // prettier-ignore
    head: [
      '..wwwww...',
      '.wwWwWww..',
      '.wwWwWww..',
      '..wWwWw...',
      '..WWWWW...',
      '.hhhhsss..',
      '.hhhhdsks.',
      '.hhhhdsssS',
      '..hhhdbbbb',
      '...hddssm.',
      '....dsss..',
    ],
    headAt: [3, 0],
    // prettier-ignore
    torso: [
      '....ss....',
      '..Wtrrrt..',
      '.WWttrrtt.',
      'WWWtttBtBt',
      'WWWttttttt',
      'WWWtttBtBt',
      'WWWttttttt',
      'WWWtttBtBt',
      '.WWttttttt',
      '.WWtttttt.',
    ],
    torsoAt: [3, 11],
  });

  const skeptiker = Object.assign({}, STANDARD, {
    foldArms: true,
    eye: [6, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 3, b: 3, m: 15, g: 1, l: 9, w: 5,
      t: 21, T: 20, a: 22, A: 21, L: 2, K: 1, f: 1, F: 1, k: 0,
    },
    // prettier-ignore
    head: [
      '...hhhh...',
      '..hhhhhh..',
      '.hhhhhsss.',
      '.hhhhsggs.',
      '.hhgggklg.',
      '.hhhdsssS.',
      '..hhdsss..',
      '..hhdbbmb.',
      '...hbbbbb.',
      '....bbbb..',
    ],
    headAt: [4, 0],
    // prettier-ignore
    torso: [
      '....ss....',
      '.TTtwwwT..',
      'TTtaawwtT.',
      'TTtaawwtT.',
      'TsAaaAAATT',
      'TTaaaaaaas',
      'TTtttttT..',
      'TTtttttT..',
      'TTtttttT..',
      '.TTttttT..',
    ],
    torsoAt: [3, 10],
  });

  const teenager = Object.assign({}, STANDARD, {
    eye: [6, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 11, m: 15, c: 1, C: 1, r: 16, w: 5,
      j: 31, J: 8, t: 31, T: 8, L: 7, K: 6, f: 5, F: 4, k: 0,
    },
    // prettier-ignore
    head: [
      '...cccc...',
      '..cchhhhh.',
      '.cchhhhhh.',
      'cccchsss..',
      'crrcdsks..',
      'crrcdsssS.',
      'ccccdsss..',
      '..hhdssm..',
      '...hdsss..',
      '....dss...',
    ],
    headAt: [4, 0],
    // prettier-ignore
    torso: [
      'TT.ss...',
      'TTttwtw.',
      'Tttttwtw',
      'Tttttwtw',
      'Tttttttt',
      'tttttttt',
      'tttTTTTt',
      'tttTtttt',
      'tttttttt',
      'TTTTTTTT',
    ],
    torsoAt: [4, 10],
  });

  const loeber = Object.assign({}, STANDARD, {
    cuff: 'W',
    eye: [6, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 18, g: 17, m: 15, r: 16, w: 5, W: 5,
      j: 22, J: 21, t: 22, T: 21, L: 22, K: 21, f: 30, F: 17, k: 0,
    },
    // prettier-ignore
    head: [
      '...hhhh...',
      '..hhghhhh.',
      '.rrrrrrr..',
      '.hghhsss..',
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
      '.wTttwt.',
      'wTttttwt',
      'wTtttttt',
      'wTttttwt',
      'wTtttttt',
      'wTttttwt',
      'wTtttttt',
      'wTttttwt',
      'wTtttttt',
      'wwwwwwww',
    ],
    torsoAt: [4, 10],
  });

  const stuepige = Object.assign({}, STANDARD, {
    cuff: 'a',
    eye: [6, 4],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 11, g: 10, m: 15, w: 5, W: 4, t: 2,
      T: 1, a: 5, A: 4, j: 1, J: 1, L: 2, K: 1, f: 1, F: 1,
      k: 0, o: 30, O: 16, n: 12,
    },
    // prettier-ignore
    head: [
      '...WwWw...',
      '..wwwwwwW.',
      '.hhhhhhh..',
      'ghhhhsss..',
      'gghhdsks..',
      'gghhdsssS.',
      '.hhhdsss..',
      '..hhdssm..',
      '...hdsss..',
      '.....ss...',
    ],
    headAt: [4, 0],
    // prettier-ignore
    torso: [
      '...ss...',
      '.Ttwwwt.',
      'TTttaaat',
      'TTttaAat',
      'TTttaaat',
      'TTttaAat',
      'TTttaaat',
      'TTttaaat',
      'aaaaaaaa',
    ],
    torsoAt: [4, 10],
    // prettier-ignore
    skirt: [
      '.TTtttaaa.',
      '.TTtttaaa.',
      'TTTttaaaa.',
      'TTTttaAaa.',
      'TTtttaaaat',
      'TTtttaaaat',
      'TTTTTTTTTT',
    ],
    skirtAt: [3, 19],
    // prettier-ignore
    prop: [
      '.oOo.',
      'oOoOo',
      'OoOoO',
      '.oOo.',
      '..n..',
      '..n..',
      '..n..',
    ],
    propAt: [-1, -7],
  });

  const julemand = Object.assign({}, STANDARD, {
    hip: [7, 21],
    thigh: 5,
    shin: 5,
    legR: 1.4,
    shoulder: [7, 13],
    cuff: 'w',
    eye: [7, 5],
    // prettier-ignore
    slots: {
      s: 25, d: 24, S: 26, h: 5, b: 5, B: 4, w: 5, W: 4, t: 16,
      T: 15, j: 16, J: 15, y: 18, K: 15, L: 16, f: 1, F: 1, k: 0,
      x: 1,
    },
    // prettier-ignore
    head: [
      '....tttt...',
      '..TTttttt..',
      '.wTTTtttt..',
      'ww.wwWwwWw.',
      '.w.hhsss...',
      '...hhdsks..',
      '...hhdsssS.',
      '...hBbbbbb.',
      '...BBbbbbbb',
      '....Bbbbbbb',
      '....BBbbbb.',
      '.....BBbb..',
    ],
    headAt: [3, 0],
    // prettier-ignore
    torso: [
      '....ss....',
      '.TTttttw..',
      'TTTttttw..',
      'TTTtttttw.',
      'TTTtttttw.',
      'xxxxxxyyx.',
      'TTTtttttww',
      'TTTttttttw',
      'wWwwWwwWww',
      '.wwWwwWww.',
    ],
    torsoAt: [3, 11],
  });

  const added = { kok, skeptiker, teenager, loeber, stuepige, julemand };
  Object.assign(LU.CAST, added);
  for (const key in added) LU.chars[key] = LU.buildChar(added[key]);
})();

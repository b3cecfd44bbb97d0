'use strict';
// Shared by the character tests. The character frames in the order the builder must produce them, written out
// here so the tests check the builder against the list rather than against itself.
const WALK = ['walk0', 'walk1', 'walk2', 'walk3', 'walk4', 'walk5'];
const STANDING = [
  'idle0',
  'idle1',
  'blink',
  'react',
  'sway0',
  'sway1',
  'castFwd',
  'castHigh',
  'castLow',
  'search0',
  'search1',
  'flourish',
  'limp',
];
const UPRIGHT = [...WALK, ...STANDING];

const CLEAR = 255;
const at = (s, x, y) => s.data[y * s.w + x];

// Whether a pixel of sprite s has a filled (neither clear nor outline)
// neighbour directly left, right, above or below it inside the sprite: the
// rule by which a pixel becomes outline.
function touchesFill(s, x, y) {
  const near = [
    [x - 1, y],
    [x + 1, y],
    [x, y - 1],
    [x, y + 1],
  ];
  return near.some(([u, w]) => {
    if (u < 0 || u >= s.w || w < 0 || w >= s.h) return false;
    const c = at(s, u, w);
    return c !== CLEAR && c !== 0;
  });
}

module.exports = { WALK, STANDING, UPRIGHT, at, touchesFill };

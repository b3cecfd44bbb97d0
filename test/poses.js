'use strict';
// The character frames in the order the builder must produce them, written out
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

module.exports = { WALK, STANDING, UPRIGHT };

'use strict';
// The fixed tables of the engine and the characters, written out once here and
// compared whole: a colour, an hour or a slot changed anywhere shows up.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, WEB } = require('./harness.js');

const LU = loadPage({
  only: [
    'js/pal.js',
    'js/engine.js',
    'js/sprites/builder.js',
    'js/sprites/cast.js',
    'js/sprites/guests.js',
    'js/sprites/guests2.js',
  ],
}).LU;

test('the palette: 32 colours in their order', () => {
  // prettier-ignore
  const PAL = [
    '#14121f', '#2a2740', '#4a4866', '#7c7a94', '#b4b3c4', '#f2efe6',
    '#1b2350', '#2f4a8c', '#5a86c8', '#a6d2ee',
    '#3a2218', '#6b3d24', '#a3653a', '#d69c5e',
    '#4f1428', '#8f1f38', '#cf3a45',
    '#b0761e', '#e8b33a', '#ffe890',
    '#173d33', '#2f7350', '#6fb86a',
    '#6e3f2e', '#b9744f', '#e8a878', '#f8d2b0',
    '#3d1f54', '#7a3fa0', '#c77ddc',
    '#ff8a3c', '#5fe0d0',
  ];
  assert.deepEqual(
    Array.from(LU.PAL, (c) => c.toLowerCase()),
    PAL,
  );
});

test('the ramps, dark to light', () => {
  assert.deepEqual(JSON.parse(JSON.stringify(LU.RAMPS)), {
    neutral: [0, 1, 2, 3, 4, 5],
    blue: [6, 7, 8, 9],
    wood: [10, 11, 12, 13],
    red: [14, 15, 16],
    gold: [17, 18, 19],
    green: [20, 21, 22],
    skin: [23, 24, 25, 26],
    plum: [27, 28, 29],
    orange: [30],
    teal: [31],
  });
});

test('the periods: start hour, sky top to horizon, scenery shift, in order', () => {
  // prettier-ignore
  const PERIODS = {
    morning: { from: 6,  sky: [8, 9, 19, 30], shift: 0 },
    midday:  { from: 11, sky: [8, 9, 9, 5],   shift: 0 },
    evening: { from: 16, sky: [6, 27, 15, 30], shift: 1 },
    night:   { from: 22, sky: [0, 6, 6, 7],   shift: 2 },
  };
  const got = JSON.parse(JSON.stringify(LU.PERIODS));
  assert.deepEqual(Object.keys(got), Object.keys(PERIODS));
  assert.deepEqual(got, PERIODS);
});

test("every character's slot colours", () => {
  // prettier-ignore
  const SLOTS = {
    man:        's 25 d 24 S 26 h 1 g 4 b 1 m 15 j 6 J 6 t 7 w 5 r 15 L 6 K 1 f 0 F 0 k 0',
    woman:      's 25 d 24 S 26 h 11 g 12 m 15 j 27 J 27 t 28 w 5 r 18 L 28 K 27 f 0 F 0 k 0',
    oberst:     's 25 d 24 S 26 h 4 g 3 b 5 m 15 j 12 J 11 t 12 T 11 w 5 r 16 L 11 K 10 f 0 F 0 k 0',
    diva:       's 25 d 24 S 26 h 19 g 18 m 16 j 25 J 24 t 16 T 15 w 5 W 4 L 15 K 14 f 1 F 1 k 0',
    piccolo:    's 25 d 24 S 26 h 11 m 15 r 16 y 18 j 15 J 14 t 16 T 15 L 14 K 14 f 0 F 0 k 0 b 12 B 11',
    turist:     's 25 d 24 S 26 h 11 m 15 y 19 r 31 j 25 J 24 t 30 p 31 c 1 C 3 l 9 n 31 N 8 L 25 K 24 f 5 F 4 k 0',
    forretning: 's 25 d 24 S 26 h 11 g 12 m 15 j 3 J 2 t 3 T 2 w 5 r 16 L 3 K 2 f 10 F 10 k 0 b 11 B 10 y 18',
    bedstemor:  's 25 d 24 S 26 h 5 H 4 m 15 j 28 J 27 t 28 T 27 w 5 y 19 n 3 N 2 L 26 K 25 f 1 F 1 k 0',
    kok:        's 25 d 24 S 26 h 11 b 1 m 15 w 5 W 4 j 5 J 4 t 5 r 16 B 3 L 5 K 3 f 1 F 1 k 0',
    skeptiker:  's 25 d 24 S 26 h 3 b 3 m 15 g 1 l 9 w 5 t 21 T 20 a 22 A 21 L 2 K 1 f 1 F 1 k 0',
    teenager:   's 25 d 24 S 26 h 11 m 15 c 1 C 1 r 16 w 5 j 31 J 8 t 31 T 8 L 7 K 6 f 5 F 4 k 0',
    loeber:     's 25 d 24 S 26 h 18 g 17 m 15 r 16 w 5 W 5 j 22 J 21 t 22 T 21 L 22 K 21 f 30 F 17 k 0',
    stuepige:   's 25 d 24 S 26 h 11 g 10 m 15 w 5 W 4 t 2 T 1 a 5 A 4 j 1 J 1 L 2 K 1 f 1 F 1 k 0 o 30 O 16 n 12',
    julemand:   's 25 d 24 S 26 h 5 b 5 B 4 w 5 W 4 t 16 T 15 j 16 J 15 y 18 K 15 L 16 f 1 F 1 k 0 x 1',
  };
  const want = {};
  for (const [key, text] of Object.entries(SLOTS)) {
    const parts = text.split(' ');
    want[key] = {};
    for (let i = 0; i < parts.length; i += 2) want[key][parts[i]] = Number(parts[i + 1]);
  }
  const got = {};
  for (const key of Object.keys(LU.CAST)) got[key] = Object.assign({}, LU.CAST[key].slots);
  assert.deepEqual(got, want);
});

test('the document loads its sixteen scripts in this order', () => {
  const ORDER = [
    'js/pal.js',
    'js/engine.js',
    'js/config.js',
    'js/sprites/builder.js',
    'js/sprites/cast.js',
    'js/sprites/guests.js',
    'js/sprites/guests2.js',
    'js/scenes/verod.js',
    'js/scenes/basement.js',
    'js/scenes/rooftop.js',
    'js/scenes/street.js',
    'js/scenes/metro.js',
    'js/scenes/museum.js',
    'js/scenes/dream.js',
    'js/tools.js',
    'js/main.js',
  ];
  // read from the document itself, not through the harness's own reader
  const html = fs.readFileSync(path.join(WEB, 'index.html'), 'utf8');
  const srcs = [...html.matchAll(/<script\b[^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>/gi)].map((m) => m[1]);
  assert.deepEqual(srcs, ORDER);
  // ordinary scripts: neither modules nor deferred nor async
  for (const tag of html.match(/<script\b[^>]*>/gi)) assert.doesNotMatch(tag, /\b(type|defer|async)\b/i, tag);
});

test("the document's style rules: the palette's first colour around a centred, pixelated canvas", () => {
  const html = fs.readFileSync(path.join(WEB, 'index.html'), 'utf8');
  const css = html.match(/<style>([\s\S]*?)<\/style>/)[1];
  // selector → { property: value }
  const rules = {};
  for (const [, sel, body] of css.matchAll(/([^{}]+)\{([^}]*)\}/g)) {
    const decl = {};
    for (const d of body.split(';')) {
      const m = d.match(/^\s*([\w-]+)\s*:\s*(.+?)\s*$/);
      if (m) decl[m[1]] = m[2];
    }
    rules[sel.trim()] = decl;
  }
  const pal = loadPage({ upTo: 'js/pal.js' }).LU.PAL;
  // the colour shows before any script runs, and is the one the page draws around the picture
  assert.equal(rules['html, body'].background.toLowerCase(), pal[0].toLowerCase());
  assert.deepEqual(
    [rules['html, body'].margin, rules['html, body'].height, rules['html, body'].overflow],
    ['0', '100%', 'hidden'],
  );
  assert.deepEqual([rules.body.display, rules.body['place-items']], ['grid', 'center']);
  assert.deepEqual([rules.canvas['image-rendering'], rules.canvas.display], ['pixelated', 'block']);
});

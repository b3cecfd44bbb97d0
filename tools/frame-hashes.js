'use strict';
// A seeded stretch of show, fingerprinted frame by frame: the palette
// framebuffer and the picture put on the canvas are hashed after every
// animation frame, and each second's digest folds its frames in order (so
// the fixture stays small and still names the second where two runs part).
// A refactor that means to change nothing must leave every digest as it was;
// `test/frame-hashes.test.js` compares against the fixture this tool records.
//
// The soak's counts for its seeded week are the other half of the guard:
// what happened over many more days than a test can draw.
//
//   node tools/frame-hashes.js            prints a summary of the stretch
//   node tools/frame-hashes.js record     writes test/fixtures/frame-hashes.json
//                                         and test/fixtures/soak-week.txt
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('../test/harness.js');

const FIXTURE = path.join(__dirname, '..', 'test', 'fixtures', 'frame-hashes.json');
const SOAK_FIXTURE = path.join(__dirname, '..', 'test', 'fixtures', 'soak-week.txt');
// `make soak`'s week: seven fast-clock days from 1 December.
const SOAK_ARGS = ['168', '15', '2026-12-01T00:00:00', '1', 'fast'];

// A December show day on the fast clock (a show hour every 50 s): every
// period, the dressing, and trips to most places and home again.
const STRETCH = { seed: 1, start: '2026-12-01T00:00:00', fps: 15, frames: 24 * 50 * 15 };

// FNV-1a over 32-bit words: cheap enough for every frame, and one changed
// pixel changes the result.
function hashWords(words, h) {
  for (let i = 0; i < words.length; i++) {
    h ^= words[i];
    h = Math.imul(h, 16777619);
  }
  return h >>> 0;
}

// Runs the stretch and returns one digest a second (8 hex digits each) and
// the places the show stood in, in order.
function run(stretch = STRETCH) {
  const start = new Date(stretch.start).getTime();
  const page = loadPage({ query: `?seed=${stretch.seed}&fast`, date: start });
  const LU = page.LU;
  const frameMs = 1000 / stretch.fps;
  const idx = new Uint32Array(LU.idx.buffer, LU.idx.byteOffset, LU.idx.byteLength >> 2);
  const hashes = [];
  const places = [];
  let h = 2166136261;
  for (let i = 1; i <= stretch.frames; i++) {
    page.setDate(start + i * frameMs);
    page.frame(i * frameMs);
    h = hashWords(idx, h);
    const picture = page.canvas.picture;
    if (picture) h = hashWords(picture, h);
    if (i % stretch.fps === 0) {
      hashes.push(h.toString(16).padStart(8, '0'));
      h = 2166136261;
    }
    const where = LU.debug.where;
    if (places[places.length - 1] !== where) places.push(where);
  }
  return { hashes, places, errors: page.errors.length };
}

// The soak's report without what depends on the machine (the heap, the
// speed): every count it gives, one a line.
function soakCounts() {
  let out;
  try {
    out = execFileSync(process.execPath, [path.join(__dirname, 'soak.js'), ...SOAK_ARGS], {
      encoding: 'utf8',
    });
  } catch (e) {
    out = e.stdout; // a soak that found faults ends with status 1; its counts still compare
  }
  const lines = [];
  for (const line of out.split('\n')) {
    if (/^(heap used|steps per second)/.test(line)) continue;
    if (line.trim()) lines.push(line.replace(/, heap [\d.]+ MB$/, ''));
    if (line.startsWith('errors')) break;
  }
  return lines.join('\n') + '\n';
}

function main() {
  const got = run();
  console.log(`${got.hashes.length} seconds, places ${got.places.join(' → ')}, ${got.errors} errors`);
  if (process.argv[2] === 'record') {
    const record = Object.assign({}, STRETCH, { places: got.places, hashes: got.hashes.join('') });
    fs.writeFileSync(FIXTURE, JSON.stringify(record) + '\n');
    fs.writeFileSync(SOAK_FIXTURE, soakCounts());
    console.log(
      'wrote',
      path.relative(process.cwd(), FIXTURE),
      'and',
      path.relative(process.cwd(), SOAK_FIXTURE),
    );
  }
}

if (require.main === module) main();

module.exports = { run, soakCounts, STRETCH, FIXTURE, SOAK_FIXTURE };

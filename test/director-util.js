'use strict';
// Helpers for the director's tests: step the show the way the frame loop does,
// run one script in place of the show, and lay out a fixture of guests.
const { loadPage } = require('./harness.js');

const DT = 1 / 60;

function show(opts = {}) {
  const page = loadPage(Object.assign({ query: '?seed=7' }, opts));
  const LU = page.LU;
  return { page, LU, D: LU.debug };
}

// One fixed step, as the loop runs it: the show clock first, then the update.
function step(LU, n = 1) {
  for (let i = 0; i < n; i++) {
    LU.time += DT;
    LU.update(DT);
  }
}

// Runs gen (a script of the page) as the show and returns how many steps it
// lasted: the number of updates in which it suspended. `each` sees every step.
function steps(LU, gen, each, max = 100000) {
  const D = LU.debug;
  D.play(gen);
  for (let n = 0; n < max; n++) {
    step(LU);
    if (D.done) return n;
    if (each) each(n);
  }
  throw new Error('script did not finish');
}

// Replaces the hotel's guests with the given ones: [key, floor, wing, x].
function setGuests(LU, list) {
  const D = LU.debug;
  const WING = { L: [26, 166], R: [218, 358] };
  const FEET = LU.verod.FEET;
  const gs = D.guests;
  gs.length = 0;
  for (const [key, floor, wing, x] of list) {
    const g = D.newGuest(key, floor, WING[wing], x, FEET[floor]);
    g.pause = 1e9; // they stand still unless a script moves them
    gs.push(g);
  }
  return gs;
}

module.exports = { DT, show, step, steps, setGuests, loadPage };

'use strict';
// Helpers for the director's tests: step the show the way the frame loop does,
// run one script in place of the show, and lay out a fixture of guests.
const { loadPage, scriptOrder } = require('./harness.js');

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
    const g = D.cast.newGuest(key, floor, WING[wing], x, FEET[floor]);
    g.pause = 1e9; // they stand still unless a script moves them
    gs.push(g);
  }
  return gs;
}

// Drives the page through its real frame loop, fps animation frames a second
// of wall time (the wall clock moves along), until the show has left the
// hotel and come home again, or maxSeconds have passed. Returns the places in
// the order they came on screen (['verod', 'metro', 'museum', 'metro',
// 'verod']), whether the trip came home, and the frames run. `each(i)` sees
// every frame. Call it again for the next trip: it goes on from where the
// last call stopped.
function runTrip(page, { fps = 15, maxSeconds = 900, each } = {}) {
  const D = page.LU.debug;
  const ms = 1000 / fps;
  if (page.clockMs === undefined) {
    page.clockMs = 0;
    page.wallMs = page.run('Date.now()');
  }
  const places = [D.where];
  let left = D.where !== 'verod';
  let frames = 0;
  for (; frames < maxSeconds * fps; frames++) {
    page.clockMs += ms;
    page.wallMs += ms;
    page.setDate(page.wallMs);
    page.frame(page.clockMs);
    if (each) each(frames);
    if (D.where !== places[places.length - 1]) places.push(D.where);
    if (D.where !== 'verod') left = true;
    else if (left && !D.trans) return { places, home: true, frames: frames + 1 };
  }
  return { places, home: false, frames };
}
// A sound scene record for page LU, painted in one colour; `over` replaces
// fields. Its `bakes` counts the bakes.
function place(LU, id, over = {}) {
  return Object.assign(
    {
      id,
      name: id,
      link: 'lift',
      dir: 'down',
      from: 'verod',
      feet: 204,
      x0: 24,
      x1: 360,
      entryX: 192,
      exitX: 192,
      lift: true,
      shift: null,
      when: null,
      guests: ['kok'],
      spots: [
        { tool: 'wand', x: 60, face: 1, prop: 'a' },
        { tool: 'pen', x: 300, face: -1, prop: 'b' },
      ],
      bake() {
        this.bakes = (this.bakes || 0) + 1;
        LU.rect(0, 0, 384, 240, 2);
      },
    },
    over,
  );
}

// Loads the page with extra scene records registered just before the
// director starts: register(LU) adds them (after the page's own places).
function withScenes(register, opts = {}) {
  // The real places other than the basement are left out, so a fixture test
  // sees the same registry however many places the page has.
  const order = scriptOrder().filter((s) => !/^js\/scenes\/(?!verod|basement)/.test(s));
  order.splice(order.indexOf('js/main.js'), 0, '../test/fixtures/scenes.js');
  return loadPage(
    Object.assign({ query: '?seed=7' }, opts, { only: order, globals: { __scenes: register } }),
  );
}

module.exports = { DT, show, step, steps, setGuests, loadPage, runTrip, place, withScenes };

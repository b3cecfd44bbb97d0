'use strict';
// The lounge's fire: nobody stands, pauses or lies in the firebox, the
// hypnotist does not cast from it, and the cat never walks or sits in it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { show, step, steps } = require('./director-util.js');
const { lyingSpan } = require('./harness.js');

const FIREBOX = [240, 263]; // columns; its rows 190–211 reach the floor line
const inFire = (lo, hi) => hi >= FIREBOX[0] && lo <= FIREBOX[1];

// The columns a standing figure's (or the cat's) own pixels take, not its
// 16-column box.
function standingSpan(a, s = a.c[a.f]) {
  const left = Math.floor(a.x + 0.5) - 8;
  let lo = Infinity;
  let hi = -Infinity;
  for (let c = 0; c < s.w; c++)
    for (let r = 0; r < s.h; r++)
      if (s.data[r * s.w + c] !== 255) {
        const x = a.face < 0 ? left + s.w - 1 - c : left + c;
        lo = Math.min(lo, x);
        hi = Math.max(hi, x);
      }
  return [lo, hi];
}

// A show whose only guest is the lounge's, as the director places it, at x.
function lounge(x, seed) {
  const { LU, D } = show({ query: `?seed=${seed}` });
  let g;
  for (let i = 0; i < 100 && !g; i++) g = D.cast.spawnGuests().find((o) => o.floor === 1 && o.range[0] > 192);
  D.guests.length = 0;
  D.guests.push(g);
  g.x = x === 'lo' ? g.range[0] : x === 'hi' ? g.range[1] : x;
  g.pause = 1e9;
  return { LU, D, g };
}

test("the lounge's guest walks and pauses clear of the fire", () => {
  const { LU, D, g } = lounge('lo', 3);
  g.pause = 0;
  D.play(D.scripts.wait(1e9));
  for (let i = 0; i < 60 * 300; i++) {
    step(LU);
    const [lo, hi] = standingSpan(g);
    assert.ok(!inFire(lo, hi), `standing over the firebox at ${g.x} (${lo}–${hi})`);
  }
});

test('a trance or the glasses finale in the lounge lays nobody over the fire', () => {
  // [where the guest stands, where the hypnotist comes from, the tool]
  // prettier-ignore
  const cases = [
    ['lo', 192, 'wand'], ['lo', 358, 'wand'], ['hi', 192, 'pendulum'], ['hi', 300, 'wand'],
    [320, 192, 'wand'], [320, 358, 'wand'],
    ['lo', 192, 'glasses'], ['lo', 358, 'glasses'], ['hi', 192, 'glasses'], [320, 192, 'glasses'],
  ];
  for (const [x, from, tool] of cases) {
    const { LU, D, g } = lounge(x, 5);
    Object.assign(D.hyp, { floor: 1, x: from, y: 212 });
    D.car.door = 0;
    const what = `guest at ${g.x}, hypnotist from ${from}, ${tool}`;
    const gen = tool === 'glasses' ? D.scripts.glassesFinale() : D.scripts.hypnotise(g, tool);
    steps(LU, gen, () => {
      // once at the guest, the hypnotist casts from beside the fire, not in it
      if (D.fx.eff) assert.ok(!inFire(...standingSpan(D.hyp)), `${what}: the hypnotist at ${D.hyp.x}`);
    });
    assert.equal(g.state, 'lie', what);
    const [lo, hi] = lyingSpan(LU, g);
    assert.ok(!inFire(lo, hi), `${what}: lies over ${lo}–${hi}`);
    // nor, in the finale, at the hypnotist's feet where the wing's end beside
    // the fire holds the hypnotist close (by the far wall a sleeper still turns
    // toward the hypnotist, as in every room)
    if (tool === 'glasses' && x !== 'hi') {
      const [a, b] = standingSpan(D.hyp);
      assert.ok(b < lo || a > hi, `${what}: lies ${lo}–${hi} under the hypnotist at ${a}–${b}`);
    }
  }
});

test('the cat starts, walks and sits clear of the fire', () => {
  const { LU, D } = show();
  const cat = D.cast.cat;
  const span = () => standingSpan(cat, LU.cat[cat.f]);
  assert.ok(!inFire(...span()), `the cat starts at ${cat.x}`);
  D.play(D.scripts.wait(1e9));
  let sits = 0;
  for (let i = 0; i < 60 * 600; i++) {
    step(LU);
    if (cat.sit > 0) sits++;
    assert.ok(!inFire(...span()), `the cat at ${cat.x}`);
  }
  assert.ok(sits > 0);
});

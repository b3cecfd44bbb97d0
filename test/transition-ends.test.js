'use strict';
// The last frame of a transition and the first live frame after it: the new
// place was shown as a still picture, and must go on from it without a pop
// (its train, its car, its spiral, its guests), the held lift car and its
// cables included. During a slide only one hypnotist shows; a ride to the
// roof passes sky, not earth.
const test = require('node:test');
const assert = require('node:assert/strict');
const { show, steps } = require('./director-util.js');

const W = 384;

function changed(a, b, x0 = 0, x1 = W - 1) {
  let n = 0;
  for (let i = 0; i < a.length; i++) {
    const x = i % W;
    if (x >= x0 && x <= x1 && a[i] !== b[i]) n++;
  }
  return n;
}

// Every transition's end on a trip to id and back: the pixels its last frame
// and the first live frame differ by, and the most that the new place changes
// by itself from one frame to the next in the half second after.
function ends(LU, page, id, ownFrames = 30) {
  const D = LU.debug;
  const chain = D.places.chain(id);
  function* there() {
    for (const S of chain) yield* D.scripts.travelTo(S);
    yield* D.scripts.wait(1);
    for (let i = chain.length - 1; i >= 0; i--) yield* D.scripts.travelBack(chain[i]);
    yield* D.scripts.wait(1);
  }
  const out = [];
  let prev = null;
  let wasTrans = null;
  let open = null; // the end being measured
  steps(LU, there(), () => {
    LU.draw();
    const img = page.lastImage().slice();
    const t = D.trans;
    if (wasTrans && !t)
      open = {
        to: D.where,
        lift: wasTrans.kind === 'lift',
        seam: changed(prev, img),
        shaft: changed(prev, img, 176, 207),
        own: 0,
        left: ownFrames,
      };
    else if (open && !t) {
      open.own = Math.max(open.own, changed(prev, img));
      if (--open.left === 0) {
        out.push(open);
        open = null;
      }
    }
    if (t) open = null;
    wasTrans = t;
    prev = img;
  });
  return out;
}

test('at the end of every transition the new place goes on from the picture it was shown as', () => {
  for (const period of ['midday', 'night']) {
    for (const id of ['basement', 'rooftop', 'street', 'metro', 'museum', 'dream']) {
      if (id === 'dream' && period !== 'night') continue;
      const { page, LU } = show({ query: `?seed=7&period=${period}` });
      const seen = ends(LU, page, id);
      assert.ok(seen.length >= 2, `${period} ${id}: ${seen.length} ends measured`);
      for (const e of seen) {
        // the car held on the ride is the car at the stop, cables and all (a
        // snowflake's step in the shaft aside)
        if (e.lift)
          assert.ok(
            e.shaft <= 4,
            `${period} ${id}, arriving at ${e.to}: ${e.shaft} pixels of the shaft change at the stop`,
          );
        assert.ok(
          e.seam <= e.own + 40,
          `${period} ${id}, arriving at ${e.to}: ${e.seam} pixels change at the end, ${e.own} at most from frame to frame after it`,
        );
      }
    }
  }
});

// How many times the screen shows sprite sp whole (either way round) with
// its feet on one of rows y0–y1.
function copiesOf(LU, sp, y0, y1) {
  let n = 0;
  for (let feet = y0; feet <= y1; feet++)
    for (let left = -8; left < W - 8; left++)
      for (const flip of [false, true]) {
        let all = 0;
        let same = 0;
        for (let r = 0; r < sp.h; r++)
          for (let c = 0; c < sp.w; c++) {
            const p = sp.data[r * sp.w + (flip ? sp.w - 1 - c : c)];
            const x = left + c;
            const y = feet - sp.h + r;
            if (p === LU.CLEAR || x < 0 || x >= W || y < 0 || y >= 240) continue;
            all++;
            if (LU.idx[y * W + x] === p) same++;
          }
        if (all > 200 && same === all) n++;
      }
  return n;
}

test('a slide to the street and back shows one hypnotist, carried across the seam', () => {
  const { LU, D } = show({ query: '?seed=7&period=midday' });
  const S = D.scripts;
  for (const gen of [() => S.travelTo(LU.SCENES.street), () => S.travelBack(LU.SCENES.street)]) {
    let frames = 0;
    steps(LU, gen(), () => {
      if (!D.trans || D.trans.kind !== 'push') return;
      if (frames++ % 6) return;
      LU.draw();
      const sp = D.hyp.c[D.hyp.f];
      const n = copiesOf(LU, sp, 205, 213);
      assert.equal(n, 1, `${n} hypnotists at t ${D.trans.t.toFixed(2)}`);
    });
    assert.ok(frames > 60);
  }
});

test('the ride to the roof and back passes the sky and the lift tower, the ride to the cellar earth', () => {
  for (const [id, earth] of [
    ['rooftop', false],
    ['basement', true],
    ['metro', true],
  ]) {
    const { LU, D } = show({ query: '?seed=7&period=midday' });
    const S = LU.SCENES[id];
    for (const gen of [() => D.scripts.travelTo(S), () => D.scripts.travelBack(S)]) {
      let looked = false;
      steps(LU, gen(), () => {
        if (!D.trans || looked) return;
        looked = true;
        const T = D.trans;
        T.t = T.dur / 2; // o = 144: the band fills screen rows 96–143 either way
        LU.draw();
        const L = LU.shiftLUT(Math.max(...T.shifts));
        const sky = L[LU.PERIODS.midday.sky[0]];
        let soil = 0;
        let tower = 0;
        for (let y = 96; y < 144; y++) {
          for (let x = 0; x < 160; x++) {
            const c = LU.idx[y * W + x];
            if (c === L[10] || c === L[11]) soil++;
            else assert.ok(earth || c === sky, `${id}: (${x}, ${y}) is ${c}, not the sky's ${sky}`);
          }
          if (LU.idx[y * W + 170] === L[3]) tower++;
        }
        if (earth) assert.ok(soil > 40 * 150, `${id}: earth on the ride`);
        else {
          assert.equal(soil, 0, `${id}: earth in the sky`);
          assert.ok(tower >= 40, `${id}: the lift's tower beside the shaft`);
        }
        T.t = T.dur; // on to the end of the ride
      });
      assert.ok(looked);
    }
  }
});

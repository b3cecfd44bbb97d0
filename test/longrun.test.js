'use strict';
// An hour of show time through the real frame loop (15 animation frames a
// second, four steps each), with the wall clock moving along so the period
// changes on the way: no error, every record stays sane, the show keeps
// putting guests to sleep with every tool, and it travels to every registered
// place and comes back each time (run on into the night until it has), with
// no earth on the rides to the roof and no pop at a transition's end.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, lyingSpan } = require('./harness.js');
const { seamChecks } = require('../tools/seam-checks.js');

const STATES = new Set(['idle', 'still', 'fall', 'lie', 'wake']);

test('an hour of show: no error, sane records, sketches keep happening', () => {
  const start = new Date('2026-12-10T21:30:00').getTime();
  const page = loadPage({ query: '?seed=20261210', date: start });
  const LU = page.LU;
  const D = LU.debug;
  const frameMs = 1000 / 15;
  const frames = 3600 * 15;
  // Beyond the hour only while some place is still unvisited.
  const most = 2 * frames;
  const ids = Object.keys(D.places.scenes);
  const FEET = LU.verod.FEET;
  let hotelGuests = D.guests;
  let was = D.where;
  let returns = 0;
  const stillSince = new Map();
  const periods = new Set([D.stage.period]);
  let longestStill = 0;
  const seams = seamChecks(LU, page);
  const lounge = new Set(); // the lounge's guests put to sleep

  const unvisited = () => ids.some((id) => !D.counts.trips[id]);
  let i = 1;
  for (; i <= frames || (i <= most && unvisited()); i++) {
    page.setDate(start + i * frameMs);
    page.frame(i * frameMs);
    seams.earthInSky();
    seams.endPops();

    // Leaving sets the hotel's guests aside, coming home brings the same ones back.
    if (D.where !== was) {
      if (was === 'verod') assert.equal(D.stage.verodGuests, hotelGuests);
      if (D.where === 'verod') {
        returns++;
        assert.equal(D.guests, hotelGuests);
        assert.ok(D.hyp.floor === 1 || D.hyp.floor === 4);
        assert.equal(D.car.y, FEET[D.hyp.floor]);
      }
      was = D.where;
    }
    if (D.where === 'verod') hotelGuests = D.guests;
    if (D.where === 'verod') {
      for (const g of D.guests) {
        if (g.state !== 'lie' || g.floor !== 1) continue;
        const [lo, hi] = lyingSpan(LU, g);
        assert.ok(hi < 240 || lo > 263, `${g.key} sleeps over the lounge's firebox (${lo}–${hi})`);
        if (g.range[0] > 192) lounge.add(g);
      }
      // while the car stands at a floor its digit shows whole (a bubble or a
      // tool's effect may pass in front)
      const f = [1, 2, 3, 4].find((k) => D.car.y === FEET[k]);
      if (f && !D.trans && !D.fx.bubbles.length && !D.fx.icon && !D.fx.eff) {
        const glyph = LU.FONT_SMALL[String(f)];
        for (let r = 0; r < 5; r++)
          for (let b = 0; b < 3; b++) {
            const k = (LU.verod.TOP[f] - 4 + r) * LU.W + 190 + b;
            const want = (glyph[r] >> (2 - b)) & 1 ? [30, 2] : [0];
            assert.deepEqual(
              [LU.idx[k], LU.lay[k]].slice(0, want.length),
              want,
              `floor ${f}'s digit, row ${r}`,
            );
          }
      }
    }

    const hyp = D.hyp;
    assert.ok(hyp.x >= 8 && hyp.x <= 376 && hyp.y >= 32 && hyp.y <= 240, `hypnotist at ${hyp.x}, ${hyp.y}`);
    assert.ok(hyp.f in hyp.c, hyp.f);
    for (const g of D.guests) {
      assert.ok(STATES.has(g.state), g.state);
      assert.ok(g.f in g.c, `${g.key} ${g.f}`);
      const lying = g.f === 'lieR' || g.f === 'lieL';
      if (lying) assert.ok(g.x >= 0 && g.x < 384 && g.y <= 240);
      else assert.ok(g.x >= 8 && g.x <= 376 && g.y >= 32 && g.y <= 240, `${g.key} at ${g.x}, ${g.y}`);
      assert.ok(g.x >= g.range[0] - 0.5 && g.x <= g.range[1] + 0.5, `${g.key} left its room`);
      // nobody is held by a script for longer than a sketch could take
      if (g.state === 'still' || g.state === 'fall') {
        if (!stillSince.has(g)) stillSince.set(g, i);
        longestStill = Math.max(longestStill, i - stillSince.get(g));
      } else stillSince.delete(g);
    }
    assert.ok(D.cast.cat.x >= 272 && D.cast.cat.x <= 350);
    const z = LU.zoom;
    if (z)
      assert.ok(z.x >= 0 && z.x <= 192 && z.y >= 0 && z.y <= 120 && Number.isInteger(z.x), JSON.stringify(z));
    assert.ok(D.fx.bubbles.length <= 2 && D.fx.dust.length <= 6);
    periods.add(D.stage.period);
  }

  assert.deepEqual(page.errors, []);
  // every trip's seams: sky on the rides to the roof, no pop as a place comes alive
  assert.ok(seams.endPops.ends >= 2 * returns, `${seams.endPops.ends} transition ends seen`);
  assert.equal(seams.earthInSky.rides, 0, 'rides to the roof with earth in the sky');
  assert.deepEqual(seams.endPops.where, [], 'pops at a transition end');
  assert.equal(LU.lastError, undefined);
  const c = D.counts;
  for (const id of ids) assert.ok(c.trips[id] > 0, `no trip to ${id} in ${(i / 15 / 60).toFixed(0)} minutes`);
  const trips = Object.values(c.trips).reduce((a, b) => a + b, 0);
  assert.ok(returns >= trips - 1, `${trips} trips, ${returns} returns`);
  assert.ok(c.sketches + c.sceneSketches > 60, `${c.sketches} sketches`);
  assert.ok(c.hypnoCount > 40, `${c.hypnoCount} trances`);
  assert.deepEqual(Array.from(c.usedTools).sort(), ['disc', 'pen', 'pendulum', 'penlight', 'wand']);
  assert.ok(c.finales >= 1, 'the glasses appeared');
  assert.ok(longestStill < 15 * 30, `a guest held still for ${longestStill / 15} s`);
  assert.deepEqual(Array.from(periods), ['evening', 'night']);
  assert.equal((D.where === 'verod' ? D.guests : D.stage.verodGuests).length, 5);
  assert.ok(D.cast.roster.includes('julemand'));
  assert.ok(lounge.size > 0, "the lounge's guest was put to sleep");
});

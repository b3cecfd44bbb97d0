'use strict';
// Where the places meet: the lift car in the away places with guests walking
// past it, the floor indicators over its door, and the brightness of the
// pictures on both sides of a transition.
const test = require('node:test');
const assert = require('node:assert/strict');
const { show, steps } = require('./director-util.js');
const { lyingSpan } = require('./harness.js');

const W = 384;
const LIFT_PLACES = ['basement', 'rooftop', 'metro'];

// How many of g's sprite pixels above row `above` the framebuffer shows as
// drawn, of how many.
function shown(LU, g, above = 240) {
  const s = g.c[g.f];
  const left = Math.floor(g.x + 0.5) - 8;
  const top = g.y - s.h;
  let on = 0;
  let all = 0;
  for (let r = 0; r < s.h; r++)
    for (let c = 0; c < s.w; c++) {
      const p = s.data[r * s.w + c];
      if (p === LU.CLEAR || top + r >= above) continue;
      all++;
      const i = (top + r) * W + left + c;
      if (LU.idx[i] === p && LU.lay[i] === 1) on++;
    }
  return [on, all];
}

// The mean of the presented picture's red, green and blue, 0–255.
function brightness(page) {
  const img = page.lastImage();
  let sum = 0;
  for (let i = 0; i < img.length; i++) {
    const v = img[i];
    sum += (v & 255) + ((v >>> 8) & 255) + ((v >>> 16) & 255);
  }
  return sum / (3 * img.length);
}

test('a guest in front of the lift car stays whole; the hypnotist in the shut car does not show', () => {
  const { LU, D } = show({ query: '?seed=7&period=midday' });
  for (const id of LIFT_PLACES) {
    const S = LU.SCENES[id];
    D.places.arrive(S, S.entryX);
    // [door, guest column]: shut, half shut, and a guest half across the shaft
    for (const [door, x] of [
      [1, 192],
      [0.5, 192],
      [1, 178],
    ]) {
      D.guests.length = 0;
      const g = D.cast.newGuest('kok', 'S', [S.x0, S.x1], x, S.feet);
      D.guests.push(g);
      D.car.door = door;
      D.hyp.x = 192;
      D.hyp.face = 1;
      D.picture.render();
      const [on, all] = shown(LU, g);
      assert.equal(on, all, `${id}: door ${door}, guest at ${x}: ${on} of ${all} pixels show`);
    }
    // the shut doors still hide the hypnotist inside, all but the feet below them
    D.guests.length = 0;
    D.car.door = 1;
    D.picture.render();
    const [on, all] = shown(LU, D.hyp, S.feet - 2);
    assert.ok(all > 100 && on === 0, `${id}: ${on} pixels of the hypnotist show through the shut doors`);
  }
});

test('a guest in front of the shaft stays in front of the car held on screen during a ride', () => {
  // by day, so that the pictures keep the sprite's own colours
  const { LU, D } = show({ query: '?seed=7&period=midday' });
  for (const id of LIFT_PLACES) {
    const S = LU.SCENES[id];
    D.places.arrive(S, S.entryX);
    D.guests.length = 0;
    const g = D.cast.newGuest('kok', 'S', [S.x0, S.x1], 186, S.feet);
    g.pause = 1e9;
    D.guests.push(g);
    D.car.door = 1;
    // the ride home: its first frame still shows the place, the car on its floor line
    D.play(D.scripts.transition('lift', S.dir === 'up' ? 'down' : 'up', () => D.places.home(1, 192)));
    LU.time += 1 / 60;
    LU.update();
    LU.draw();
    const [on, all] = shown(LU, g);
    assert.equal(on, all, `${id}: ${on} of ${all} pixels of the guest show on the ride's first frame`);
    // and the car is there around it
    assert.equal(LU.idx[(S.feet - 20) * W + 200], LU.idx[(S.feet - 20) * W + 179], `${id}: the car`);
  }
});

test('the floor indicator over the lift door shows its letter whole, with no cable across its box', () => {
  const { LU, D } = show({ query: '?seed=7&period=night' });
  // [place, the indicator box x0, y0, x1, y1, the letter's rows in the 3 × 5 font]
  // prettier-ignore
  const cases = [
    ['basement', [186, 150, 197, 154], ['#.#', '#.#', '##.', '#.#', '#.#']],
    ['metro',    [186, 152, 197, 156], ['#.#', '###', '###', '#.#', '#.#']],
    ['rooftop',  [186, 150, 197, 154], ['###', '.#.', '.#.', '.#.', '.#.']],
  ];
  for (const [id, box, letter] of cases) {
    const S = LU.SCENES[id];
    D.places.arrive(S, S.entryX);
    D.guests.length = 0;
    D.hyp.x = 100; // out of the way
    D.picture.render();
    const rows = [];
    for (let y = box[1]; y <= box[3]; y++) {
      let row = '';
      for (let x = 190; x < 193; x++) row += LU.idx[y * W + x] === 30 && LU.lay[y * W + x] === 2 ? '#' : '.';
      rows.push(row);
    }
    assert.deepEqual(rows, letter, id);
    for (let y = box[1]; y <= box[3]; y++)
      for (let x = box[0]; x <= box[2]; x++) {
        const c = LU.idx[y * W + x];
        assert.ok(c === 0 || c === 30, `${id}: colour ${c} in the indicator box at ${x}, ${y}`);
      }
    // the cables still hang between the box and the car (the rooftop's
    // machine house hides them above its doorway)
    const top = S.feet - 40;
    for (const x of [190, 193]) assert.equal(LU.idx[(top - 1) * W + x], 3, `${id}: cable ${x} above the car`);
    if (id !== 'rooftop') assert.equal(LU.idx[(box[1] - 3) * W + 190], 3, `${id}: cable above the box`);
  }
});

test('a transition starts and ends at the brightness of the picture it leaves and the one it reaches', () => {
  // [period, place, the legs there and back]: the darkening differs across each seam
  // prettier-ignore
  const cases = [
    ['night',  'basement'], // a night hotel and a cellar that never darkens, by lift
    ['night',  'dream'],    // an iris from the night hotel to a place that keeps its colours
    ['midday', 'metro'],    // the day hotel and a station one step darker
    ['midday', 'museum'],   // and on through an iris to the museum, two steps darker
  ];
  for (const [period, id] of cases) {
    const { page, LU, D } = show({ query: `?seed=7&period=${period}` });
    const chain = D.places.chain(id);
    function* there() {
      for (const S of chain) yield* D.scripts.travelTo(S);
      for (let i = chain.length - 1; i >= 0; i--) yield* D.scripts.travelBack(chain[i]);
    }
    const log = []; // [the running transition, brightness] per step
    steps(LU, there(), () => {
      LU.draw();
      log.push([D.trans, brightness(page)]);
    });
    let starts = 0;
    for (let i = 1; i < log.length; i++) {
      if (log[i][0] === log[i - 1][0]) continue;
      if (log[i][0]) starts++;
      const jump = Math.abs(log[i][1] - log[i - 1][1]);
      assert.ok(jump < 2, `${period} ${id}: brightness jumps by ${jump.toFixed(1)} at step ${i}`);
    }
    // the edges between two transitions that follow each other are seen too
    assert.equal(starts, 2 * chain.length, `${id}: transitions there and back`);
  }
});

test('the small moons of the museum skylight and the metro poster read as crescents, not an L', () => {
  const { LU } = show({ query: '?seed=7&period=night' });
  // [place, the box to look in, the moon's colour]
  // prettier-ignore
  const cases = [
    ['museum', [196, 6, 223, 17], 19],
    ['metro',  [345, 115, 372, 130], 19], // the poster at (344, 114)
  ];
  for (const [id, [x0, y0, x1, y1], c] of cases) {
    LU.SCENES[id].bake('night', false);
    // the lit columns of each row that has any, top to bottom
    const rows = [];
    for (let y = y0; y <= y1; y++) {
      const xs = [];
      for (let x = x0; x <= x1; x++) if (LU.idx[y * W + x] === c) xs.push(x);
      if (xs.length) rows.push([Math.min(...xs), Math.max(...xs)]);
    }
    const what = `${id}: ${JSON.stringify(rows)}`;
    assert.ok(rows.length >= 5, what);
    const mid = rows[rows.length >> 1];
    const [top, bottom] = [rows[0], rows[rows.length - 1]];
    // a bow bulging to one side, both horns reaching past the middle the other way
    assert.deepEqual(top, bottom, what);
    assert.ok(mid[0] < top[0] && top[1] > mid[1], what);
  }
});

test('sleepers in a place lie neither on each other nor under the lift car', () => {
  // [what, guests already asleep: [x, dir], the victim's column, the hypnotist's]
  // prettier-ignore
  const cases = [
    ['before the car', [], 192, 150],
    ['just beside the car', [], 214, 260],
    ['beside a sleeper', [[100, 1]], 120, 150],
    ['felled toward a sleeper', [[90, -1]], 60, 40],
    ['between two sleepers', [[60, 1], [140, -1]], 100, 40],
  ];
  const { LU, D } = show({ query: '?seed=7&period=midday' });
  const S = LU.SCENES.basement;
  for (const [what, asleep, vx, hx] of cases) {
    D.places.arrive(S, S.entryX);
    D.guests.length = 0;
    for (const [x, dir] of asleep) {
      const g = D.cast.newGuest('kok', 'S', [S.x0, S.x1], x, S.feet);
      Object.assign(g, { state: 'lie', dir, f: dir > 0 ? 'lieR' : 'lieL', sleep: 1e9 });
      D.guests.push(g);
    }
    const v = D.cast.newGuest('turist', 'S', [S.x0, S.x1], vx, S.feet);
    v.pause = 1e9;
    D.guests.push(v);
    Object.assign(D.hyp, { x: hx, y: S.feet });
    steps(LU, D.scripts.hypnotise(v, 'wand'));
    assert.equal(v.state, 'lie', what);
    const spans = D.guests.map((g) => lyingSpan(LU, g));
    const [lo, hi] = spans[spans.length - 1];
    assert.ok(hi < 176 || lo > 207, `${what}: lies over columns ${lo}–${hi}, the car's 176–207`);
    for (let i = 0; i < spans.length - 1; i++)
      assert.ok(hi < spans[i][0] || lo > spans[i][1], `${what}: ${lo}–${hi} over a sleeper's ${spans[i]}`);
  }
});

test('when the period turns during a ride, the change shows within it, not as a jump at its end', () => {
  // a minute before the evening; the ride back up starts in the afternoon
  const { page, LU, D } = show({ query: '?seed=7', date: '2026-06-15T15:59:00' });
  const S = LU.SCENES.basement;
  steps(LU, D.scripts.travelTo(S));
  const log = [];
  let turned = false;
  steps(LU, D.scripts.travelBack(S), () => {
    if (D.trans && !turned && D.trans.t > 1) {
      page.setDate(new Date('2026-06-15T16:00:01').getTime());
      turned = true;
    }
    LU.draw();
    log.push([D.trans, brightness(page)]);
  });
  assert.equal(D.stage.period, 'evening');
  for (let i = 1; i < log.length; i++) {
    if (log[i][0] === log[i - 1][0]) continue;
    const jump = Math.abs(log[i][1] - log[i - 1][1]);
    assert.ok(jump < 2, `brightness jumps by ${jump.toFixed(1)} at step ${i}`);
  }
});

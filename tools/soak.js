'use strict';
// `make soak`: a simulated stretch of the show. The page runs in the test
// harness through its own frame loop, with the wall clock moving along with the
// show, so the period changes at 6, 11, 16 and 22 o'clock and the lounge clock
// goes round. With "fast" the page runs on its fast clock (a show hour every
// 50 s), so a week of show days passes in 140 minutes of page time. Prints what
// happened, what a viewer would have seen wrong, and what it cost.
//
//   node tools/soak.js [hours=24] [frames per second=15] [start=2026-12-10T00:00:00] [seed=1] [fast]
const v8 = require('node:v8');
const vm = require('node:vm');
const { loadPage, lyingSpan: spanOf } = require('../test/harness.js');
const { seamChecks } = require('./seam-checks.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const hours = Number(process.argv[2]) || 24;
const fps = Number(process.argv[3]) || 15;
const startText = process.argv[4] || '2026-12-10T00:00:00';
const seed = process.argv[5] || '1';
const fast = process.argv[6] === 'fast';
const secondsPerHour = fast ? 50 : 3600;

const STATES = new Set(['idle', 'still', 'fall', 'lie', 'wake']);

function heapMB() {
  gc();
  return process.memoryUsage().heapUsed / 1048576;
}

function main() {
  const start = new Date(startText).getTime();
  const page = loadPage({ query: `?seed=${seed}${fast ? '&fast' : ''}`, date: start });
  const LU = page.LU;
  const D = LU.debug;
  const frameMs = 1000 / fps;
  const frames = Math.round(hours * secondsPerHour * fps);
  const { sleptOutside, lettersCovered, sleptOver, hiddenByCar, indicatorCovered, edgeJumps } = viewerChecks(
    LU,
    D,
    page,
  );
  const { earthInSky, endPops } = seamChecks(LU, page);
  const { digitsCovered, sleptInFire } = hotelChecks(LU, D);
  let inFire = 0;
  let outside = 0;
  let over = 0;
  let hidden = 0;
  let jumps = 0;

  let bakes = 0;
  const bakeVerod = LU.bakeVerod;
  LU.bakeVerod = (p) => {
    bakes++;
    bakeVerod(p);
  };

  const heap0 = heapMB();
  const periods = [];
  let odd = 0;
  let maxAsleep = 0;
  let zooms = 0;
  let wasZoomed = false;
  let lastErrors = 0;
  // Every trip must come home: count departures from the hotel and returns.
  let was = D.where;
  let departures = 0;
  let returns = 0;
  let awaySteps = 0;
  let outOfHours = 0;
  let changedAt = -Infinity;
  const t0 = process.hrtime.bigint();
  const steps0 = Math.round(LU.time * 60);

  for (let i = 1; i <= frames; i++) {
    page.setDate(start + i * frameMs);
    page.frame(i * frameMs);

    if (periods[periods.length - 1] !== D.stage.period) {
      periods.push(D.stage.period);
      changedAt = i;
    }
    if (D.where !== was) {
      if (was === 'verod') departures++;
      if (D.where === 'verod') returns++;
      // A trip from the hotel to a place outside its periods (the dream by
      // day). The place was chosen before the ride there, so within a minute
      // of a change of period the period before counts as well.
      const when = D.where !== 'verod' && D.places.scenes[D.where] && D.places.scenes[D.where].when;
      const recent =
        i - changedAt < 60 * fps && periods.length > 1 ? periods[periods.length - 2] : D.stage.period;
      if (when && was === 'verod' && when.indexOf(D.stage.period) < 0 && when.indexOf(recent) < 0)
        outOfHours++;
      was = D.where;
    }
    if (D.where !== 'verod') awaySteps++;
    let asleep = 0;
    for (const g of D.guests) {
      if (!STATES.has(g.state)) odd++;
      if (g.state === 'lie') asleep++;
    }
    maxAsleep = Math.max(maxAsleep, asleep);
    if (LU.zoom && !wasZoomed) zooms++;
    wasZoomed = !!LU.zoom;

    outside += sleptOutside();
    over += sleptOver();
    hidden += hiddenByCar();
    indicatorCovered();
    digitsCovered();
    inFire += sleptInFire();
    jumps += edgeJumps(i);
    earthInSky();
    endPops();
    // The dressing only changes with the show clock's steps: once a second is plenty.
    if (i % fps === 0) lettersCovered();

    if (i % (secondsPerHour * fps) === 0) {
      const c = D.counts;
      const h = (i / fps / secondsPerHour).toFixed(0).padStart(3);
      const heap = heapMB().toFixed(1);
      process.stdout.write(
        `  hour ${h}: ${c.sketches} sketches, ${c.sceneSketches} away, ${departures} trips, ${c.hypnoCount} trances, ${D.stage.period}, heap ${heap} MB\n`,
      );
    }
    if (page.errors.length !== lastErrors) {
      lastErrors = page.errors.length;
      console.error('error:', page.errors[lastErrors - 1]);
    }
  }

  const secs = Number(process.hrtime.bigint() - t0) / 1e9;
  const covered = lettersCovered.letters.size;
  const indicators = indicatorCovered.places.size;
  const digits = digitsCovered.floors.size;
  const steps = Math.round(LU.time * 60) - steps0;
  const heap1 = heapMB();
  const c = D.counts;
  const line = (k, v) => console.log(`${k.padEnd(28)} ${v}`);
  console.log('');
  line(
    'show time',
    `${hours} h from ${startText} (seed ${seed}, ${fps} frames a second${fast ? ', fast clock' : ''})`,
  );
  line('sketches', c.sketches);
  line('trances', c.hypnoCount);
  for (const [tool, n] of Object.entries(c.trances)) line(`  ${tool}`, n);
  line('glasses finales', c.finales);
  line('sketches away', c.sceneSketches);
  line('trips (returned)', `${departures} (${returns})`);
  for (const id of Object.keys(D.places.scenes))
    line(
      `  to ${id}`,
      `${c.trips[id] || 0} trips, ${c.visits[id] || 0} visits${D.places.refused[id] ? ' (dropped: its code threw)' : ''}`,
    );
  for (const id of Object.keys(D.places.refused))
    if (!D.places.scenes[id]) line(`  ${id}`, 'refused: its record is broken');
  line('time away', `${((100 * awaySteps) / frames).toFixed(0)} % of the frames`);
  line('zoomed trances', zooms);
  line('most guests asleep at once', `${maxAsleep} of ${D.guests.length}`);
  line('periods', periods.length > 8 ? `${periods.length - 1} changes` : periods.join(' → '));
  line('trips outside their periods', outOfHours);
  line('hotel bakes', bakes);
  line('guest states out of the five', odd);
  line('sleepers outside their room', outside);
  line('sleepers on the car or another', over);
  line('poster letters covered', covered);
  line('guests hidden by the lift car', hidden);
  line(
    'indicator letters covered',
    `${indicators}${indicators ? ` (${[...indicatorCovered.places].join(', ')})` : ''}`,
  );
  line(
    'hotel digits covered',
    `${digits}${digits ? ` (floors ${[...digitsCovered.floors].join(', ')})` : ''}`,
  );
  line('sleepers over the firebox', inFire);
  line('brightness jumps at an edge', `${jumps} (largest step ${edgeJumps.largest.toFixed(2)} of 255)`);
  for (const w of edgeJumps.where.slice(0, 5)) line('', w);
  line('rides to the roof with earth', earthInSky.rides);
  line(
    'pops at a transition end',
    `${endPops.pops} of ${endPops.ends} ends (largest ${endPops.largest} pixels over the place's own change)`,
  );
  for (const w of endPops.where.slice(0, 5)) line('', w);
  line('errors', `${page.errors.length}${LU.lastError ? ` (last: ${LU.lastError})` : ''}`);
  line('heap used before / after', `${heap0.toFixed(1)} MB / ${heap1.toFixed(1)} MB`);
  line(
    'steps per second',
    `${Math.round(steps / secs)} (${steps} steps and ${frames} frames in ${secs.toFixed(1)} s)`,
  );
  // A trip still under way at the end is fine; any other missing return is not,
  // nor a registered place never visited in a whole day, or in a week of the
  // fast clock's 20-minute days (one such day holds too few trips to be sure).
  const long = fast ? hours >= 168 : hours >= 24;
  const unvisited = Object.keys(D.places.scenes).filter((id) => !c.trips[id] && !D.places.refused[id]);
  if (unvisited.length && long) console.error('never visited:', unvisited.join(', '));
  if (
    page.errors.length ||
    odd ||
    outOfHours ||
    outside ||
    over ||
    covered ||
    hidden ||
    indicators ||
    digits ||
    inFire ||
    jumps ||
    earthInSky.rides ||
    endPops.pops ||
    returns < departures - 1 ||
    (unvisited.length && long)
  )
    process.exitCode = 1;
  console.log(`
What the figures mean: sketches and trances count what the show did (a healthy
day has dozens of each, every tool used, and the glasses now and then); trips
count departures from the hotel per place, and every trip must come home
(one still under way at the end is fine); in a long run every registered
place must be visited, the dream only at night ("trips outside their periods"
must be 0). Periods must follow the clock, with one hotel bake per change of
period. "Guest states out of the five", "sleepers outside their room",
"sleepers on the car or another" (in the away places), "poster letters
covered", "guests hidden by the lift car" (its doors or the car held on screen
during a ride covering a guest in front of the shaft), "indicator letters
covered" (the K, M or T over a lift place's door), "hotel digits covered"
(a floor's digit not whole while the car stands at that floor), "sleepers
over the firebox" (a guest lying over the lounge's fire), "brightness jumps at an
edge" (the mean brightness of the picture changing by more than 2 of 255
between a transition's first or last frame and the frame beside it), "rides
to the roof with earth" (the band between the hotel and its roof showing
earth instead of sky), "pops at a transition end" (the first live frame after
a transition differing from the transition's last picture by more pixels than
the place then changes by itself from one frame to the next, plus 40) and
"errors" must all be 0 (the run then ends with status 1).
The heap after should be close to the heap before: growth means something is
kept frame after frame. Steps per second: show steps (1/60 s each) computed per
second on this machine, frames drawn included; 60 would be just real time.`);
}

// What a viewer would see wrong, measured on the drawn picture's own terms
// (sprite pixels, glyph cells), not through the director's rules.
function viewerChecks(LU, D, page) {
  const W = LU.W;
  // each wing's rooms, between the outer wall and the shaft
  const ROOMS = { L: [16, 175], R: [208, 367] };
  const seen = new Set();
  // Sleeps (counted once each) whose lying figure or rising Z leaves the room.
  function sleptOutside() {
    if (D.where !== 'verod') return 0;
    let n = 0;
    for (const g of D.guests) {
      if (g.state !== 'lie') {
        seen.delete(g);
        continue;
      }
      if (seen.has(g)) continue;
      seen.add(g);
      const room = g.range[0] < 192 ? ROOMS.L : ROOMS.R;
      const [lo, hi] = spanOf(LU, g);
      if (lo < room[0] || hi > room[1]) n++;
    }
    return n;
  }
  // Letters of the poster's name that the December dressing draws over, over
  // the whole run.
  const letters = new Set();
  const keep = { idx: new Uint8Array(LU.idx.length), lay: new Uint8Array(LU.lay.length) };
  function lettersCovered() {
    if (!D.stage.december || D.where !== 'verod') return 0;
    const name = LU.config.name;
    const small = LU.textW(name) > 54;
    const x0 = 56 - Math.floor(LU.textW(name, small) / 2);
    const y0 = small ? 189 : 187;
    const [adv, cw, ch] = small ? [4, 3, 5] : [6, 5, 7];
    keep.idx.set(LU.idx);
    keep.lay.set(LU.lay);
    LU.idx.set(D.picture.bg.idx);
    LU.lay.set(D.picture.bg.lay);
    D.picture.december();
    for (let i = 0; i < name.length; i++)
      for (let y = y0; y < y0 + ch; y++)
        for (let x = x0 + i * adv; x < x0 + i * adv + cw; x++)
          if (D.picture.bg.idx[y * W + x] === 1 && LU.idx[y * W + x] !== 1) letters.add(i);
    LU.idx.set(keep.idx);
    LU.lay.set(keep.lay);
  }
  lettersCovered.letters = letters;

  const lyingSpan = (g) => spanOf(LU, g);

  // Sleeps in an away place (counted once each) that lie over the lift car's
  // columns or over another sleeper.
  const seenAway = new Set();
  function sleptOver() {
    if (D.where === 'verod') {
      seenAway.clear();
      return 0;
    }
    const S = D.places.scenes[D.where];
    const lying = D.guests.filter((g) => g.state === 'lie');
    let n = 0;
    for (const g of lying) {
      if (seenAway.has(g)) continue;
      seenAway.add(g);
      const [lo, hi] = lyingSpan(g);
      let bad = S && S.lift && hi >= 176 && lo <= 207;
      for (const o of lying) {
        if (o === g) continue;
        const [a, b] = lyingSpan(o);
        if (hi >= a && lo <= b) bad = true;
      }
      if (bad) n++;
    }
    for (const g of seenAway) if (g.state !== 'lie') seenAway.delete(g);
    return n;
  }

  // Guests (counted once each time it happens) some of whose pixels the lift
  // car covers where they stand in front of its shaft: the doors in a place,
  // or the car held on screen during a ride (its snapshots' actors in front).
  const hiddenNow = new Set();
  // Whether a guest drawn after g shows a pixel at index i: its gold there
  // is its own, not the car's (two guests crossing before the shaft).
  function laterGuestAt(g, i) {
    const x = i % W;
    const y = (i - x) / W;
    for (let k = D.guests.indexOf(g) + 1; k < D.guests.length; k++) {
      const o = D.guests[k];
      const s = o.c[o.f];
      // as the director draws them: a lying frame from 2 below the floor line, never mirrored
      const lying = o.f === 'lieR' || o.f === 'lieL';
      const left = Math.floor(o.x + 0.5) + (lying ? (o.f === 'lieR' ? -2 : -30) : -8);
      const c = x - left;
      const r = y - (lying ? o.y + 2 - (o.bounce || 0) : o.y) + s.h;
      if (c < 0 || c >= s.w || r < 0 || r >= s.h) continue;
      if (s.data[r * s.w + (!lying && o.face < 0 ? s.w - 1 - c : c)] !== LU.CLEAR) return true;
    }
    return false;
  }
  function hiddenByCar() {
    const T = D.trans;
    let n = 0;
    if (T && T.kind === 'lift') {
      const p = T.t / T.dur;
      const e = p * p * (3 - 2 * p);
      const o = Math.floor(e * 288 + 0.5);
      let covered = false;
      for (let y = 0; y < 240; y++) {
        const v = T.dir === 'down' ? y + o : y - o;
        let src = null;
        let sy = 0;
        if (T.dir === 'down') {
          if (v < 240) [src, sy] = [T.from, v];
          else if (v >= 288) [src, sy] = [T.to, v - 288];
        } else if (v >= 0) [src, sy] = [T.from, v];
        else if (v < -48) [src, sy] = [T.to, v + 288];
        if (!src || !src.front) continue;
        for (let k = 0; k < 28; k++)
          if (src.front[sy * 28 + k] && LU.idx[y * W + 178 + k] !== src.idx[sy * W + 178 + k]) covered = true;
      }
      if (covered && !hiddenNow.has(T)) {
        hiddenNow.add(T);
        n++;
      }
      return n;
    }
    hiddenNow.clear();
    if (
      D.where === 'verod' ||
      !D.places.scenes[D.where] ||
      !D.places.scenes[D.where].lift ||
      D.car.door === 0
    )
      return 0;
    for (const g of D.guests) {
      if (g.state === 'lie') continue;
      const s = g.c[g.f];
      const left = Math.floor(g.x + 0.5) - 8;
      if (left > 205 || left + s.w < 178) continue;
      let covered = false;
      for (let r = 0; r < s.h && !covered; r++)
        for (let c = 0; c < s.w; c++) {
          const px = s.data[r * s.w + (g.face < 0 ? s.w - 1 - c : c)];
          const i = (g.y - s.h + r) * W + left + c;
          if (px !== LU.CLEAR && px !== 17 && LU.idx[i] === 17 && LU.lay[i] === 1 && !laterGuestAt(g, i))
            covered = true;
        }
      if (covered && !g.behindDoors) n++;
      g.behindDoors = covered;
    }
    return n;
  }

  // Places whose floor indicator letter (colour 30 on the glowing layer in
  // its box, as baked) was covered in a drawn frame by something that stands
  // behind it: scenery, the cables, the car or an actor. What glows (snow, a
  // spark) and a speech bubble, an icon or a tool's effect are in front of
  // everything and may pass over it.
  const places = new Set();
  function indicatorCovered() {
    const S = D.where !== 'verod' && !D.trans && D.places.scenes[D.where];
    if (!S || !S.lift || !S.indicator) return;
    if (D.fx.bubbles.length || D.fx.icon || D.fx.eff) return;
    const [x0, y0, x1, y1] = S.indicator;
    for (let y = y0; y <= y1; y++)
      for (let x = x0; x <= x1; x++) {
        const i = y * W + x;
        if (D.picture.bg.idx[i] === 30 && D.picture.bg.lay[i] === 2 && LU.lay[i] !== 2) places.add(S.id);
      }
  }
  indicatorCovered.places = places;

  // Changes of the picture's mean brightness between a transition's first or
  // last frame and the frame beside it (also where two transitions meet).
  let lastT = null;
  let last = null;
  const prev = new Uint32Array(W * 240);
  function mean(img) {
    let sum = 0;
    for (let i = 0; i < img.length; i++) {
      const v = img[i];
      sum += (v & 255) + ((v >>> 8) & 255) + ((v >>> 16) & 255);
    }
    return sum / (3 * img.length);
  }
  function edgeJumps(frame) {
    const img = page.lastImage();
    let n = 0;
    if (img && frame > 1 && D.trans !== lastT) {
      const step = Math.abs(mean(img) - mean(prev));
      edgeJumps.largest = Math.max(edgeJumps.largest, step);
      if (step > 2) {
        n++;
        edgeJumps.where.push(
          `${(frame / 15 / 50).toFixed(2)} h: ${step.toFixed(1)} ${lastT ? lastT.kind : '-'}→${D.trans ? D.trans.kind : '-'} in ${D.where}, ${D.stage.period}`,
        );
      }
    }
    lastT = D.trans;
    if (img) prev.set(img);
    last = img;
    return n;
  }
  edgeJumps.largest = 0;
  edgeJumps.where = [];

  return { sleptOutside, lettersCovered, sleptOver, hiddenByCar, indicatorCovered, edgeJumps };
}

// What a viewer would see wrong in the hotel itself.
function hotelChecks(LU, D) {
  const W = LU.W;
  const { FEET, TOP } = LU.verod;
  // Floors whose digit (3 × 5, colour 30 on the glowing layer, at column 190
  // of its box) did not show whole in a drawn frame while the car stood at
  // that floor. A bubble, an icon or a tool's effect may pass in front.
  const floors = new Set();
  function digitsCovered() {
    if (D.where !== 'verod' || D.trans) return;
    if (D.fx.bubbles.length || D.fx.icon || D.fx.eff) return;
    for (let f = 1; f <= 4; f++) {
      if (D.car.y !== FEET[f]) continue;
      const glyph = LU.FONT_SMALL[String(f)];
      for (let r = 0; r < 5; r++)
        for (let b = 0; b < 3; b++) {
          const i = (TOP[f] - 4 + r) * W + 190 + b;
          const on = (glyph[r] >> (2 - b)) & 1;
          if (on ? LU.idx[i] !== 30 || LU.lay[i] !== 2 : LU.idx[i] !== 0) floors.add(f);
        }
    }
  }
  digitsCovered.floors = floors;

  // Sleeps (counted once each) of a guest whose lying figure or Z lies over
  // the lounge's firebox, columns 240-263.
  const seen = new Set();
  function sleptInFire() {
    if (D.where !== 'verod') return 0;
    let n = 0;
    for (const g of D.guests) {
      if (g.state !== 'lie' || g.floor !== 1) {
        seen.delete(g);
        continue;
      }
      if (seen.has(g)) continue;
      seen.add(g);
      const [lo, hi] = spanOf(LU, g);
      if (hi >= 240 && lo <= 263) n++;
    }
    return n;
  }
  return { digitsCovered, sleptInFire };
}

main();

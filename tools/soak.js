'use strict';
// `make soak`: a simulated day of the show. The page runs in the test harness
// through its own frame loop, with the wall clock moving along with the show,
// so the period changes at 6, 11, 16 and 22 o'clock and the lounge clock goes
// round. Prints what happened and what it cost.
//
//   node tools/soak.js [hours=24] [frames per second=15] [start=2026-12-10T00:00:00] [seed=1] [fast]
//
// With "fast" the page runs on its fast clock (one show day in 20 minutes), so
// a week of days and nights passes in 7 × 20 minutes of show: `make soak`.
const v8 = require('node:v8');
const vm = require('node:vm');
const { loadPage } = require('../test/harness.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const hours = Number(process.argv[2]) || 24;
const fps = Number(process.argv[3]) || 15;
const startText = process.argv[4] || '2026-12-10T00:00:00';
const seed = process.argv[5] || '1';
const fast = process.argv[6] === 'fast';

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
  const frames = Math.round(hours * 3600 * fps);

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

    if (periods[periods.length - 1] !== D.period) {
      periods.push(D.period);
      changedAt = i;
    }
    if (D.where !== was) {
      if (was === 'verod') departures++;
      if (D.where === 'verod') returns++;
      // A trip from the hotel to a place outside its periods (the dream by
      // day). The place was chosen before the ride there, so within a minute
      // of a change of period the period before counts as well.
      const when = D.where !== 'verod' && D.scenes[D.where] && D.scenes[D.where].when;
      const recent = i - changedAt < 60 * fps && periods.length > 1 ? periods[periods.length - 2] : D.period;
      if (when && was === 'verod' && when.indexOf(D.period) < 0 && when.indexOf(recent) < 0) outOfHours++;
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

    if (i % (3600 * fps) === 0) {
      const c = D.counts;
      const h = (i / fps / 3600).toFixed(0).padStart(2);
      const heap = heapMB().toFixed(1);
      process.stdout.write(
        `  hour ${h}: ${c.sketches} sketches, ${c.sceneSketches} away, ${departures} trips, ${c.hypnoCount} trances, ${D.period}, heap ${heap} MB\n`,
      );
    }
    if (page.errors.length !== lastErrors) {
      lastErrors = page.errors.length;
      console.error('error:', page.errors[lastErrors - 1]);
    }
  }

  const secs = Number(process.hrtime.bigint() - t0) / 1e9;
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
  for (const id of Object.keys(D.scenes))
    line(
      `  to ${id}`,
      `${c.trips[id] || 0} trips, ${c.visits[id] || 0} visits${D.refused[id] ? ' (dropped: its code threw)' : ''}`,
    );
  for (const id of Object.keys(D.refused))
    if (!D.scenes[id]) line(`  ${id}`, 'refused: its record is broken');
  line('time away', `${((100 * awaySteps) / frames).toFixed(0)} % of the frames`);
  line('zoomed trances', zooms);
  line('most guests asleep at once', `${maxAsleep} of ${D.guests.length}`);
  line('periods', periods.length > 8 ? `${periods.length - 1} changes` : periods.join(' → '));
  line('trips outside their periods', outOfHours);
  line('hotel bakes', bakes);
  line('guest states out of the five', odd);
  line('errors', `${page.errors.length}${LU.lastError ? ` (last: ${LU.lastError})` : ''}`);
  line('heap used before / after', `${heap0.toFixed(1)} MB / ${heap1.toFixed(1)} MB`);
  line(
    'steps per second',
    `${Math.round(steps / secs)} (${steps} steps and ${frames} frames in ${secs.toFixed(1)} s)`,
  );
  // A trip still under way at the end is fine; any other missing return is not,
  // nor a registered place never visited in a whole day, or in a week of the
  // fast clock's 20-minute days (one such day holds too few trips to be sure).
  const long = fast ? hours >= 2.3 : hours >= 24;
  const unvisited = Object.keys(D.scenes).filter((id) => !c.trips[id] && !D.refused[id]);
  if (unvisited.length && long) console.error('never visited:', unvisited.join(', '));
  if (page.errors.length || odd || outOfHours || returns < departures - 1 || (unvisited.length && long))
    process.exitCode = 1;
}

main();

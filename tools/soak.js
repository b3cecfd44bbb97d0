'use strict';
// `make soak`: a simulated day of the show. The page runs in the test harness
// through its own frame loop, with the wall clock moving along with the show,
// so the period changes at 6, 11, 16 and 22 o'clock and the lounge clock goes
// round. Prints what happened and what it cost.
//
//   node tools/soak.js [hours=24] [frames per second=15] [start=2026-12-10T00:00:00] [seed=1]
const v8 = require('node:v8');
const vm = require('node:vm');
const { loadPage } = require('../test/harness.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const hours = Number(process.argv[2]) || 24;
const fps = Number(process.argv[3]) || 15;
const startText = process.argv[4] || '2026-12-10T00:00:00';
const seed = process.argv[5] || '1';

const STATES = new Set(['idle', 'still', 'fall', 'lie', 'wake']);

function heapMB() {
  gc();
  return process.memoryUsage().heapUsed / 1048576;
}

function main() {
  const start = new Date(startText).getTime();
  const page = loadPage({ query: `?seed=${seed}`, date: start });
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
  const t0 = process.hrtime.bigint();
  const steps0 = Math.round(LU.time * 60);

  for (let i = 1; i <= frames; i++) {
    page.setDate(start + i * frameMs);
    page.frame(i * frameMs);

    if (periods[periods.length - 1] !== D.period) periods.push(D.period);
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
        `  hour ${h}: ${c.sketches} sketches, ${c.hypnoCount} trances, ${D.period}, heap ${heap} MB\n`,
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
  line('show time', `${hours} h from ${startText} (seed ${seed}, ${fps} frames a second)`);
  line('sketches', c.sketches);
  line('trances', c.hypnoCount);
  for (const [tool, n] of Object.entries(c.trances)) line(`  ${tool}`, n);
  line('glasses finales', c.finales);
  line('zoomed trances', zooms);
  line('most guests asleep at once', `${maxAsleep} of ${D.guests.length}`);
  line('periods', periods.join(' → '));
  line('hotel bakes', bakes);
  line('guest states out of the five', odd);
  line('errors', `${page.errors.length}${LU.lastError ? ` (last: ${LU.lastError})` : ''}`);
  line('heap used before / after', `${heap0.toFixed(1)} MB / ${heap1.toFixed(1)} MB`);
  line(
    'steps per second',
    `${Math.round(steps / secs)} (${steps} steps and ${frames} frames in ${secs.toFixed(1)} s)`,
  );
  if (page.errors.length || odd) process.exitCode = 1;
  console.log(`
What the figures mean: sketches and trances count what the show did in that
day (a healthy day has dozens of each, every tool used, and the glasses now
and then); periods must follow the clock, with one hotel bake per change of
period; "guest states out of the five" counts moments a guest was in no known
state, and "errors" the frames that failed: both must be 0 (the run then ends
with status 1). The heap after should be close to the heap before: growth means
something is kept frame after frame. Steps per second: show steps (1/60 s
each) computed per second on this machine, frames drawn included; 60 would be
just real time, so 1,200 means the show runs 20 times faster than needed.`);
}

main();

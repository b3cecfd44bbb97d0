'use strict';
// A whole hotel frame as the loop runs it, against the bare colour-table loop:
// one step of the show, the composition of the frame and its presentation.
// The show runs on while it is measured, so the figure mixes walking, searching
// and trances the way a real run does.
const v8 = require('node:v8');

// Bytes a call leaves in the young generation: compiled code and other
// long-lived objects go elsewhere, so this counts only what the call itself
// allocates. n is small enough that no scavenge runs in between.
function youngBytes(fn, n) {
  if (!globalThis.gc) return NaN;
  const young = () => v8.getHeapSpaceStatistics().find((s) => s.space_name === 'new_space').space_used_size;
  for (let i = 0; i < 5000; i++) fn();
  globalThis.gc();
  const before = young();
  for (let i = 0; i < n; i++) fn();
  return Math.max(0, (young() - before) / n);
}

// The same bare colour-table loop as the runner's baseline.
function bareLoop() {
  const idx = new Uint8Array(384 * 240);
  for (let i = 0; i < idx.length; i++) idx[i] = (i * 7) & 31;
  const table = new Uint32Array(32).map((_, i) => 0xff000000 | (i * 0x010203));
  const out = new Uint32Array(384 * 240);
  return () => {
    for (let i = 0; i < out.length; i++) out[i] = table[idx[i]];
  };
}

// The machine is shared, so a baseline measured at the start of the run may
// meet a busier machine later. Here the two alternate in short rounds and the
// median of the per-round ratios is taken: load that comes and goes hits both.
function interleavedRatio(fn, bare, rounds = 41, per = 20) {
  const batch = (f) => {
    const s = process.hrtime.bigint();
    for (let i = 0; i < per; i++) f();
    return Number(process.hrtime.bigint() - s);
  };
  for (let i = 0; i < per * 5; i++) {
    fn();
    bare();
  }
  const ratios = [];
  for (let k = 0; k < rounds; k++) ratios.push(batch(fn) / batch(bare));
  ratios.sort((x, y) => x - y);
  return ratios[rounds >> 1];
}

module.exports = async (b) => {
  const DT = 1 / 60;
  const page = b.loadPage({ query: '?seed=20261210', date: '2026-12-10T20:00:00' });
  const { LU } = page;
  const D = LU.debug;
  const step = () => {
    LU.time += DT;
    LU.update(DT);
  };
  for (let i = 0; i < 3000; i++) step();

  const frame = () => {
    step();
    LU.draw();
  };
  b.report('hotel frame: update + draw + present', frame, { batches: 31, per: 60 });
  const ratio = interleavedRatio(frame, bareLoop());
  b.print(
    `  the same, alternating with the bare loop       ${ratio.toFixed(2)}× bare loop (goal: within 4×)`,
  );

  // The parts, to see where a frame's time goes.
  const present = LU.present;
  let shift = 0;
  LU.present = (s) => {
    shift = s;
  };
  b.report('  of which update + composition', frame, { batches: 31, per: 60 });
  LU.present = present;
  b.report('  of which presentation', () => LU.present(shift));

  // The busiest kind of frame: a trance with the zoom and the disc's ripples.
  // The show is held there (only the clock runs), so every call draws one.
  let guard = 0;
  while (!(LU.zoom && D.fx.eff && D.fx.eff.tool === 'disc') && guard++ < 400000) step();
  if (D.fx.eff) {
    const held = () => {
      LU.time += DT;
      LU.draw();
    };
    b.report('draw + present during a zoomed disc trance', held);
  }

  const perFrame = youngBytes(frame, 2000);
  LU.update = () => {};
  const perDraw = youngBytes(() => LU.draw(), 2000);
  const show = (v) => (Number.isNaN(v) ? 'run with --expose-gc' : v.toFixed(1));
  b.print(`bytes allocated per frame: ${show(perFrame)} (the show script's generator steps)`);
  b.print(`bytes allocated per draw + present: ${show(perDraw)}`);
  if (page.errors.length) b.print(`errors: ${page.errors.length}`);
};

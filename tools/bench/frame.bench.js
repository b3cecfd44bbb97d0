'use strict';
// A whole hotel frame as the loop runs it, against the bare colour-table loop:
// one step of the show, the composition of the frame and its presentation.
// The show runs on while it is measured, so the figure mixes walking, searching
// and trances the way a real run does.

module.exports = async (b) => {
  const { bare, youngBytes, interleavedRatio } = b;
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
  const ratio = interleavedRatio(frame, bare);
  b.print(
    `  the same, alternating with the bare loop       ${ratio.toFixed(2)}× bare loop ${b.goal(ratio <= 4, 'within 4×')}`,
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

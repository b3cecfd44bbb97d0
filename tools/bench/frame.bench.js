'use strict';
// A whole hotel frame as the loop runs it, against the bare colour-table loop:
// one step of the show, the composition of the frame and its presentation.
// The show runs on while it is measured, so the figure mixes walking, searching
// and trances the way a real run does.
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

  // The parts, to see where a frame's time goes.
  const present = LU.present;
  let shift = 0;
  LU.present = (s) => {
    shift = s;
  };
  b.report('  of which update + composition', frame, { batches: 31, per: 60 });
  LU.present = present;
  b.report('  of which presentation', () => LU.present(shift));

  // A trance with the zoom and an effect running: the busiest kind of frame.
  let guard = 0;
  while (!(LU.zoom && D.fx.eff) && guard++ < 200000) step();
  const zoomed = () => {
    if (!(LU.zoom && D.fx.eff)) {
      for (let i = 0; i < 200000 && !(LU.zoom && D.fx.eff); i++) step();
    }
    frame();
  };
  b.report('hotel frame during a zoomed trance', zoomed, { batches: 15, per: 20 });

  const bytes = b.allocPerCall(frame, 120);
  b.print(
    `bytes allocated per hotel frame: ${Number.isNaN(bytes) ? 'run with --expose-gc' : bytes.toFixed(1)}` +
      ' (the show script allocates a little at the start of each sub-step; drawing allocates nothing)',
  );
  LU.update = () => {};
  const drawBytes = b.allocPerCall(() => LU.draw(), 120);
  b.print(
    `bytes allocated per draw alone: ${Number.isNaN(drawBytes) ? 'run with --expose-gc' : drawBytes.toFixed(1)}`,
  );
  if (page.errors.length) b.print(`errors: ${page.errors.length}`);
};

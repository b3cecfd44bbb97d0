'use strict';
// A frame in an away scene and a frame of each transition, against the bare
// colour-table loop: the goal is the hotel frame's, within 4×, with nothing
// allocated per frame (a transition's snapshots are taken once, when it starts).

module.exports = async (b) => {
  const { bare, youngBytes, interleavedRatio } = b;
  const DT = 1 / 60;
  const page = b.loadPage({ query: '?seed=20261210&scene=basement', date: '2026-12-10T20:00:00' });
  const { LU } = page;
  const D = LU.debug;
  const step = () => {
    LU.time += DT;
    LU.update(DT);
  };
  const show = (v) => (Number.isNaN(v) ? 'run with --expose-gc' : v.toFixed(1));
  const ratioLine = (what, fn) => {
    const ratio = interleavedRatio(fn, bare);
    b.print(`  ${what.padEnd(46)} ${ratio.toFixed(2)}× bare loop ${b.goal(ratio <= 4, 'within 4×')}`);
  };

  // The lift ride down: held on its middle frame (only the clock runs).
  let guard = 0;
  while (!D.trans && guard++ < 100000) step();
  if (!D.trans) {
    b.print('no trip to the basement: nothing measured');
    return;
  }
  for (let i = 0; i < 72; i++) step();
  const held = () => {
    LU.time += DT;
    LU.draw();
  };
  b.report('lift transition frame: draw + present', held);
  ratioLine('the same, alternating with the bare loop', held);
  b.print(`  bytes allocated per transition frame: ${show(youngBytes(held, 2000, 20000))}`);

  // Push and iris between the same two pictures, composed on their middle
  // frame (the iris's worst: a circle test for every pixel).
  const from = D.picture.snapshot('push');
  while (D.trans) step();
  const to = D.picture.snapshot('push');
  for (const [kind, dir, dur] of [
    ['push', -1, 1.2],
    ['iris', 0, 1.8],
  ]) {
    const T = { kind, dir, from, to, t: dur * 0.3, dur };
    const frame = () => {
      D.picture.composite(T);
      LU.present(0);
    };
    b.report(`${kind} transition frame: composite + present`, frame);
    ratioLine('the same, alternating with the bare loop', frame);
    b.print(`  bytes allocated per transition frame: ${show(youngBytes(frame, 2000, 20000))}`);
  }

  // The cellar itself, with its guests and the hypnotist at work: the show is
  // held there (only the clock runs, so the animation moves).
  guard = 0;
  while ((D.where !== 'basement' || D.trans || !D.fx.opened) && guard++ < 100000) step();
  b.report('basement frame: draw + present', held, { batches: 31, per: 60 });
  ratioLine('the same, alternating with the bare loop', held);
  b.print(`  bytes allocated per basement draw + present: ${show(youngBytes(held, 2000, 20000))}`);

  // Every other place, arrived at directly, the show held there, once as it
  // stands and once with its first hiding place open; and its bake, paid on
  // every arrival and change of period.
  for (const id of Object.keys(D.places.scenes)) {
    if (id === 'basement') continue;
    const S = D.places.scenes[id];
    D.places.arrive(S, S.entryX);
    const period = S.when ? S.when[0] : 'midday';
    b.report(`${id}: bake`, () => S.bake(period, false), { batches: 15, per: 10 });
    D.places.arrive(S, S.entryX); // bakes again: the background the frames start from
    ratioLine(`${id} frame: draw + present`, held);
    D.fx.opened = S.spots[0].prop;
    ratioLine(`${id} frame with "${S.spots[0].prop}" open`, held);
    D.fx.opened = null;
    b.print(`  bytes allocated per ${id} draw + present: ${show(youngBytes(held, 2000, 20000))}`);
  }
  if (page.errors.length) b.print(`errors: ${page.errors.length}`);
};

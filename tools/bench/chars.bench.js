'use strict';
// Building the characters happens once per page load: every limb, outline and
// quarter turn of fourteen characters in 21 poses. Reported beside the frame
// budget (16.7 ms) it must stay far below.
module.exports = async (b) => {
  const { LU } = b.loadPage({ upTo: 'js/sprites/guests2.js' });
  const specs = Object.values(LU.CAST);
  const all = b.report(
    `build all ${specs.length} characters`,
    () => {
      for (const spec of specs) LU.buildChar(spec);
    },
    { batches: 9, per: 5 },
  );
  b.report('build one character (the colonel)', () => LU.buildChar(LU.CAST.oberst), { batches: 9, per: 20 });
  b.print(`all characters: ${((all / 16667) * 100).toFixed(1)} % of one 60 Hz frame, once per page load`);
};

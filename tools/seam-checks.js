'use strict';
// Two seams a viewer sees, measured on the drawn picture each frame (the soak
// and the long run both call them after every frame):
//   earthInSky()  rides between the hotel and a place above it whose band,
//                 the rows between the two pictures, shows earth, not sky
//   endPops()     transitions whose last picture and the first live frame
//                 after them differ by more than the new place then changes
//                 by itself from one frame to the next, plus a slack
const { packed } = require('../test/harness.js');

function seamChecks(LU, page) {
  const D = LU.debug;
  const W = LU.W;
  // Rides between the hotel and a place above it (counted once each) whose
  // band, the rows between the two pictures, shows earth: a row of it mostly
  // in the earth's two colours left of the shaft.
  let rideSeen = null;
  function earthInSky() {
    const T = D.trans;
    if (!T || T.kind !== 'lift' || T === rideSeen) return;
    const S = D.places.scenes[D.where];
    const roof = (S && S.dir === 'up') || (D.where === 'verod' && D.hyp.floor === 4);
    if (!roof) return;
    const L = LU.shiftLUT(Math.max(T.shifts[0], T.shifts[1]));
    const p = Math.min(1, T.t / T.dur);
    const o = Math.floor(p * p * (3 - 2 * p) * 288 + 0.5);
    for (let y = 0; y < 240; y++) {
      const v = T.dir === 'down' ? y + o : y - o;
      if (T.dir === 'down' ? v < 240 || v >= 288 : v >= 0 || v < -48) continue;
      let soil = 0;
      for (let x = 0; x < 176; x++) {
        const c = LU.idx[y * W + x];
        if (c === L[10] || c === L[11]) soil++;
      }
      if (soil > 150) {
        rideSeen = T;
        earthInSky.rides++;
        return;
      }
    }
  }
  earthInSky.rides = 0;

  // A transition's end: the first live frame against the transition's own
  // last picture (composed at its end, as its last step shows it), and
  // against the most the new place changes by itself from one frame to the
  // next in the second after.
  const SLACK = 40;
  const OWN_FRAMES = 15;
  let endT = null;
  let open = null;
  const shown = new Uint32Array(W * 240);
  const PACKED = LU.PAL.map((hex) => packed(hex));
  const save = { idx: new Uint8Array(LU.idx.length), lay: new Uint8Array(LU.lay.length) };
  function changed(a, b) {
    let n = 0;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
    return n;
  }
  function endPops() {
    const img = page.lastImage();
    const T = D.trans;
    if (!img) return;
    if (endT && !T) {
      save.idx.set(LU.idx);
      save.lay.set(LU.lay);
      D.picture.composite(Object.assign({}, endT, { t: endT.dur }));
      for (let i = 0; i < shown.length; i++) shown[i] = PACKED[LU.idx[i]];
      LU.idx.set(save.idx);
      LU.lay.set(save.lay);
      open = {
        seam: changed(shown, img),
        own: 0,
        left: OWN_FRAMES,
        what: `${endT.kind} to ${D.where}, ${D.stage.period}`,
      };
      endPops.ends++;
    } else if (open && !T) {
      open.own = Math.max(open.own, changed(shown, img));
      shown.set(img);
      if (--open.left === 0) {
        const over = open.seam - open.own;
        endPops.largest = Math.max(endPops.largest, over);
        if (over > SLACK) {
          endPops.pops++;
          endPops.where.push(`${open.what}: ${open.seam} pixels, ${open.own} after`);
        }
        open = null;
      }
    } else if (T) open = null;
    if (open && open.left === OWN_FRAMES) shown.set(img);
    endT = T;
  }
  endPops.pops = 0;
  endPops.ends = 0;
  endPops.largest = 0;
  endPops.where = [];
  return { earthInSky, endPops };
}

module.exports = { seamChecks };

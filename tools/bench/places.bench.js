'use strict';
// The away places: each registered place's bake (on arrival and at a change of
// period), and its frame as the director composes it: the background copied
// back, the place's animation drawn over it, and once more with a hiding place
// open. The frame figures are averaged over a stretch of show time, so a train
// on the platform or a sheep in the sky counts as often as it is seen. Also the
// bytes a frame leaves behind, which must be none.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { scriptOrder } = require('../../test/harness.js');

const WEB = path.join(__dirname, '..', '..', 'web');

// The page's scripts up to (not including) the director, in a context with a
// plain global object (see verod.bench.js for why).
function plainPage() {
  const g = vm.createContext(vm.constants.DONT_CONTEXTIFY);
  const ctx2d = {
    createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    putImageData() {},
  };
  const canvas = { width: 300, height: 150, style: {}, getContext: () => ctx2d };
  Object.assign(g, {
    console,
    URLSearchParams,
    location: { search: '' },
    performance: { now: () => 0 },
    innerWidth: 1920,
    innerHeight: 1080,
    devicePixelRatio: 1,
    addEventListener() {},
    requestAnimationFrame: () => 0,
    document: { getElementById: (id) => (id === 'c' ? canvas : null), addEventListener() {} },
  });
  g.window = g;
  for (const src of scriptOrder()) {
    if (src === 'js/main.js') break;
    vm.runInContext(fs.readFileSync(path.join(WEB, src), 'utf8'), g, { filename: src });
  }
  return g.LU;
}

module.exports = async (b) => {
  const LU = plainPage();
  const ids = Object.keys(LU.SCENES || {});
  const st = { period: 'night', december: false, opened: null, car: { y: 0, door: 0 } };
  for (const id of ids) {
    const S = LU.SCENES[id];
    const period = S.when ? S.when[0] : 'midday';
    st.period = period;
    st.car.y = S.feet;
    b.report(`${id}: bake`, () => S.bake(period, false), { batches: 15, per: 10 });
    const bg = { idx: LU.idx.slice(), lay: LU.lay.slice() };
    // 600 frames spread over 60 s of show time
    let k = 0;
    const frame = () => {
      k = (k + 1) % 600;
      LU.time = k / 10;
      LU.idx.set(bg.idx);
      LU.lay.set(bg.lay);
      if (S.draw) S.draw(LU.time, st);
      if (st.opened && S.drawOpened) S.drawOpened(st.opened);
    };
    st.opened = null;
    b.report(`${id}: frame (background + draw)`, frame);
    st.opened = S.spots[0].prop;
    b.report(`${id}: frame with "${st.opened}" open`, frame);
    st.opened = null;
    const bytes = b.allocPerCall(frame);
    b.print(
      `${(id + ': bytes left per frame').padEnd(44)} ${Number.isNaN(bytes) ? 'n/a' : bytes.toFixed(0).padStart(9)}`,
    );
  }
  // The copy alone, the part every frame of every place pays.
  const idx = LU.idx.slice();
  const lay = LU.lay.slice();
  b.report('background copy alone', () => {
    LU.idx.set(idx);
    LU.lay.set(lay);
  });
};

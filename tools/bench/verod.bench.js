'use strict';
// The hotel's background bake, once per period (it runs at load, at a change of
// period and on returning from a trip), and the per-frame pieces this module
// hands the director: the live dresser, the tool effects and an icon.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const WEB = path.join(__dirname, '..', '..', 'web');
const SCRIPTS = ['js/pal.js', 'js/engine.js', 'js/config.js', 'js/scenes/verod.js', 'js/tools.js'];

// The test harness's context routes every global lookup (`LU`, `Math`) through
// the sandbox object, which costs about a microsecond each: a loop of 1000
// pixels measures 1000 µs there and under 1 µs in an ordinary global. These
// figures are meant to say what the page costs, so the scripts run here in a
// context with a plain global object and just the stand-ins they touch.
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
  for (const src of SCRIPTS)
    vm.runInContext(fs.readFileSync(path.join(WEB, src), 'utf8'), g, { filename: src });
  return g.LU;
}

module.exports = async (b) => {
  const LU = plainPage();
  for (const period of ['morning', 'midday', 'evening', 'night']) {
    b.report(`bakeVerod("${period}")`, () => LU.bakeVerod(period), { batches: 15, per: 10 });
  }
  b.report('dresser, top drawer open', () => LU.furniture.dresser(40, 116, true));
  const hand = [180, 112];
  const tgt = [224, 98];
  const eye = [180, 104];
  const ts = [];
  for (let i = 0; i < 156; i++) ts.push(i / 60);
  const draws = ['pendulum', 'disc', 'penlight', 'pen', 'wand', 'glasses'].map((name) => LU.TOOLS[name].draw);
  let k = 0;
  const effects = () => {
    const t = ts[(k = (k + 1) % ts.length)];
    for (let i = 0; i < draws.length; i++) draws[i](t, hand, 1, tgt, eye);
    LU.icon('disc', 180, 178);
  };
  b.report('six tool effects and a disc icon', effects);
};

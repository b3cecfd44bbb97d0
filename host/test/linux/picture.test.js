'use strict';
// The same picture in the show runner (JavaScriptCore, in the host), the
// Node harness (V8, the page's tests) and Chromium: the page run for the
// same seed, date, period, stored options and trip, stepped by hand a
// minute of show (3600 steps of 1/60 s), and the framebuffer (palette
// indices and layers each step, the converted picture each second)
// compared step by step.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

process.env.TZ = 'UTC';
const { xsession, until } = require('./xsession.js');
const { loadPage } = require(path.join(__dirname, '..', '..', '..', 'test', 'harness.js'));

const STEPS = 3600;
const CHUNK = 200; // steps between returns to the loop (the runner's watchdog)
const QUERY = '?seed=7&period=night&scene=metro';
const DATE = Date.UTC(2026, 9, 15, 21, 30, 0);
const CONFIG = { name: 'Ole', hypnotist: 'woman' };

// Before the page: a clock standing at DATE, no animation frames (the
// steps below are the only ones), the stored options.
const START = `(function () {
  var fixed = ${DATE};
  var D = Date;
  Date = class extends D {
    constructor(...a) { if (a.length === 0) super(fixed); else super(...a); }
    static now() { return fixed; }
  };
  window.requestAnimationFrame = function () { return 0; };
  window.LU_CONFIG = ${JSON.stringify(CONFIG)};
})();`;

// After the page: steps it as its loop does (the time, an update, a draw)
// and hashes the framebuffer after each; done(hashes, places) at the end.
const DRIVER = `(function (LU, steps, chunk, done, later) {
  var idx = new Uint32Array(LU.idx.buffer, LU.idx.byteOffset, LU.idx.length >> 2);
  var lay = new Uint32Array(LU.lay.buffer, LU.lay.byteOffset, LU.lay.length >> 2);
  var img = new Uint32Array(LU.image.data.buffer);
  function hash(a, h) {
    for (var i = 0; i < a.length; i++) h = Math.imul(h ^ a[i], 16777619);
    return h;
  }
  var hashes = [];
  var places = [];
  function run() {
    for (var k = 0; k < chunk && hashes.length < steps; k++) {
      LU.time += 1 / 60;
      LU.update(1 / 60);
      LU.draw();
      var h = hash(lay, hash(idx, 0x811c9dc5 | 0));
      if (hashes.length % 60 === 0) {
        h = hash(img, h);
        places.push(LU.debug.where);
      }
      hashes.push((h >>> 0).toString(16));
    }
    if (hashes.length < steps) later(run);
    else done(hashes, places);
  }
  run();
})`;

function inHarness() {
  const page = loadPage({ query: QUERY, date: DATE, config: CONFIG });
  let result;
  page.run(DRIVER)(
    page.LU,
    STEPS,
    STEPS,
    (h, p) => (result = { hashes: [...h], places: [...p] }),
    () => {},
  );
  assert.deepEqual(page.errors, []);
  return result;
}

async function inChromium() {
  const { open } = require(path.join(__dirname, '..', '..', '..', 'test', 'browser', 'lib.js'));
  const b = await open();
  try {
    const page = await b.context.newPage();
    await page.addInitScript(START);
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(b.url + 'index.html' + QUERY);
    const result = await page.evaluate(
      ([driver, steps]) =>
        new Promise((resolve) =>
          eval(driver)(LU, steps, steps, (h, p) => resolve({ hashes: h, places: p }), setTimeout),
        ),
      [DRIVER, STEPS],
    );
    assert.deepEqual(errors, []);
    return result;
  } finally {
    await b.close();
  }
}

async function inRunner(t) {
  const x = await xsession(t, { width: 768, height: 480 });
  Object.assign(x.env, {
    TZ: 'UTC',
    VEROD_LUNARA_RUNNER: 'runner',
    VEROD_LUNARA_RUNNER_TEST_START: START + `location.search = ${JSON.stringify(QUERY)};`,
    VEROD_LUNARA_RUNNER_TEST_SCRIPT: `setTimeout(function () {
      ${DRIVER}(LU, ${STEPS}, ${CHUNK}, function (h, p) {
        console.log('VLPLACES ' + p.join(','));
        console.log('VLHASHES ' + h.join(','));
      }, function (f) { setTimeout(f, 0); });
    }, 0);`,
  });
  const saver = x.saver();
  const done = await until(() => /VLHASHES (\S+)/.test(saver.output) || saver.ended, 120000, 200);
  assert.ok(done && !saver.ended, saver.output.slice(0, 2000));
  assert.doesNotMatch(saver.output, /page error|the web view shows/);
  return {
    hashes: /VLHASHES (\S+)/.exec(saver.output)[1].split(','),
    places: /VLPLACES (\S+)/.exec(saver.output)[1].split(','),
  };
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); i++) if (a[i] !== b[i]) return i;
  return -1;
}

test('a minute of show with a trip: the same framebuffer in the runner, the harness and Chromium', async (t) => {
  const node = inHarness();
  assert.equal(node.hashes.length, STEPS);
  assert.ok(node.places.includes('metro'), `the minute has its trip: ${node.places.join(' ')}`);
  assert.ok(new Set(node.hashes).size > 100, 'the picture changes');
  const [chromium, runner] = await Promise.all([inChromium(), inRunner(t)]);
  for (const [name, other] of [
    ['Chromium', chromium],
    ['the runner', runner],
  ]) {
    assert.equal(other.hashes.length, STEPS, name);
    const at = firstDifference(node.hashes, other.hashes);
    assert.equal(at, -1, `${name} differs from the harness first at step ${at}`);
    assert.deepEqual(other.places, node.places, name);
  }
});

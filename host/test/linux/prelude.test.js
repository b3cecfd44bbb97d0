'use strict';
// The show runner's stand-ins for a browser (runner_prelude.h), run in a
// plain script context with a host that records what it is given: the
// order of animation frames and timers, which the page's frame loop and
// its trips rely on, and errors as a browser's console reports them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const HEADER = path.join(__dirname, '..', '..', 'platform', 'linux', 'runner_prelude.h');

function prelude() {
  const text = fs.readFileSync(HEADER, 'utf8');
  const m = /R"JS\(([\s\S]*)\)JS"/.exec(text);
  assert.ok(m, 'the prelude is in the header');
  return m[1];
}

// A fresh global, the prelude's page side and a host whose clock the test
// moves.
function start() {
  const host = { clock: 0, logs: [], puts: [] };
  const context = vm.createContext({});
  const fn = vm.runInContext(prelude(), context);
  const api = fn({
    now: () => host.clock,
    log: (level, text) => host.logs.push([level, text]),
    put: (...args) => host.puts.push(args),
    search: '?seed=3',
    width: 800,
    height: 600,
  });
  return { g: context, api, host };
}

test('animation frames run at the next tick; those asked for meanwhile wait for the one after', () => {
  const { g, api, host } = start();
  const seen = [];
  g.requestAnimationFrame((t) => {
    seen.push(['a', t]);
    g.requestAnimationFrame((t2) => seen.push(['b', t2]));
  });
  const cancelled = g.requestAnimationFrame(() => seen.push(['cancelled']));
  g.cancelAnimationFrame(cancelled);
  // Woken late, the frames get the time they were due.
  host.clock = 17.4;
  api.tick(17.4, true, 16.67);
  assert.deepEqual(seen, [['a', 16.67]]);
  api.tick(20, false); // a timer's tick, or hidden: frames wait
  assert.deepEqual(seen, [['a', 16.67]]);
  api.tick(33.5, true, 33.33);
  assert.deepEqual(seen, [['a', 16.67], ['b', 33.33]]);
  assert.equal(api.framesWaiting(), 0);
});

test('timers run once due, with their arguments; one set by a timer waits for the next tick', () => {
  const { g, api, host } = start();
  const seen = [];
  g.setTimeout((a, b) => {
    seen.push(`t1 ${a} ${b}`);
    g.setTimeout(() => seen.push('t2'), 0);
  }, 10, 'x', 'y');
  const gone = g.setTimeout(() => seen.push('cleared'), 5);
  g.clearTimeout(gone);
  const every = g.setInterval(() => seen.push(`i${host.clock}`), 30);
  assert.equal(api.tick(5, true), 5, 'milliseconds to the first timer');
  assert.deepEqual(seen, []);
  host.clock = 10;
  const next = api.tick(10, true);
  assert.deepEqual(seen, ['t1 x y']);
  assert.equal(next, 0, 'the new timer is due at the next tick');
  host.clock = 11;
  api.tick(11, true);
  assert.deepEqual(seen, ['t1 x y', 't2']);
  host.clock = 30;
  api.tick(30, true);
  host.clock = 75;
  api.tick(75, true); // late: once, and the cadence goes on from when it was due
  host.clock = 90;
  api.tick(90, true);
  assert.deepEqual(seen, ['t1 x y', 't2', 'i30', 'i75', 'i90']);
  g.clearInterval(every);
  assert.equal(api.tick(200, true), -1, 'no timer left');
});

test('an error in a callback is logged once, in full, and the other callbacks still run', () => {
  const { g, api, host } = start();
  const seen = [];
  for (let i = 0; i < 3; i++) {
    g.requestAnimationFrame(() => {
      throw new Error(`frame ${i}`);
    });
    g.requestAnimationFrame(() => seen.push(i));
  }
  g.setTimeout(() => {
    throw new TypeError('timer');
  }, 0);
  api.tick(16, true);
  assert.deepEqual(seen, [0, 1, 2]);
  assert.equal(host.logs.length, 1);
  assert.match(host.logs[0][1], /^uncaught Error: frame 0/);
  assert.equal(api.reported(), 4);
});

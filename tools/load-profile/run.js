'use strict';
// Where the page's load goes in JavaScriptCore, the show runner's engine:
// builds tools/load-profile/load.cpp (against the system's
// javascriptcoregtk-4.1, with the runner's own prelude) into
// build/load-profile, starts it RUNS times (each a fresh process, so every
// start is a cold one, as the saver's is) and prints the medians per script,
// for the load event and for the first ticks of the loop. The same scripts
// loaded in Node's harness are printed beside them for comparison.
//
//   node tools/load-profile/run.js [RUNS] [--after SCRIPT CODE]...
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const ROOT = path.join(__dirname, '..', '..');
const WEB = path.join(ROOT, 'web');
const OUT = path.join(ROOT, 'build', 'load-profile');
const BIN = path.join(OUT, 'load');
const SRC = path.join(__dirname, 'load.cpp');
const PRELUDE = path.join(ROOT, 'host', 'platform', 'linux', 'runner_prelude.h');

function build() {
  const newest = Math.max(fs.statSync(SRC).mtimeMs, fs.statSync(PRELUDE).mtimeMs);
  if (fs.existsSync(BIN) && fs.statSync(BIN).mtimeMs > newest) return;
  fs.mkdirSync(OUT, { recursive: true });
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'javascriptcoregtk-4.1'], {
    encoding: 'utf8',
  });
  execFileSync('sh', ['-c', `c++ -std=c++20 -O2 -o "${BIN}" "${SRC}" ${flags}`], { stdio: 'inherit' });
}

function scriptOrder() {
  const html = fs.readFileSync(path.join(WEB, 'index.html'), 'utf8');
  return [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The same scripts in Node, timed around each evaluation of the harness.
function nodeLoad() {
  const run = vm.runInContext;
  const times = {};
  vm.runInContext = function (code, ctx, opts) {
    const t = process.hrtime.bigint();
    const r = run.apply(this, arguments);
    if (opts && opts.filename) times[opts.filename] = Number(process.hrtime.bigint() - t) / 1e6;
    return r;
  };
  try {
    require('../../test/harness.js').loadPage({});
  } finally {
    vm.runInContext = run;
  }
  return times;
}

function main() {
  const args = process.argv.slice(2);
  const runs = /^\d+$/.test(args[0] || '') ? Number(args.shift()) : 9;
  build();
  const order = scriptOrder();
  const results = [];
  for (let i = 0; i < runs; i++) {
    const out = execFileSync(BIN, [WEB, ...order, ...args], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    results.push(JSON.parse(out));
  }
  const node = nodeLoad();
  const row = (name, xs, n) =>
    console.log(
      `${name.padEnd(24)} ${median(xs).toFixed(1).padStart(7)}  (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})` +
        (n === undefined ? '' : `   node ${n.toFixed(1)}`),
    );
  console.log(`JavaScriptCore, medians of ${runs} starts, ms`);
  row(
    'engine and prelude',
    results.map((r) => r.setup),
  );
  for (const s of order)
    row(
      s,
      results.map((r) => r.scripts[s]),
      node[s],
    );
  row(
    'all scripts',
    results.map((r) => r.allScripts),
    Object.values(node).reduce((a, b) => a + b, 0),
  );
  row(
    'load event',
    results.map((r) => r.loaded),
  );
  const ticks = results[0].ticks.length;
  for (let k = 0; k < ticks; k++)
    row(
      `tick ${k + 1}`,
      results.map((r) => r.ticks[k]),
    );
}

main();

'use strict';
// `make bench`: runs every tools/bench/*.bench.js. Each file exports
// async (b) => { ... } and reports through b.time(name, fn) and b.print(line).
// Every figure is printed as a ratio against the bare baseline loop measured in
// this same run, so machines of different speed give comparable numbers.
const fs = require('node:fs');
const path = require('node:path');
const v8 = require('node:v8');
const { loadPage } = require('../../test/harness.js');

const W = 384;
const H = 240;

// Median time per call in microseconds: warm up, then take the median of
// several timed batches (robust against a stray pause of the other core).
function time(fn, { batches = 15, per = 50 } = {}) {
  for (let i = 0; i < per * 2; i++) fn();
  const t = [];
  for (let k = 0; k < batches; k++) {
    const s = process.hrtime.bigint();
    for (let i = 0; i < per; i++) fn();
    t.push(Number(process.hrtime.bigint() - s) / 1000 / per);
  }
  t.sort((a, b) => a - b);
  return t[t.length >> 1];
}

// The floor that presentation is measured against: 92,160 indices through one
// 32-bit colour table into a Uint32Array, nothing else.
function bareLoop() {
  const idx = new Uint8Array(W * H);
  for (let i = 0; i < idx.length; i++) idx[i] = (i * 7) & 31;
  const table = new Uint32Array(32).map((_, i) => 0xff000000 | (i * 0x010203));
  const out = new Uint32Array(W * H);
  return () => {
    for (let i = 0; i < out.length; i++) out[i] = table[idx[i]];
  };
}

// Bytes allocated per call: heap growth over n calls with no collection in
// between (n is small enough that the young generation never fills, so the
// difference is exactly what the calls left behind). Needs --expose-gc.
function allocPerCall(fn, n = 200) {
  for (let i = 0; i < 2000; i++) fn(); // let the optimiser settle first
  if (!globalThis.gc) return NaN;
  globalThis.gc();
  const h0 = process.memoryUsage().heapUsed;
  for (let i = 0; i < n; i++) fn();
  const h1 = process.memoryUsage().heapUsed;
  return Math.max(0, (h1 - h0) / n);
}

// Bytes a call leaves in the young generation once the optimiser has settled:
// compiled code and other long-lived objects go elsewhere, so this counts only
// what the call itself allocates. n is small enough that no scavenge runs in
// between. A longer warm-up suits code that switches between kinds of work
// (on a busy machine it stays unoptimised, boxing numbers, a few thousand calls).
function youngBytes(fn, n, warm = 5000) {
  if (!globalThis.gc) return NaN;
  const young = () => v8.getHeapSpaceStatistics().find((s) => s.space_name === 'new_space').space_used_size;
  for (let i = 0; i < warm; i++) fn();
  globalThis.gc();
  const before = young();
  for (let i = 0; i < n; i++) fn();
  return Math.max(0, (young() - before) / n);
}

// The machine is shared, so a baseline measured at the start of the run may
// meet a busier machine later. Here fn and the bare loop alternate in short
// rounds and the median of the per-round ratios is taken: load that comes and
// goes hits both.
function interleavedRatio(fn, bare, rounds = 41, per = 20) {
  const batch = (f) => {
    const s = process.hrtime.bigint();
    for (let i = 0; i < per; i++) f();
    return Number(process.hrtime.bigint() - s);
  };
  for (let i = 0; i < per * 5; i++) {
    fn();
    bare();
  }
  const ratios = [];
  for (let k = 0; k < rounds; k++) ratios.push(batch(fn) / batch(bare));
  ratios.sort((x, y) => x - y);
  return ratios[rounds >> 1];
}

async function main() {
  // One closure serves every figure: V8 specialises a closure's code to its
  // context only while a single closure of the kind exists, and a second
  // copy measured about three times slower, skewing every ratio.
  const bare = bareLoop();
  const base = time(bare);
  const rows = [];
  const b = {
    base,
    loadPage,
    time,
    allocPerCall,
    bare,
    youngBytes,
    interleavedRatio,
    // Times fn and prints it beside the baseline ratio.
    report(name, fn, opts) {
      const us = time(fn, opts);
      const line = `${name.padEnd(44)} ${us.toFixed(1).padStart(9)} µs  ${(us / base).toFixed(2).padStart(6)}× baseline`;
      rows.push(line);
      console.log(line);
      return us;
    },
    print(line) {
      console.log(line);
    },
    // A figure's goal in words, so that a missed one cannot be read past:
    // "(goal: within 4×, met)" or "MISSED goal: within 4×".
    goal(met, text) {
      return met ? `(goal: ${text}, met)` : `MISSED goal: ${text}`;
    },
  };
  console.log(
    `${'baseline: 92,160 indices through one table'.padEnd(44)} ${base.toFixed(1).padStart(9)} µs    1.00× baseline`,
  );
  const only = process.argv[2];
  const files = fs
    .readdirSync(__dirname)
    .filter((f) => f.endsWith('.bench.js') && (!only || f.includes(only)))
    .sort();
  for (const f of files) {
    console.log(`\n# ${f.replace('.bench.js', '')}`);
    await require(path.join(__dirname, f))(b);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

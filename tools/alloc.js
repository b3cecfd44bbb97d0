'use strict';
// What the page allocates per frame, by place: the real frame loop driven at
// 60 Hz in the Node harness for a stretch of show, each frame's growth of
// V8's young generation noted under the place it drew (or "transition"),
// and, with --sites, the functions that allocated most (V8's sampling heap
// profiler, counting what the young collections freed too). With --host the
// page believes a host paints its frames (the Linux web view's bridge), so
// the frames' messages are built as they are there.
//
//   node --expose-gc --max-semi-space-size=64 tools/alloc.js [minutes] \
//        [--seed N] [--date ISO] [--scene ID] [--host] [--sites]
//
// A second during which a young collection ran is left out (its growth is
// not what it allocated).
const path = require('node:path');
const v8 = require('node:v8');
const inspector = require('node:inspector');
const { loadPage } = require('../test/harness.js');

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const MINUTES = Number(args.find((a, i) => /^\d+(\.\d+)?$/.test(a) && !/^--/.test(args[i - 1] || '')) || 10);
const SEED = opt('--seed', '4711');
const DATE = opt('--date', '2026-12-10T20:00:00');
const SCENE = opt('--scene', '');
const HOST = args.includes('--host');
const SITES = args.includes('--sites');

if (!globalThis.gc) {
  console.error('alloc: run with --expose-gc');
  process.exit(2);
}

// A host that answers the hello and paints every frame, as the Linux web
// view's does; the messages are counted and dropped. The page builds them
// with TextDecoder, which the harness's context lacks.
const sent = { messages: 0, chars: 0 };
function hostStub() {
  const resolved = (v) => ({ then: (ok) => ok(v) });
  return {
    TextDecoder,
    webkit: {
      messageHandlers: {
        luFrame: { postMessage: (text) => resolved(text.startsWith('564c4648') ? 3 : true) },
        luFrames: {
          postMessage(text) {
            sent.messages++;
            sent.chars += text.length;
          },
        },
      },
    },
  };
}

// What is left after a collection: objects (the old generation and large
// objects) and compiled code, in MB.
function spaces() {
  const used = (name) => v8.getHeapSpaceStatistics().find((s) => s.space_name === name).space_used_size;
  return {
    objects: ((used('old_space') + used('large_object_space')) / 1048576).toFixed(2),
    code: (used('code_space') / 1048576).toFixed(2),
  };
}

const young = () => v8.getHeapSpaceStatistics().find((s) => s.space_name === 'new_space').space_used_size;

function post(session, method, params) {
  return new Promise((resolve, reject) =>
    session.post(method, params, (err, res) => (err ? reject(err) : resolve(res))),
  );
}

// The sampling profile's samples summed per function and script line, with
// the sizes seen. V8 reports a sampled object's size scaled by its chance of
// being sampled: at an interval of 256 bytes, 272 is a 16-byte object, its box
// for a number, which an engine that keeps doubles in the value itself
// (JavaScriptCore) never makes; 280 is a small record such as a generator's
// { value, done }, 288 a closure, 320 a two-element array.
const SAMPLING_INTERVAL = 256;
const NUMBER_SAMPLE = 272;
const RECORD_SAMPLE = 280;
function topSites(profile, n) {
  const nodes = new Map();
  const walk = (node) => {
    nodes.set(node.id, node.callFrame);
    for (const c of node.children) walk(c);
  };
  walk(profile.head);
  const by = new Map();
  for (const s of profile.samples) {
    const f = nodes.get(s.nodeId);
    const key = `${f.functionName || '(anonymous)'} ${path.basename(f.url || '?')}:${f.lineNumber + 1}`;
    const e = by.get(key) || { bytes: 0, numbers: 0, sizes: new Map() };
    e.bytes += s.size;
    if (s.size === NUMBER_SAMPLE) e.numbers += s.size;
    e.sizes.set(s.size, (e.sizes.get(s.size) || 0) + 1);
    by.set(key, e);
  }
  return [...by]
    .map(([key, e]) => [key, e.bytes - e.numbers, e])
    .sort((a, b) => b[1] - a[1])
    .slice(0, n)
    .map(([key, other, e]) => {
      const sizes = [...e.sizes].sort((a, b) => b[1] - a[1]).slice(0, 4);
      return `${String(other).padStart(10)} ${String(e.numbers).padStart(10)}  ${key}  (sizes ${sizes.map(([z, c]) => `${z}×${c}`).join(' ')})`;
    });
}

// The page's own scripts' sampled bytes: numbers' boxes, small records (a
// generator's { value, done } per step of a show script), and the rest.
function pageShare(profile) {
  const urls = new Map();
  const walk = (node) => {
    urls.set(node.id, node.callFrame.url || '');
    for (const c of node.children) walk(c);
  };
  walk(profile.head);
  const out = { numbers: 0, records: 0, other: 0 };
  for (const s of profile.samples) {
    if (!/(^|\/)js\//.test(urls.get(s.nodeId))) continue;
    if (s.size === NUMBER_SAMPLE) out.numbers += s.size;
    else if (s.size === RECORD_SAMPLE) out.records += s.size;
    else out.other += s.size;
  }
  return out;
}

// The page's clock and frames, driven here without the harness's own queue
// (which allocates as it runs them): one callback waits at a time.
function driver() {
  let perf = 0;
  let pending = null;
  const ask = (fn) => {
    pending = fn;
    return 1;
  };
  return {
    globals: {
      performance: { now: () => perf },
      requestAnimationFrame: ask,
      setTimeout: ask,
      clearTimeout() {},
    },
    frame() {
      perf += 1000 / 60;
      const fn = pending;
      pending = null;
      if (fn) fn(perf);
    },
  };
}

async function main() {
  const query = `?seed=${SEED}` + (SCENE ? `&scene=${SCENE}` : '');
  const drive = driver();
  const page = loadPage({ query, date: DATE, globals: { ...drive.globals, ...(HOST ? hostStub() : {}) } });
  const { LU } = page;
  const D = LU.debug;
  const frame = drive.frame;
  // Warm up so the optimiser has settled and the caches of the bakes exist.
  for (let i = 0; i < 3600; i++) frame();

  let session = null;
  if (SITES) {
    session = new inspector.Session();
    session.connect();
    await post(session, 'HeapProfiler.enable');
    await post(session, 'HeapProfiler.startSampling', {
      samplingInterval: SAMPLING_INTERVAL,
      includeObjectsCollectedByMajorGC: true,
      includeObjectsCollectedByMinorGC: true,
    });
  }

  // Measured a second of show at a time, so that reading the heap's figures
  // (which allocates too) is spread over 60 frames; a second is put under
  // its place when every frame of it was there, otherwise under "mixed".
  const CHUNK = 60;
  const chunks = Math.round(MINUTES * 60);
  const buckets = new Map();
  let skipped = 0;
  const keyNow = () => (D.trans ? 'transition' : D.where);
  // What one reading of the figures costs, to take it off.
  const base = young();
  const overhead = young() - base;
  // What the page keeps: the heap after a full collection, every ten minutes.
  const retained = [];
  for (let c = 0; c < chunks; c++) {
    if (c % 600 === 0) {
      gc();
      retained.push(spaces());
    }
    const before = young();
    let key = keyNow();
    for (let i = 0; i < CHUNK; i++) {
      frame();
      if (key !== keyNow()) key = 'mixed';
    }
    const grew = young() - before - overhead;
    if (grew < -overhead) {
      skipped++;
      continue;
    }
    const b = buckets.get(key) || { frames: 0, bytes: 0 };
    b.frames += CHUNK;
    b.bytes += Math.max(0, grew);
    buckets.set(key, b);
  }

  console.log(
    `alloc: ${MINUTES} min of show (seed ${SEED}, ${DATE}${SCENE ? ', first to ' + SCENE : ''}${HOST ? ', frames to a host' : ', on the canvas'})`,
  );
  let all = 0;
  let n = 0;
  for (const [key, b] of [...buckets].sort((a, b) => b[1].frames - a[1].frames)) {
    all += b.bytes;
    n += b.frames;
    console.log(
      `  ${key.padEnd(11)} ${String(b.frames).padStart(7)} frames  ${(b.bytes / b.frames).toFixed(1).padStart(9)} B/frame`,
    );
  }
  console.log(
    `  all         ${String(n).padStart(7)} frames  ${(all / n).toFixed(1).padStart(9)} B/frame  (${skipped} seconds with a collection left out)`,
  );
  gc();
  retained.push(spaces());
  if (HOST)
    console.log(
      `  frames to the host: ${sent.messages} messages, ${(sent.chars / sent.messages).toFixed(0)} characters each on average (${(sent.chars / (MINUTES * 60) / 1024).toFixed(0)} KiB a second)`,
    );
  console.log(
    `  after a full collection, every 10 min from the start, MB of objects: ${retained.map((r) => r.objects).join(' ')}; of compiled code: ${retained.map((r) => r.code).join(' ')}`,
  );
  if (page.errors.length) console.log(`  errors: ${page.errors.length}`, page.errors[0]);

  if (session) {
    const { profile } = await post(session, 'HeapProfiler.stopSampling');
    const share = pageShare(profile);
    const per = (b) => (b / n).toFixed(1);
    console.log(
      `  the page's scripts, per frame: ${per(share.numbers)} B numbers' boxes, ${per(share.records)} B small records, ${per(share.other)} B else`,
    );
    console.log('  allocated most (sampled bytes over the run: other than numbers, numbers):');
    for (const l of topSites(profile, 30)) console.log(`  ${l}`);
    session.disconnect();
  }
}

main().catch((e) => {
  console.error(`alloc: ${e.stack}`);
  process.exit(1);
});

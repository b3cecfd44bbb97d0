'use strict';
// `make bench`, preview part: verod-lunara /p painting its picture into a
// 152 x 112 window (the usual preview box) on a fresh Xvfb, measured in this
// same run against baselines:
//   - time from exec to the first fully painted window (on the monotonic
//     clock), against ImageMagick's `display -window` putting the same PNG
//     into the same window (another program that decodes a PNG and paints
//     it), and the goal of 100 ms
//   - memory (proportional set size) of the running preview, against the
//     smallest Xlib program that holds a window (vl_xparent, the parent)
//   node host/test/linux/bench-preview.js <verod-lunara> <vl_xprobe> <vl_xparent> <preview.png>
const { spawn } = require('node:child_process');
const fs = require('node:fs');

process.env.VL_BIN = process.env.VL_BIN || process.argv[2];
process.env.VL_XPROBE = process.env.VL_XPROBE || process.argv[3];
process.env.VL_XPARENT = process.env.VL_XPARENT || process.argv[4];
const PNG = process.argv[5];
const { xsession, sleep, XPROBE, BIN } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');

const RUNS = 3;
const GOAL_MS = 100;
const MAGENTA = 'ff00ff';
const LIMIT_MS = 10000;

// Proportional set size; and its private (unshared) pages split into the
// process's own (heap, stack, anonymous memory, its executable) and those of
// the shared libraries it loads (mostly pages their relocation wrote to).
function memKb(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const pss = +(/^Pss:\s+(\d+) kB/m.exec(rollup) || [0, NaN])[1];
  const exe = fs.readlinkSync(`/proc/${pid}/exe`);
  let own = 0;
  let libs = 0;
  let name = '';
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      name = head[1];
      continue;
    }
    const m = /^Private_(?:Clean|Dirty):\s+(\d+) kB/.exec(line);
    if (!m) continue;
    if (name === '' || name.startsWith('[') || name === exe) own += +m[1];
    else libs += +m[1];
  }
  return { pss, own, libs };
}

const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];

// A stand-in for node:test's context: cleanups run at the end of each round.
function round() {
  const after = [];
  return {
    t: { after: (fn) => after.push(fn) },
    end: async () => {
      for (const fn of after.reverse()) await fn();
    },
  };
}

// Milliseconds from exec of start(id) until no pixel of the parent's
// magenta is left on the screen, and the started process.
async function firstPaint(s, id, start) {
  const probe = spawn(XPROBE, ['frames', String(LIMIT_MS), MAGENTA], {
    env: s.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  // Wait until the probe has sampled the unpainted parent.
  let text = '';
  probe.stdout.on('data', (d) => (text += d));
  while (!/bg=[1-9]/.test(text)) await sleep(20);
  // The monotonic clock, which the probe's "mono=" gives too; spawn
  // returns once the program is exec'd.
  const t0 = Number(process.hrtime.bigint()) / 1e6;
  const proc = start(id);
  return new Promise((resolve, reject) => {
    const check = () => {
      for (const line of text.trim().split('\n')) {
        const mono = +(/mono=([\d.]+)/.exec(line) || [0, 0])[1];
        if (/ bg=0 /.test(line) && mono > t0) {
          probe.kill();
          return resolve({ ms: mono - t0, proc });
        }
      }
      return false;
    };
    probe.stdout.on('data', check);
    probe.on('exit', () => check() || reject(new Error('never painted')));
  });
}

async function measure(name, start) {
  const times = [];
  const memory = [];
  const base = [];
  for (let i = 0; i < RUNS; i++) {
    const r = round();
    try {
      const s = await xsession(r.t, { width: 320, height: 240 });
      const box = await parentWindow(r.t, s, 152, 112);
      const { ms, proc } = await firstPaint(s, box.id, (id) => start(s, id));
      times.push(ms);
      await sleep(300);
      if (proc.exitCode === null) memory.push(memKb(proc.pid));
      base.push(memKb(box.pid));
    } finally {
      await r.end();
    }
  }
  const pick = (list, k) => (list.length ? median(list.map((m) => m[k])) : NaN);
  return {
    name,
    ms: median(times),
    pss: pick(memory, 'pss'),
    own: pick(memory, 'own'),
    basePss: pick(base, 'pss'),
    libs: pick(memory, 'libs'),
    baseOwn: pick(base, 'own'),
  };
}

async function main() {
  const preview = await measure('verod-lunara /p', (s, id) => s.start(BIN, ['/p', id]));
  const display = await measure('display -window', (s, id) => s.start('display', ['-window', id, PNG]));
  console.log('\npreview mode, 152 x 112 window on Xvfb (median of %d starts)', RUNS);
  console.log(
    '  exec to first painted picture   %s ms   display -window: %s ms   ratio %s',
    preview.ms.toFixed(0),
    display.ms.toFixed(0),
    (preview.ms / display.ms).toFixed(2),
  );
  console.log(
    '                                  → goal: within %d ms of exec, %s',
    GOAL_MS,
    preview.ms <= GOAL_MS ? 'met' : 'MISSED',
  );
  const mb = (kb) => (kb / 1024).toFixed(1);
  console.log(
    '  memory of the preview, PSS      %s MB   a bare Xlib window (vl_xparent): %s MB   ratio %s',
    mb(preview.pss),
    mb(preview.basePss),
    (preview.pss / preview.basePss).toFixed(2),
  );
  console.log(
    '    private, its own memory       %s MB   vl_xparent: %s MB   ratio %s',
    mb(preview.own),
    mb(preview.baseOwn),
    (preview.own / preview.baseOwn).toFixed(2),
  );
  console.log(
    '    private, in shared libraries  %s MB   (relocated pages of the libraries it links)',
    mb(preview.libs),
  );
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

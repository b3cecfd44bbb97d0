'use strict';
// `make bench`, Linux saver part: verod-lunara /s against Debian's Chromium
// in kiosk mode showing the same page on the same kind of X server (a fresh
// 1920 x 1080 Xvfb each), measured in this same run:
//   - time from the start to the first painted show frame
//   - memory of all the processes (proportional set size, /proc/*/smaps_rollup)
//   - CPU share over 20 s of show: the processes, and the X server apart
// Chromium is the baseline; every figure is also printed as a ratio to it.
//   node host/test/linux/bench.js <verod-lunara> <vl_xprobe>
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

process.env.VL_BIN = process.env.VL_BIN || process.argv[2];
process.env.VL_XPROBE = process.env.VL_XPROBE || process.argv[3];
const { xsession, sleep, BACKGROUND, XPROBE } = require('./xsession.js');
const { serve } = require(path.join(__dirname, '..', '..', '..', 'tools', 'serve.js'));

const WIDTH = 1920;
const HEIGHT = 1080;
const SHOW_SECONDS = 20;
const SETTLE_MS = 3000;
const FIRST_FRAME_LIMIT_MS = 60000;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TICK = 100; // USER_HZ, the unit of /proc/<pid>/stat times on Linux

function stat(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { session: +f[3], cpu: +f[11] + +f[12] };
}

function pids() {
  return fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d));
}

// The processes of a session (the contender and everything it started).
function sessionPids(sid) {
  return pids().filter((p) => {
    try {
      return stat(p).session === sid;
    } catch {
      return false;
    }
  });
}

function cpuOf(list) {
  let sum = 0;
  for (const p of list) {
    try {
      sum += stat(p).cpu;
    } catch {}
  }
  return sum;
}

function pssKb(list) {
  let sum = 0;
  for (const p of list) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (m) sum += +m[1];
    } catch {}
  }
  return sum;
}

// Milliseconds from spawn to the first sampled screen that shows the show
// (many colours besides the background).
async function firstShowFrame(x, start) {
  const probe = spawn(XPROBE, ['frames', String(FIRST_FRAME_LIMIT_MS), BACKGROUND], {
    env: x.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  await sleep(300);
  const t0 = performance.now();
  const proc = start();
  return new Promise((resolve, reject) => {
    let text = '';
    probe.stdout.on('data', (d) => {
      text += d;
      const lines = text.split('\n');
      text = lines.pop();
      for (const l of lines) {
        const colours = +(/colours=(\d+)/.exec(l) || [0, 0])[1];
        if (colours >= 8) {
          probe.kill();
          return resolve({ proc, ms: performance.now() - t0 });
        }
      }
    });
    probe.on('exit', () => reject(new Error('no show frame within the limit\n' + proc.output)));
  });
}

async function measure(name, startFn) {
  const cleanups = [];
  const t = { after: (fn) => cleanups.push(fn) };
  try {
    const x = await xsession(t, { width: WIDTH, height: HEIGHT });
    await x.x('xdotool', 'mousemove', String(WIDTH / 2), String(HEIGHT / 2));
    const { proc, ms } = await firstShowFrame(x, () => startFn(x));
    await sleep(SETTLE_MS);
    const xvfb = x.xvfbPid;
    const list0 = sessionPids(proc.pid);
    const c0 = cpuOf(list0);
    const x0 = xvfb ? cpuOf([xvfb]) : 0;
    await sleep(SHOW_SECONDS * 1000);
    const list1 = sessionPids(proc.pid);
    const c1 = cpuOf(list1);
    const x1 = xvfb ? cpuOf([xvfb]) : 0;
    return {
      name,
      firstFrameMs: ms,
      pssMb: pssKb(list1) / 1024,
      processes: list1.length,
      cpu: (c1 - c0) / TICK / SHOW_SECONDS,
      xcpu: (x1 - x0) / TICK / SHOW_SECONDS,
      alive: proc.ended === null,
    };
  } finally {
    for (const fn of cleanups) await fn();
  }
}

function row(label, value, unit, base, digits = 1) {
  const ratio = base ? `${(value / base).toFixed(2).padStart(6)}× baseline` : '';
  console.log(`${label.padEnd(44)} ${value.toFixed(digits).padStart(9)} ${unit.padEnd(6)} ${ratio}`);
}

async function main() {
  console.log(`\n# saver on Xvfb ${WIDTH}x${HEIGHT}: verod-lunara /s against Chromium --kiosk, same page`);
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`skipped: no Chromium at ${CHROMIUM}`);
    return;
  }
  const { server, url } = await serve();
  let base;
  let ours;
  try {
    base = await measure('baseline: Chromium --kiosk', (x) => {
      const profile = path.join(x.home, 'chromium');
      return x.start(CHROMIUM, [
        '--kiosk',
        '--no-sandbox',
        '--no-first-run',
        '--no-default-browser-check',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--password-store=basic',
        `--user-data-dir=${profile}`,
        '--window-position=0,0',
        `--window-size=${WIDTH},${HEIGHT}`,
        `${url}index.html`,
      ]);
    });
  } finally {
    server.close();
  }
  ours = await measure('verod-lunara /s', (x) => x.saver());
  for (const r of [base, ours]) {
    const b = r === base ? null : base;
    console.log(`${r.name} (${r.processes} processes${r.alive ? '' : ', ENDED EARLY'})`);
    row('  start to first show frame', r.firstFrameMs, 'ms', b && b.firstFrameMs, 0);
    row('  memory, all processes (PSS)', r.pssMb, 'MB', b && b.pssMb);
    row(`  CPU over ${SHOW_SECONDS} s of show, processes`, r.cpu, 'cores', b && b.cpu, 2);
    row(`  CPU over ${SHOW_SECONDS} s of show, X server`, r.xcpu, 'cores', b && b.xcpu, 2);
  }
}

main().catch((e) => {
  console.error(`bench-linux: ${e.message}`);
  process.exit(1);
});

'use strict';
// `make bench`, Linux saver part: verod-lunara /s against Debian's Chromium
// in kiosk mode showing the same page on the same kind of X server (a fresh
// 1920 x 1080 Xvfb each), both drawing the same pixels (scale 5), measured in
// this same run:
//   - frames shown per second (bursts of drawing on the screen, vl_xframes)
//   - CPU of all the processes and of the X server over 20 s of show, and
//     of the processes while another window covers the screen
//   - memory of all the processes (proportional set size, /proc/*/smaps_rollup)
//   - time from exec to the first painted show frame (a sample of the
//     screen's rows every millisecond or so, on the monotonic clock), and
//     apart, medians of three starts of the runner and of Chromium, with the
//     runner's goal of 100 ms
// and then per place (the hotel and each away place, the dream among them,
// whose frames are whole pictures): frames shown and CPU over PLACE_SECONDS,
// the page held in that place by a script the benchmark's server adds.
// There the saver's side is the host's web view, placement and frames
// bridge without the rest of the saver (vl_webview_check --show), since
// the saver's own page cannot be directed to a place.
// Chromium is the baseline; every figure is printed with its ratio to it and
// a line that says in words which is better.
//   node host/test/linux/bench.js <verod-lunara> <vl_xprobe> <vl_xframes> [vl_webview_check]
// BENCH_MAIN=0 skips the whole saver's run, BENCH_PLACES=0 the places; BENCH_PLACES=dream,metro measures those only;
// BENCH_SEED=N gives every contender the same seed in the places (1);
// BENCH_PLACE_REPEATS=5 takes medians of five runs a place (three by default);
// BENCH_PLACE_SETTLE_S=40 waits 40 s in a place before measuring (25);
// BENCH_DETAIL=1 prints each run's CPU by process; BENCH_ONLY=start measures
// only exec to first frame.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

process.env.VL_BIN = process.env.VL_BIN || process.argv[2];
process.env.VL_XPROBE = process.env.VL_XPROBE || process.argv[3];
const XFRAMES = process.argv[4];
const WEBVIEW_CHECK = process.argv[5];
const { xsession, sleep, servePlace, HOLD_PLACE, HOTEL, BACKGROUND, XPROBE } = require('./xsession.js');
const { serve } = require(path.join(__dirname, '..', '..', '..', 'tools', 'serve.js'));

const WIDTH = 1920;
const HEIGHT = 1080;
const SHOW_SECONDS = 20;
const COVERED_SECONDS = 5;
const REPEATS = Math.max(1, Number(process.env.BENCH_REPEATS) || 1);
const SETTLE_MS = 3000;
const FIRST_FRAME_LIMIT_MS = 60000;
// Rows of the screen the start's probe samples, and starts measured apart.
const START_ROWS = 9;
const START_RUNS = 3;
const START_GOAL_MS = 100;
const START_SETTLE_MS = 1500;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TICK = 100; // USER_HZ, the unit of /proc/<pid>/stat times on Linux
const PLACE_SECONDS = 10;
// Time in each place before measuring: a saver runs for minutes, and the
// first seconds of a page are its script engine compiling it (in WebKit's
// web process a fifth of the CPU goes to the compiler 10 s after the start,
// a fiftieth 40 s after). BENCH_PLACE_SETTLE_S changes it.
const PLACE_SETTLE_MS = 1000 * Math.max(0, Number(process.env.BENCH_PLACE_SETTLE_S) || 25);
// Runs of each contender in each place (BENCH_PLACE_REPEATS), medians taken.
const PLACE_REPEATS = Math.max(1, Number(process.env.BENCH_PLACE_REPEATS) || 3);
// The seed every contender's show is given in the places (BENCH_SEED).
const PLACE_SEED = Math.max(1, Math.floor(Number(process.env.BENCH_SEED)) || 1);
const { runnerInPlace } = require('./places.js');

function places() {
  const { loadPage } = require(path.join(__dirname, '..', '..', '..', 'test', 'harness.js'));
  return [HOTEL, ...Object.keys(loadPage({ query: '?seed=1' }).LU.debug.places.scenes)];
}

function stat(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { session: +f[3], cpu: +f[11] + +f[12] };
}

function comm(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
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

// The monotonic clock in milliseconds, the one vl_xprobe's "mono=" gives.
const monoMs = () => Number(process.hrtime.bigint()) / 1e6;

// Milliseconds from exec to the first sample of the screen's rows that shows
// the show (many colours besides the background). The sample takes about a
// millisecond at 1920 x 1080, where the whole screen would take tens.
async function firstShowFrame(x, start) {
  const probe = spawn(XPROBE, ['rows', String(FIRST_FRAME_LIMIT_MS), BACKGROUND, String(START_ROWS)], {
    env: x.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let text = '';
  probe.stdout.on('data', (d) => (text += d));
  // Its first sample (the empty screen) is in, and the probe runs at pace.
  while (!/mono=/.test(text)) await sleep(10);
  await sleep(200);
  // spawn returns once the program is exec'd; the time just before it
  // counts a fork more, a fraction of a millisecond.
  const t0 = monoMs();
  const proc = start();
  return new Promise((resolve, reject) => {
    const check = () => {
      for (const l of text.split('\n')) {
        const colours = +(/colours=(\d+)/.exec(l) || [0, 0])[1];
        const mono = +(/mono=([\d.]+)/.exec(l) || [0, 0])[1];
        if (colours >= 8 && mono > t0) {
          probe.kill();
          resolve({ proc, ms: mono - t0 });
          return true;
        }
      }
      return false;
    };
    probe.stdout.on('data', check);
    probe.on('exit', () => check() || reject(new Error('no show frame within the limit\n' + proc.output)));
  });
}

// Exec to first frame alone, in a fresh X server.
async function startTime(startFn) {
  const cleanups = [];
  const t = { after: (fn) => cleanups.push(fn) };
  try {
    const x = await xsession(t, { width: WIDTH, height: HEIGHT });
    await x.x('xdotool', 'mousemove', String(WIDTH / 2), String(HEIGHT / 2));
    // The last contender's processes gone and their memory given back.
    await sleep(START_SETTLE_MS);
    const { ms } = await firstShowFrame(x, () => startFn(x));
    await sleep(300);
    return ms;
  } finally {
    for (const fn of cleanups) await fn();
  }
}

// Frames drawn on the screen during ms milliseconds (the probe watches the X
// server's damage reports; its own cost is the same for both contenders).
function countFrames(x, ms) {
  return new Promise((resolve, reject) => {
    const p = spawn(XFRAMES, [String(ms)], { env: x.env, stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    p.stdout.on('data', (d) => (text += d));
    p.on('exit', () => {
      const m = /frames=(\d+)/.exec(text);
      if (m) resolve(+m[1]);
      else reject(new Error('vl_xframes gave no count'));
    });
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
    const shown = countFrames(x, SHOW_SECONDS * 1000);
    await sleep(SHOW_SECONDS * 1000);
    const fps = (await shown) / SHOW_SECONDS;
    const list1 = sessionPids(proc.pid);
    const c1 = cpuOf(list1);
    const x1 = xvfb ? cpuOf([xvfb]) : 0;
    // Covered by another window (an override-redirect one, as a screen
    // locker maps): what the contender costs when nobody can see it.
    const intruder = x.probe('intrude', String((COVERED_SECONDS + 2) * 1000), 'override');
    await sleep(1000);
    const k0 = cpuOf(list1);
    await sleep(COVERED_SECONDS * 1000);
    const covered = (cpuOf(list1) - k0) / TICK / COVERED_SECONDS;
    await intruder;
    return {
      name,
      fps,
      covered,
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

// Frames and CPU (processes and X server) of one contender in one place.
async function measurePlace(startFn) {
  const cleanups = [];
  const t = { after: (fn) => cleanups.push(fn) };
  try {
    const x = await xsession(t, { width: WIDTH, height: HEIGHT });
    await x.x('xdotool', 'mousemove', String(WIDTH / 2), String(HEIGHT / 2));
    const { proc } = await firstShowFrame(x, () => startFn(x));
    await sleep(PLACE_SETTLE_MS);
    const xvfb = x.xvfbPid;
    const list = sessionPids(proc.pid);
    const c0 = cpuOf(list) + (xvfb ? cpuOf([xvfb]) : 0);
    const c0by = { X: xvfb ? cpuOf([xvfb]) : 0 };
    for (const p of list) c0by[p] = cpuOf([p]);
    const shown = countFrames(x, PLACE_SECONDS * 1000);
    await sleep(PLACE_SECONDS * 1000);
    const fps = (await shown) / PLACE_SECONDS;
    const after = sessionPids(proc.pid);
    const c1 = cpuOf(after) + (xvfb ? cpuOf([xvfb]) : 0);
    if (process.env.BENCH_DETAIL) {
      const by = {};
      for (const p of list) by[comm(p)] = (by[comm(p)] || 0) + cpuOf([p]) - (c0by[p] || 0);
      if (xvfb) by.Xvfb = cpuOf([xvfb]) - c0by.X;
      console.log('   ', Object.entries(by).map(([k, v]) => `${k} ${(v / TICK / PLACE_SECONDS).toFixed(3)}`).join(', '));
    }
    return {
      fps,
      total: (c1 - c0) / TICK / PLACE_SECONDS,
      pssMb: pssKb(after) / 1024,
      alive: proc.ended === null,
    };
  } finally {
    for (const fn of cleanups) await fn();
  }
}

function chromium(x, url) {
  const profile = path.join(x.home, 'chromium');
  // The page is Danish: no translate bubble over the picture (the switch
  // alone does not keep it away; the profile's setting does).
  fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
  fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), '{"translate":{"enabled":false}}');
  return x.start(CHROMIUM, [
    '--kiosk',
    '--no-sandbox',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-features=Translate,TranslateUI',
    '--password-store=basic',
    `--user-data-dir=${profile}`,
    '--window-position=0,0',
    // --window-size=1920,1080 leaves a 1919 x 1079 viewport, where the
    // page picks scale 4 and draws a third fewer pixels than the saver.
    `--window-size=${WIDTH + 1},${HEIGHT + 1}`,
    url,
  ]);
}

// Each place, Chromium and the host's web view interleaved.
async function benchPlaces() {
  if (process.env.BENCH_PLACES === '0' || !WEBVIEW_CHECK || !fs.existsSync(WEBVIEW_CHECK)) return;
  console.log(
    `\n# per place, medians of ${PLACE_REPEATS} interleaved runs of ${PLACE_SECONDS} s after ${PLACE_SETTLE_MS / 1000} s there (CPU: processes + X server; the saver's side is its web view and frames bridge)`,
  );
  const { server, url } = await servePlace();
  let worst = 0;
  let worstRunner = 0;
  let worstPss = 0;
  try {
    const only = (process.env.BENCH_PLACES || '').split(',').filter(Boolean);
    for (const place of places().filter((p) => !only.length || only.includes(p))) {
      // One seed for every contender: in a place whose passers-by and cars
      // are drawn at random, unseeded shows change different numbers of
      // frames, and the frames counted would be the shows', not the
      // contenders'.
      const page = `${url}index.html?place=${place}&seed=${PLACE_SEED}`;
      // Interleaved runs, the median of each side: a shared machine's load
      // comes and goes over minutes, and one run each is at its mercy.
      const bs = [];
      const os = [];
      const rs = [];
      // The runner shows the embedded page, held in the place by the same
      // script as the others' (run after the page's own).
      const onRunner = (x) => {
        Object.assign(x.env, runnerInPlace(place, PLACE_SEED));
        return x.saver();
      };
      for (let r = 0; r < PLACE_REPEATS; r++) {
        bs.push(await measurePlace((x) => chromium(x, page)));
        os.push(await measurePlace((x) => x.start(WEBVIEW_CHECK, ['--show', page])));
        rs.push(await measurePlace(onRunner));
      }
      const mid = (runs) => ({
        fps: median(runs.map((r) => r.fps)),
        total: median(runs.map((r) => r.total)),
        pssMb: median(runs.map((r) => r.pssMb)),
        alive: runs.every((r) => r.alive),
      });
      const b = mid(bs);
      const o = mid(os);
      const rn = mid(rs);
      const ratio = o.total / b.total;
      const rRatio = rn.total / b.total;
      worst = Math.max(worst, ratio);
      worstRunner = Math.max(worstRunner, rRatio);
      const pssRatio = rn.pssMb / b.pssMb;
      worstPss = Math.max(worstPss, pssRatio);
      console.log(
        `${place.padEnd(10)} saver ${o.fps.toFixed(1).padStart(5)} fps ${o.total.toFixed(3).padStart(6)} cores` +
          `   Chromium ${b.fps.toFixed(1).padStart(5)} fps ${b.total.toFixed(3).padStart(6)} cores ${b.pssMb.toFixed(0)} MB` +
          `   CPU ${ratio.toFixed(2)}×${o.alive && b.alive ? '' : ' (ENDED EARLY)'}` +
          (ratio <= 0.5 ? '' : '; MISSED goal: ≤ 0.50×'),
      );
      console.log(
        `${''.padEnd(10)} runner ${rn.fps.toFixed(1).padStart(4)} fps ${rn.total.toFixed(3).padStart(6)} cores ${rn.pssMb.toFixed(0)} MB` +
          `   frames ${(rn.fps / b.fps).toFixed(2)}×${rn.fps >= 0.95 * b.fps ? '' : ' (MISSED goal: ≥ 0.95×)'}` +
          `   CPU ${rRatio.toFixed(2)}×${rn.alive ? '' : ' (ENDED EARLY)'}` +
          (rRatio <= 0.3 ? ' (goal: ≤ 0.30×, met)' : '; MISSED goal: ≤ 0.30×') +
          `   PSS ${pssRatio.toFixed(2)}×` +
          (pssRatio <= 0.2 ? ' (goal: ≤ 0.20×, met)' : '; MISSED goal: ≤ 0.20×'),
      );
    }
  } finally {
    server.close();
  }
  console.log(
    `worst place: the saver at ${worst.toFixed(2)}× Chromium's CPU` +
      (worst <= 0.5 ? ' (goal: ≤ 0.50×, met)' : '; MISSED goal: ≤ 0.50×'),
  );
  console.log(
    `worst place: the runner at ${worstRunner.toFixed(2)}× Chromium's CPU` +
      (worstRunner <= 0.3 ? ' (goal: ≤ 0.30×, met)' : '; MISSED goal: ≤ 0.30×'),
  );
  console.log(
    `worst place: the runner at ${worstPss.toFixed(2)}× Chromium's PSS` +
      (worstPss <= 0.2 ? ' (goal: ≤ 0.20×, met)' : '; MISSED goal: ≤ 0.20×'),
  );
}

function median(list) {
  const s = list.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

// The median of each figure over the repeats.
function summary(runs) {
  const pick = (k) => median(runs.map((r) => r[k]));
  return {
    name: runs[0].name,
    processes: Math.max(...runs.map((r) => r.processes)),
    alive: runs.every((r) => r.alive),
    fps: pick('fps'),
    cpu: pick('cpu'),
    xcpu: pick('xcpu'),
    total: median(runs.map((r) => r.cpu + r.xcpu)),
    pssMb: pick('pssMb'),
    firstFrameMs: pick('firstFrameMs'),
    covered: pick('covered'),
  };
}

// One figure for both contenders, the ratio, and a sentence on which is
// better (more is better for frames, less for everything else), and the
// goal, if any, with "MISSED" where the saver's figure does not meet it.
// goal: [text, met(ours, ratio)].
function compare(label, unit, digits, ours, base, moreIsBetter, goal, who = 'saver') {
  const ratio = ours / base;
  const fmt = (v) => `${v.toFixed(digits)} ${unit}`;
  console.log(
    `${label.padEnd(34)} ${who.padEnd(6)} ${fmt(ours).padStart(12)}   Chromium ${fmt(base).padStart(12)}   ${ratio.toFixed(2).padStart(5)}×`,
  );
  const pct = Math.round(Math.abs(ratio - 1) * 100);
  let words;
  if (pct < 3) words = 'about the same as Chromium';
  else if (ratio > 1 === moreIsBetter)
    words = `better: ${pct} % ${moreIsBetter ? 'more' : 'less'} than Chromium`;
  else words = `worse: ${pct} % ${moreIsBetter ? 'fewer' : 'more'} than Chromium`;
  let aim = '';
  if (goal) aim = goal[1](ours, ratio) ? ` (goal: ${goal[0]}, met)` : `; MISSED goal: ${goal[0]}`;
  console.log(`${''.padEnd(34)} → the ${who} is ${words}${aim}`);
}

async function main() {
  console.log(
    `\n# saver on Xvfb ${WIDTH}x${HEIGHT}: verod-lunara /s against Chromium --kiosk, same page, both at scale 5`,
  );
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`skipped: no Chromium at ${CHROMIUM}`);
    return;
  }
  if (process.env.BENCH_ONLY === 'start') return benchStart();
  if (process.env.BENCH_MAIN === '0') return benchPlaces();
  const { server, url } = await serve();
  const base = [];
  const ours = [];
  const runner = [];
  // Each path named, whichever is the default.
  const saverOn = (path) => (x) => {
    x.env.VEROD_LUNARA_RUNNER = path;
    return x.saver();
  };
  try {
    // Interleaved, so a change in the machine's load hits all alike.
    for (let i = 0; i < REPEATS; i++) {
      base.push(await measure('Chromium --kiosk', (x) => chromium(x, `${url}index.html`)));
      ours.push(await measure('verod-lunara /s', saverOn('webview')));
      runner.push(await measure('verod-lunara /s, show runner', saverOn('runner')));
    }
  } finally {
    server.close();
  }
  const b = summary(base);
  const o = summary(ours);
  const runs =
    REPEATS > 1 ? `medians of ${REPEATS} interleaved runs` : 'one run each; BENCH_REPEATS=4 for medians';
  console.log(
    `saver: ${o.processes} processes${o.alive ? '' : ' (ENDED EARLY)'}; Chromium: ${b.processes} processes; ${runs}`,
  );
  compare('frames shown per second', 'fps', 1, o.fps, b.fps, true, [
    "the display's full rate, 60",
    (fps) => fps >= 59,
  ]);
  compare(`CPU, processes + X server`, 'cores', 2, o.total, b.total, false, ['≤ 1.00×', (_, r) => r <= 1]);
  compare('  of which the processes', 'cores', 2, o.cpu, b.cpu, false);
  compare('  of which the X server', 'cores', 2, o.xcpu, b.xcpu, false);
  compare('memory, all processes (PSS)', 'MB', 0, o.pssMb, b.pssMb, false, ['≤ 0.60×', (_, r) => r <= 0.6]);
  // "Next to nothing": what the figure shows at two decimals, at most 0.01.
  compare('CPU while covered by a window', 'cores', 2, o.covered, b.covered, false, [
    'next to nothing (≤ 0.01 cores)',
    (cores) => cores < 0.015,
  ]);
  compare('start to first show frame', 'ms', 0, o.firstFrameMs, b.firstFrameMs, false, [
    '≤ 1.00×',
    (_, r) => r <= 1,
  ]);
  // The show runner: the page's scripts in the host, no browser.
  const r = summary(runner);
  console.log(`\nthe show runner (VEROD_LUNARA_RUNNER=runner): ${r.processes} processes${r.alive ? '' : ' (ENDED EARLY)'}`);
  const who = 'runner';
  compare('frames shown per second', 'fps', 1, r.fps, b.fps, true, ['≥ 0.95×', (_, q) => q >= 0.95], who);
  compare('CPU, processes + X server', 'cores', 2, r.total, b.total, false, ['≤ 0.30×', (_, q) => q <= 0.3], who);
  compare('  of which the processes', 'cores', 2, r.cpu, b.cpu, false, undefined, who);
  compare('  of which the X server', 'cores', 2, r.xcpu, b.xcpu, false, undefined, who);
  compare('memory, all processes (PSS)', 'MB', 0, r.pssMb, b.pssMb, false, ['≤ 0.20×', (_, q) => q <= 0.2], who);
  compare('CPU while covered by a window', 'cores', 2, r.covered, b.covered, false, [
    'next to nothing (≤ 0.01 cores)',
    (cores) => cores < 0.015,
  ], who);
  compare('start to first show frame', 'ms', 0, r.firstFrameMs, b.firstFrameMs, false, ['≤ 0.25×', (_, q) => q <= 0.25], who);
  await benchStart();
  await benchPlaces();
}

// Exec to first frame: the runner and Chromium, interleaved, medians of
// START_RUNS starts each.
async function benchStart() {
  const { server, url } = await serve();
  const runner = [];
  const base = [];
  try {
    for (let i = 0; i < START_RUNS; i++) {
      runner.push(
        await startTime((x) => {
          x.env.VEROD_LUNARA_RUNNER = 'runner';
          return x.saver();
        }),
      );
      base.push(await startTime((x) => chromium(x, `${url}index.html`)));
    }
  } finally {
    server.close();
  }
  const med = (a) => a.slice().sort((p, q) => p - q)[Math.floor(a.length / 2)];
  const r = med(runner);
  const b = med(base);
  const list = (a) => a.map((v) => v.toFixed(0)).join(', ');
  console.log(`\nexec to first show frame, median of ${START_RUNS} starts each (${START_ROWS} rows sampled)`);
  console.log(`  show runner ${r.toFixed(0).padStart(5)} ms (${list(runner)})   Chromium ${b.toFixed(0)} ms (${list(base)})   ratio ${(r / b).toFixed(2)}`);
  console.log(
    `${''.padEnd(34)} → goal: within ${START_GOAL_MS} ms of exec, ${r <= START_GOAL_MS ? 'met' : 'MISSED'}; ≤ 0.25× Chromium, ${r / b <= 0.25 ? 'met' : 'MISSED'}`,
  );
}

main().catch((e) => {
  console.error(`bench-linux: ${e.message}`);
  process.exit(1);
});

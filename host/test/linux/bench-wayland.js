'use strict';
// The show runner's saver under headless sway (pixman), by hand: one or more
// builds side by side in one run, interleaved, medians of the rounds. Per
// build: the saver's CPU (cores) and sway's over a window of show, the
// saver's PSS, its threads and how many shared libraries it maps, and
// whether GTK or WebKitGTK is among them.
//   node host/test/linux/bench-wayland.js [--rounds N] [--seconds S] \
//     NAME=build/host/verod-lunara [NAME2=/other/build/verod-lunara ...]
// Each build's GTK module is taken from beside its executable. Needs the
// sway tests' tools (sway, setpriv when run as root).
const fs = require('node:fs');
const path = require('node:path');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const [value] = args.splice(i, 2).slice(1);
  return Number(value);
};
const ROUNDS = option('--rounds', 3);
const SECONDS = option('--seconds', 10);
const builds = args.map((a) => {
  const [name, bin] = a.split('=');
  return { name, bin: path.resolve(bin) };
});
if (!builds.length) {
  console.error('usage: bench-wayland.js [--rounds N] [--seconds S] NAME=BIN ...');
  process.exit(2);
}
process.env.VL_BIN = process.env.VL_BIN || builds[0].bin;
process.env.VL_WLINPUT = process.env.VL_WLINPUT || '/bin/true';
process.env.VL_WLWINDOW = process.env.VL_WLWINDOW || '/bin/true';
const { swaySession } = require('./swaysession.js');
const { until, sleep, toolkitMapped } = require('./xsession.js');

const WIDTH = 1920;
const HEIGHT = 1080;
const TICKS = 100; // clock ticks a second in /proc/PID/stat

const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(f[11]) + Number(f[12]); // utime + stime
}
function pssKb(pid) {
  return +/^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1];
}
function libraries(pid) {
  const files = new Set();
  for (const line of fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
    const file = line.split(/\s+/)[5];
    if (file && /\.so[.\d]*$/.test(file)) files.add(file);
  }
  return files.size;
}
const threads = (pid) => fs.readdirSync(`/proc/${pid}/task`).length;

// One build's saver over one session: its figures after a warm-up.
async function measure(build) {
  const after = [];
  const t = { after: (fn) => after.push(fn) };
  try {
    const s = await swaySession(t, { outputs: [[WIDTH, HEIGHT]], bar: false });
    // The build's own files in the session's folder, readable by its user.
    const dir = fs.mkdtempSync(path.join(s.runtime, 'build-'));
    for (const file of ['verod-lunara', 'verod-lunara-gtk.so']) {
      const from = path.join(path.dirname(build.bin), file);
      if (fs.existsSync(from)) fs.copyFileSync(from, path.join(dir, file));
    }
    fs.chmodSync(dir, 0o755);
    fs.chmodSync(path.join(dir, 'verod-lunara'), 0o755);
    const saver = s.start(path.join(dir, 'verod-lunara'), ['/s']);
    if (!(await until(() => /showing \S+/.test(saver.output) || saver.ended, 30000)))
      throw new Error(`${build.name} did not start: ${saver.output}`);
    await sleep(3000);
    const start = { saver: cpuTicks(saver.pid), sway: cpuTicks(s.sway.pid), at: Date.now() };
    await sleep(SECONDS * 1000);
    const seconds = (Date.now() - start.at) / 1000;
    return {
      cores: (cpuTicks(saver.pid) - start.saver) / TICKS / seconds,
      sway: (cpuTicks(s.sway.pid) - start.sway) / TICKS / seconds,
      pssMb: pssKb(saver.pid) / 1024,
      threads: threads(saver.pid),
      libraries: libraries(saver.pid),
      toolkit: toolkitMapped(saver.pid).join(' ') || 'none',
    };
  } finally {
    for (const fn of after.reverse()) await fn();
  }
}

(async () => {
  const results = new Map(builds.map((b) => [b.name, []]));
  for (let r = 0; r < ROUNDS; r++)
    for (const b of builds) {
      const m = await measure(b);
      results.get(b.name).push(m);
      console.log(`round ${r + 1} ${b.name}: ${JSON.stringify(m)}`);
    }
  console.log(`\n${WIDTH} x ${HEIGHT}, headless sway (pixman), medians of ${ROUNDS} rounds of ${SECONDS} s`);
  console.log('build        saver cores  sway cores  PSS MB  threads  libraries  toolkit mapped');
  for (const [name, all] of results) {
    const m = (k) => median(all.map((x) => x[k]));
    console.log(
      `${name.padEnd(12)} ${m('cores').toFixed(3).padStart(11)}  ${m('sway').toFixed(3).padStart(10)}` +
        `  ${m('pssMb').toFixed(1).padStart(6)}  ${String(m('threads')).padStart(7)}` +
        `  ${String(m('libraries')).padStart(9)}  ${all[0].toolkit}`,
    );
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

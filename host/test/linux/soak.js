'use strict';
// The real saver left running under Xvfb for hours (make soak-host HOURS=8):
// every minute each of its processes' memory (PSS), open descriptors and
// threads, and at the end the slope of each per hour, over the whole run and
// over each half, so that growth that levels off can be told from growth
// that goes on. Not part of make test.
//
//   VL_BIN=build/host/verod-lunara node host/test/linux/soak.js [hours]
//
// SOAK_INTERVAL_S changes the sampling interval (60 s), SOAK_OUT the CSV
// file of every sample (build/soak-host/samples.csv). SOAK_PLACE=dream
// holds the show in one place on the show runner (the dream's spiral
// allocates the most); the report then gives each ten minutes' medians.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startXvfb } = require('./xsession.js');
const { runnerInPlace } = require('./places.js');

const BIN = process.env.VL_BIN || 'build/host/verod-lunara';
const HOURS = Number(process.argv[2] || process.env.HOURS || 8);
const INTERVAL_S = Number(process.env.SOAK_INTERVAL_S || 60);
const OUT = process.env.SOAK_OUT || path.join('build', 'soak-host', 'samples.csv');
const PLACE = process.env.SOAK_PLACE || '';
const WIDTH = 1920;
const HEIGHT = 1080;

if (!(HOURS > 0) || !(INTERVAL_S > 0)) {
  console.error('soak-host: HOURS and SOAK_INTERVAL_S must be positive numbers');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function read(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

// The processes of the group led by pgid: pid, a short name, and the three
// figures. A process that ends while it is read is left out.
function sample(pgid) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    const stat = read(`/proc/${pid}/stat`);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (+fields[2] !== pgid) continue;
    const comm = (read(`/proc/${pid}/comm`) || '').trim();
    const rollup = read(`/proc/${pid}/smaps_rollup`) || '';
    const status = read(`/proc/${pid}/status`) || '';
    let fds = 0;
    try {
      fds = fs.readdirSync(`/proc/${pid}/fd`).length;
    } catch {
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/m.exec(rollup);
    const anon = /^Anonymous:\s+(\d+) kB/m.exec(rollup);
    const threads = /^Threads:\s+(\d+)/m.exec(status);
    if (!pss || !threads) continue;
    out.push({ pid: +pid, name: comm, pssKb: +pss[1], anonKb: anon ? +anon[1] : 0, fds, threads: +threads[1] });
  }
  return out;
}

// Least-squares slope of ys over xs (hours), per hour; 0 with fewer than two
// points.
function slope(xs, ys) {
  const n = xs.length;
  if (n < 2) return 0;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (let i = 0; i < n; i++) {
    sxy += (xs[i] - mx) * (ys[i] - my);
    sxx += (xs[i] - mx) ** 2;
  }
  return sxx ? sxy / sxx : 0;
}

function median(list) {
  const s = list.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

// The median of each ten minutes' samples of key, in MB.
function tenMinuteMedians(rows, key) {
  const groups = [];
  for (const r of rows) (groups[Math.floor((r.hours * 60) / 10)] ||= []).push(r[key]);
  return groups
    .filter(Boolean)
    .map((g) => (median(g) / 1024).toFixed(1))
    .join(', ');
}

function report(rows) {
  // By process name: a process that was replaced (a reloaded web process)
  // continues its name's series.
  const names = [...new Set(rows.map((r) => r.name))];
  const lines = [];
  for (const name of names) {
    const mine = rows.filter((r) => r.name === name);
    const pids = new Set(mine.map((r) => r.pid)).size;
    const half = mine[mine.length - 1].hours / 2;
    const parts = {
      all: mine,
      first: mine.filter((r) => r.hours <= half),
      second: mine.filter((r) => r.hours > half),
    };
    const s = (set, key) =>
      slope(
        set.map((r) => r.hours),
        set.map((r) => r[key]),
      );
    const first = mine[0];
    const last = mine[mine.length - 1];
    lines.push(
      `${name}: PSS ${(first.pssKb / 1024).toFixed(1)} → ${(last.pssKb / 1024).toFixed(1)} MB, ` +
        `slope ${(s(parts.all, 'pssKb') / 1024).toFixed(2)} MB/h ` +
        `(first half ${(s(parts.first, 'pssKb') / 1024).toFixed(2)}, second half ${(s(parts.second, 'pssKb') / 1024).toFixed(2)}); ` +
        `descriptors ${first.fds} → ${last.fds} (${s(parts.all, 'fds').toFixed(2)}/h); ` +
        `threads ${first.threads} → ${last.threads} (${s(parts.all, 'threads').toFixed(2)}/h)` +
        (pids > 1 ? `; ${pids} processes in turn` : ''),
    );
    lines.push(`  ten-minute medians, PSS ${tenMinuteMedians(mine, 'pssKb')} MB; anonymous ${tenMinuteMedians(mine, 'anonKb')} MB`);
  }
  return lines;
}

async function main() {
  const started = startXvfb(WIDTH, HEIGHT, 24, ['-s', '0', '-dpms']);
  const { xvfb } = started;
  const display = await started.display;
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-soak-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  if (PLACE) Object.assign(env, runnerInPlace(PLACE));
  const saver = spawn(BIN, ['/s'], { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  saver.stderr.on('data', (d) => (log += d));
  let ended = null;
  saver.on('exit', (code, signal) => (ended = { code, signal }));
  const cleanup = () => {
    try {
      process.kill(-saver.pid, 'SIGKILL');
    } catch {}
    // on SIGTERM Xvfb removes its socket in /tmp, which a kill would leave
    xvfb.kill('SIGTERM');
    fs.rmSync(home, { recursive: true, force: true });
  };
  process.on('SIGINT', () => {
    cleanup();
    process.exit(130);
  });

  fs.mkdirSync(path.dirname(OUT), { recursive: true });
  fs.writeFileSync(OUT, 'minutes,pid,name,pss_kb,anon_kb,fds,threads\n');
  console.log(
    `soak-host: ${BIN} /s${PLACE ? ` (the show runner, held in ${PLACE})` : ''} on ${WIDTH} x ${HEIGHT} for ${HOURS} h, a sample every ${INTERVAL_S} s, into ${OUT}`,
  );
  // The show's first minute (start, first load) is not the steady state.
  await sleep(Math.min(60, INTERVAL_S) * 1000);
  const start = Date.now();
  const rows = [];
  for (;;) {
    const hours = (Date.now() - start) / 3600e3;
    if (ended) break;
    for (const p of sample(saver.pid)) {
      rows.push({ hours, ...p });
      fs.appendFileSync(
        OUT,
        `${(hours * 60).toFixed(1)},${p.pid},${p.name},${p.pssKb},${p.anonKb},${p.fds},${p.threads}\n`,
      );
    }
    if (hours >= HOURS) break;
    await sleep(INTERVAL_S * 1000);
  }
  const lines = rows.length ? report(rows) : ['no samples'];
  if (ended) lines.push(`the saver ended early: ${JSON.stringify(ended)}\n${log}`);
  const restarts = (log.match(/loading the page again|starting it again|starting its web process again/g) || []).length;
  lines.push(`over ${((Date.now() - start) / 3600e3).toFixed(2)} h; page loaded again ${restarts} times`);
  console.log(lines.join('\n'));
  cleanup();
  process.exit(ended ? 1 : 0);
}

main().catch((e) => {
  console.error(`soak-host: ${e.message}`);
  process.exit(1);
});

'use strict';
// The real saver left running under Xvfb for hours (make soak-host HOURS=8):
// every minute each of its processes' memory (PSS, split into anonymous and
// file-backed, and the anonymous part into the C heap and unnamed mappings),
// open descriptors and threads, and at the end the slope of each per hour,
// over the whole run and over each half, with ten-minute medians, so that
// growth that levels off can be told from growth that goes on. Not part of
// make test.
//
//   VL_BIN=build/host/verod-lunara node host/test/linux/soak.js [hours]
//   node host/test/linux/soak.js --report FILE
//       the same report from a samples file, of a run still going or cut short
//   node host/test/linux/soak.js --attach PGID [hours]
//       samples a process group already running (another soak's saver),
//       starting and ending nothing
//   SOAK_PLACE=dream node host/test/linux/soak.js [hours]
//       the saver on the show runner held in one place (the dream's spiral
//       allocates the most); with SOAK_SEED=N the show's seed is N, so
//       runs of two builds or settings follow the same show
//   SOAK_PLACE=street VEROD_LUNARA_RUNNER=webview VL_WEBVIEW_CHECK=… node host/test/linux/soak.js [hours]
//       the web view alone (vl_webview_check --show) held in one place of
//       the page served from web/, instead of the saver
//
// SOAK_INTERVAL_S changes the sampling interval (60 s), SOAK_OUT the CSV
// file of every sample (build/soak-host/samples.csv).
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startXvfb, servePlace } = require('./xsession.js');
const { runnerInPlace } = require('./places.js');
const { HEADER, line, parse, report } = require('./soak-report.js');

const BIN = process.env.VL_BIN || 'build/host/verod-lunara';
const WEBVIEW_CHECK = process.env.VL_WEBVIEW_CHECK || 'build/host/test/linux/vl_webview_check';
const PLACE = process.env.SOAK_PLACE || '';
const argv = process.argv.slice(2);
const REPORT = argv[0] === '--report' ? argv[1] : null;
const ATTACH = argv[0] === '--attach' ? Number(argv[1]) : null;
const HOURS = Number((ATTACH !== null ? argv[2] : argv[0]) || process.env.HOURS || 8);
const INTERVAL_S = Number(process.env.SOAK_INTERVAL_S || 60);
const OUT = process.env.SOAK_OUT || path.join('build', 'soak-host', 'samples.csv');
const WIDTH = 1920;
const HEIGHT = 1080;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function read(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

// Pss per kind of mapping from /proc/PID/smaps: the C heap's main arena,
// anonymous mappings without a name, and of those the executable ones (a
// script engine's compiled code); everything else is left to the rollup's
// figures.
function breakdown(pid) {
  const text = read(`/proc/${pid}/smaps`);
  if (!text) return null;
  const sum = { brk: 0, mmap: 0, jit: 0 };
  let kinds = [];
  for (const l of text.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$/.exec(l);
    if (head) {
      const name = head[2].trim();
      const anon = name === '' || name.startsWith('[anon');
      kinds = name === '[heap]' ? ['brk'] : anon ? (head[1].includes('x') ? ['mmap', 'jit'] : ['mmap']) : [];
      continue;
    }
    if (kinds.length && l.startsWith('Pss:')) {
      const kb = +/(\d+)/.exec(l)[1];
      for (const k of kinds) sum[k] += kb;
    }
  }
  return sum;
}

// The processes of the group led by pgid: pid, a short name, and the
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
    const kb = (field) => {
      const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup);
      return m ? +m[1] : null;
    };
    const threads = /^Threads:\s+(\d+)/m.exec(status);
    const parts = breakdown(pid);
    if (kb('Pss') === null || !threads || !parts) continue;
    out.push({
      pid: +pid,
      name: comm,
      pss: kb('Pss'),
      fds,
      threads: +threads[1],
      anon: kb('Pss_Anon'),
      file: kb('Pss_File'),
      ...parts,
    });
  }
  return out;
}

// Samples the group led by pgid every INTERVAL_S until HOURS have passed or
// ended() says the run is over; returns the rows and the hours covered.
async function sampleFor(pgid, ended) {
  fs.mkdirSync(path.dirname(OUT), { recursive: true });
  fs.writeFileSync(OUT, HEADER);
  const start = Date.now();
  const rows = [];
  for (;;) {
    const hours = (Date.now() - start) / 3600e3;
    if (ended()) break;
    const got = sample(pgid);
    for (const p of got) {
      rows.push({ hours, ...p });
      fs.appendFileSync(OUT, line(hours, p));
    }
    if (hours >= HOURS || (ATTACH !== null && !got.length)) break;
    await sleep(INTERVAL_S * 1000);
  }
  return { rows, hours: (Date.now() - start) / 3600e3 };
}

async function attach() {
  console.log(`soak-host: group ${ATTACH} for ${HOURS} h, a sample every ${INTERVAL_S} s, into ${OUT}`);
  const { rows, hours } = await sampleFor(ATTACH, () => false);
  console.log([...report(rows), `over ${hours.toFixed(2)} h`].join('\n'));
}

async function main() {
  if (REPORT) {
    console.log(report(parse(fs.readFileSync(REPORT, 'utf8'))).join('\n'));
    return;
  }
  if (ATTACH !== null) {
    if (!(ATTACH > 1)) throw new Error('--attach needs a process group id');
    return attach();
  }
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
  const onWebView = process.env.VEROD_LUNARA_RUNNER === 'webview';
  const served = PLACE && onWebView ? await servePlace() : null;
  const seed = process.env.SOAK_SEED ?? null;
  if (PLACE && !onWebView) Object.assign(env, runnerInPlace(PLACE, seed));
  const [cmd, args] = served
    ? [WEBVIEW_CHECK, ['--show', `${served.url}index.html?place=${PLACE}`]]
    : [BIN, ['/s']];
  const saver = spawn(cmd, args, { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  saver.stderr.on('data', (d) => (log += d));
  let ended = null;
  saver.on('exit', (code, signal) => (ended = { code, signal }));
  const cleanup = () => {
    try {
      process.kill(-saver.pid, 'SIGKILL');
    } catch {}
    if (served) served.server.close();
    // on SIGTERM Xvfb removes its socket in /tmp, which a kill would leave
    xvfb.kill('SIGTERM');
    fs.rmSync(home, { recursive: true, force: true });
  };
  process.on('SIGINT', () => {
    cleanup();
    process.exit(130);
  });

  console.log(
    `soak-host: ${cmd} ${args.join(' ')} on ${WIDTH} x ${HEIGHT} for ${HOURS} h, a sample every ${INTERVAL_S} s, into ${OUT}${PLACE ? `, held in ${PLACE}` : ''}${seed !== null && PLACE && !onWebView ? `, seed ${seed}` : ''}`,
  );
  // The show's first minute (start, first load) is not the steady state.
  await sleep(Math.min(60, INTERVAL_S) * 1000);
  const { rows, hours } = await sampleFor(saver.pid, () => ended);
  const lines = report(rows);
  if (ended) lines.push(`the saver ended early: ${JSON.stringify(ended)}\n${log}`);
  const restarts = (
    log.match(/loading the page again|starting it again|starting its web process again/g) || []
  ).length;
  lines.push(`over ${hours.toFixed(2)} h; page loaded again ${restarts} times`);
  console.log(lines.join('\n'));
  cleanup();
  process.exit(ended ? 1 : 0);
}

main().catch((e) => {
  console.error(`soak-host: ${e.message}`);
  process.exit(1);
});

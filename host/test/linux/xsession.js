'use strict';
// Helpers for the saver's tests under Xvfb: a private X server per test, the
// saver started in a process group of its own, screenshots and input.
// Everything a helper starts is ended by the test's cleanup, also on failure.
const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { promisify } = require('node:util');

const run = promisify(execFile);
const BIN = process.env.VL_BIN;
const XPROBE = process.env.VL_XPROBE;
const BACKGROUND = '14121f';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls fn (async, truthy when done) every `every` ms for up to `ms`.
async function until(fn, ms, every = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) return v;
    await sleep(every);
  }
}

// Collects a started process's output (both streams) in p.output; p.exited
// resolves with {code, signal}, which p.ended holds once it has ended.
function track(p) {
  p.output = '';
  p.stdout.on('data', (d) => (p.output += d));
  p.stderr.on('data', (d) => (p.output += d));
  p.exited = new Promise((resolve) => p.on('exit', (code, signal) => resolve({ code, signal })));
  p.ended = null;
  p.exited.then((r) => (p.ended = r));
  return p;
}

// An X server's lock file (Xvfb with -displayfd makes none) and socket,
// which it removes itself when it ends on SIGTERM but not when killed.
function xFiles(display) {
  const n = display.slice(1);
  return { lock: `/tmp/.X${n}-lock`, socket: `/tmp/.X11-unix/X${n}` };
}
// Which file is at each of those paths ("inode:change time", or ""), so that
// another server's files on the same display number, later, are told apart.
function xFileIds(display) {
  const id = (f) => {
    try {
      const st = fs.statSync(f, { bigint: true });
      return `${st.ino}:${st.ctimeNs}`;
    } catch {
      return '';
    }
  };
  const { lock, socket } = xFiles(display);
  return { lock: id(lock), socket: id(socket) };
}

// Notes a display this run started, with its files, in VL_DISPLAY_LOG (one
// line of JSON each) for the check that nothing of it is left.
function noteDisplay(display) {
  if (process.env.VL_DISPLAY_LOG && display) {
    fs.appendFileSync(process.env.VL_DISPLAY_LOG, JSON.stringify({ display, ...xFileIds(display) }) + '\n');
  }
}

// Ends an X server (or a process that runs one, e.g. a compositor with
// XWayland; group: its whole process group) with SIGTERM, so that it removes
// its lock and socket; one that does not end within 3 s is killed, and the
// files it left are removed (only those it made, not another server's).
async function endX(proc, display, group = false) {
  const held = display ? xFileIds(display) : { lock: '', socket: '' };
  const exited = new Promise((r) =>
    proc.exitCode !== null || proc.signalCode !== null ? r() : proc.on('exit', r),
  );
  const signal = (sig) => {
    try {
      if (group) process.kill(-proc.pid, sig);
      else proc.kill(sig);
    } catch {}
  };
  signal('SIGTERM');
  if (!(await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]))) {
    signal('SIGKILL');
    await exited;
  }
  if (!display) return;
  // a compositor's XWayland may end a moment after the compositor
  for (let i = 0; i < 20; i++) {
    const now = xFileIds(display);
    if ((!held.lock || now.lock !== held.lock) && (!held.socket || now.socket !== held.socket)) return;
    await sleep(100);
  }
  const now = xFileIds(display);
  const { lock, socket } = xFiles(display);
  if (held.socket && now.socket === held.socket) fs.rmSync(socket, { force: true });
  if (held.lock && now.lock === held.lock) fs.rmSync(lock, { force: true });
}

// Starts Xvfb on a free display (it picks the number itself and reports it
// on a pipe, so parallel runs never collide): the process at once, and a
// promise of its display name (":N").
function startXvfb(width, height, depth, serverArgs = []) {
  const xvfb = spawn(
    'Xvfb',
    [
      '-displayfd',
      '3',
      '-screen',
      '0',
      `${width}x${height}x${depth}`,
      '-noreset',
      '-nolisten',
      'tcp',
      ...serverArgs,
    ],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
  );
  const display = new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    xvfb.on('exit', () => reject(new Error('Xvfb ended before it reported its display')));
  });
  return { xvfb, display };
}

// A private X server (startXvfb) and a fresh home for the saver. Registers
// the cleanup with the test t.
async function xsession(t, { width = 768, height = 480, depth = 24, serverArgs = [] } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-xvfb-'));
  const { xvfb, display: reported } = startXvfb(width, height, depth, ['-br', ...serverArgs]);
  const started = [];
  const s = {
    width,
    height,
    home,
    env: null,
    // Runs a command on this display; resolves with its stdout.
    async x(cmd, ...args) {
      const { stdout } = await run(cmd, args, { env: s.env, encoding: 'utf8' });
      return stdout;
    },
    probe: (...args) => s.x(XPROBE, ...args),
    // The saver, in a session and process group of its own so that it and
    // everything it starts (the second monitor's saver, WebKit's processes)
    // can be ended together.
    saver(args = ['/s']) {
      return s.start(BIN, args);
    },
    start(cmd, args) {
      const p = track(spawn(cmd, args, { env: s.env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] }));
      started.push(p);
      return p;
    },
    // The whole screen as RGB bytes.
    async shot() {
      const { stdout } = await run('import', ['-window', 'root', '-depth', '8', 'rgb:-'], {
        env: s.env,
        encoding: 'buffer',
        maxBuffer: 64 << 20,
      });
      return stdout;
    },
    writeSettings(name, hypnotist = 'auto') {
      const dir = path.join(home, 'config', 'VerodLunara');
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, 'settings'), `[VerodLunara]\nName=${name}\nHypnotist=${hypnotist}\n`);
    },
  };
  let display = null;
  t.after(async () => {
    for (const p of started) {
      try {
        process.kill(-p.pid, 'SIGKILL');
      } catch {}
    }
    await endX(xvfb, display);
    fs.rmSync(home, { recursive: true, force: true });
  });

  display = await reported;
  noteDisplay(display);
  s.display = display;
  s.xvfbPid = xvfb.pid;
  s.env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    // No accessibility bus in a test session; GTK would wait for one.
    NO_AT_BRIDGE: '1',
  };
  delete s.env.WAYLAND_DISPLAY;
  return s;
}

// Waits until the saver says what it shows; the input watch starts right
// after that line.
async function showing(p, ms = 20000) {
  const ok = await until(() => /showing \S+/.test(p.output) || p.ended, ms);
  if (!ok || p.ended) throw new Error(`the saver did not start: ${JSON.stringify(p.ended)}\n${p.output}`);
}

// The number of colours in a screenshot (RGB bytes), counted up to 9.
function colours(rgb) {
  const seen = new Set();
  for (let i = 0; i < rgb.length && seen.size < 9; i += 3) seen.add(rgb.readUIntBE(i, 3));
  return seen.size;
}

// True once the show is on the screen and moving: many colours (not the
// root's black or the window's plain background), and two screenshots half a
// second apart that differ.
async function moving(x, ms) {
  return until(
    async () => {
      const a = await x.shot();
      if (colours(a) < 8) return false;
      await sleep(500);
      return !a.equals(await x.shot());
    },
    ms,
    0,
  );
}

// The pid of the WebKit web process of the process group that p leads, or 0.
function webProcess(p) {
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      const pgid = +fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[2];
      if (pgid === p.pid && comm.startsWith('WebKitWebProc')) return +pid;
    } catch {}
  }
  return 0;
}

// Whether the saver p shows the page in the host's show runner (no web
// view, no web processes, no loopback server).
function shownByRunner(p) {
  return /\(the show runner, no browser\)/.test(p.output);
}

const { HOTEL, holdPlaceScript } = require('./places.js');

// Keeps the page in the place named by ?place= (the hotel: left alone),
// coming back whenever the show would leave it.
const HOLD_PLACE = `<script>${holdPlaceScript("new URLSearchParams(location.search).get('place')")}</script>`;

// web/ on loopback, with HOLD_PLACE added to the page: { server, url }.
function servePlace() {
  const http = require('node:http');
  const { fileFor } = require(path.join(__dirname, '..', '..', '..', 'tools', 'serve.js'));
  const server = http.createServer((req, res) => {
    const file = fileFor(req.url);
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    let body = fs.readFileSync(file);
    if (file.endsWith('index.html')) body = body.toString('utf8').replace('</body>', HOLD_PLACE + '</body>');
    const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.js') ? 'text/javascript' : '';
    res.writeHead(200, type ? { 'content-type': type + '; charset=utf-8' } : {});
    res.end(body);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }),
    ),
  );
}

// The toolkit's files (GTK, WebKitGTK, gtk-layer-shell, our GTK module) that
// a running process has mapped, sorted.
const TOOLKIT =
  /\/(libwebkit2gtk[^/]*|libgtk-3[^/]*|libgdk-3[^/]*|libgtk-layer-shell[^/]*|verod-lunara-gtk\.so)$/;
function toolkitMapped(pid) {
  const files = new Set();
  for (const line of fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
    const file = line.split(/\s+/)[5];
    if (file && TOOLKIT.test(file)) files.add(path.basename(file));
  }
  return [...files].sort();
}

// Resolves with the exit ({code, signal}) or null if still running after ms.
async function exitWithin(p, ms) {
  return Promise.race([p.exited, sleep(ms).then(() => null)]);
}

module.exports = {
  servePlace,
  HOLD_PLACE,
  HOTEL,
  shownByRunner,
  xsession,
  startXvfb,
  track,
  showing,
  moving,
  webProcess,
  exitWithin,
  toolkitMapped,
  until,
  sleep,
  endX,
  noteDisplay,
  xFiles,
  xFileIds,
  BACKGROUND,
  BIN,
  XPROBE,
};

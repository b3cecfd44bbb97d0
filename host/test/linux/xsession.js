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

// Starts Xvfb on a free display (it picks the number itself and reports it
// on a pipe, so parallel runs never collide) and a fresh home for the saver.
// Registers the cleanup with the test t.
async function xsession(t, { width = 768, height = 480, depth = 24, serverArgs = [] } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-xvfb-'));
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
      '-br',
      ...serverArgs,
    ],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
  );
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
  t.after(async () => {
    for (const p of started) {
      try {
        process.kill(-p.pid, 'SIGKILL');
      } catch {}
    }
    xvfb.kill('SIGKILL');
    await new Promise((r) => (xvfb.exitCode !== null ? r() : xvfb.on('exit', r)));
    fs.rmSync(home, { recursive: true, force: true });
  });

  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    xvfb.on('exit', () => reject(new Error('Xvfb ended before it reported its display')));
  });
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

// Resolves with the exit ({code, signal}) or null if still running after ms.
async function exitWithin(p, ms) {
  return Promise.race([p.exited, sleep(ms).then(() => null)]);
}

module.exports = { xsession, track, showing, exitWithin, until, sleep, BACKGROUND, BIN, XPROBE };

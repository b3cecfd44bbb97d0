'use strict';
// The saver in a Wayland session: it draws through XWayland, whatever GTK
// would pick from the session's environment, and says in English when the
// session has no X display at all. Under Debian's weston (headless back end,
// with XWayland) when it is installed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFile, spawnSync } = require('node:child_process');
const { promisify } = require('node:util');
const { xsession, showing, exitWithin, until, sleep, BIN, BACKGROUND } = require('./xsession.js');
const { endX, noteDisplay, track } = require('./xsession.js');

const run = promisify(execFile);
const has = (cmd) => spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;

// The share of a window's pixels that are not the page's background.
async function drawn(env, id) {
  const { stdout } = await run('import', ['-window', id, '-depth', '8', 'rgb:-'], {
    env,
    encoding: 'buffer',
    maxBuffer: 64 << 20,
  });
  const bg = Buffer.from(BACKGROUND, 'hex');
  let other = 0;
  for (let i = 0; i < stdout.length; i += 3) if (!stdout.subarray(i, i + 3).equals(bg)) other++;
  return other / (stdout.length / 3);
}

test('a session that asks GTK for Wayland still gets the show on X, ended by input', async (t) => {
  const s = await xsession(t);
  // What a Wayland desktop puts in the environment, with XWayland's display
  // (here Xvfb) in DISPLAY.
  s.env = {
    ...s.env,
    WAYLAND_DISPLAY: 'wayland-vl-none',
    GDK_BACKEND: 'wayland',
    XDG_SESSION_TYPE: 'wayland',
  };
  const saver = s.saver();
  await showing(saver);
  let share = 0;
  await until(async () => (share = await drawn(s.env, 'root')) > 0.5 || saver.ended, 20000, 500);
  assert.ok(share > 0.5, `${share} of the screen shows the show\n${saver.output}`);
  await sleep(1200); // the grace period after the start
  await s.x('xdotool', 'mousemove_relative', '--', '50', '0');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, saver.output);
});

test('a Wayland session without XWayland: one English line that says so', async () => {
  const env = { ...process.env, WAYLAND_DISPLAY: 'wayland-vl-none', NO_AT_BRIDGE: '1' };
  delete env.DISPLAY;
  // The saver's input watch is the first to need X: a saver nothing could
  // end does not start (0). The dialog fails at its web view (1).
  for (const [mode, status] of [
    ['/s', 0],
    ['/c', 1],
  ]) {
    const r = spawnSync(BIN, [mode], { env, encoding: 'utf8', timeout: 10000 });
    assert.equal(r.status, status, mode);
    assert.match(r.stderr, /no X display \(DISPLAY is not set\): this Wayland session has no XWayland/);
    assert.doesNotMatch(r.stderr, /kunne|WebKitGTK/, mode);
  }
});

// weston's headless back end with XWayland: a Wayland compositor of its own
// in a private runtime folder. Resolves with the environment of a client of
// that session (DISPLAY is XWayland's).
async function westonSession(t) {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-weston-'));
  fs.chmodSync(runtime, 0o700);
  const log = path.join(runtime, 'weston.log');
  const weston = spawn(
    'weston',
    [
      '--backend=headless-backend.so',
      '--use-pixman',
      '--socket=vl-weston',
      '--xwayland',
      '--width=800',
      '--height=600',
      '--idle-time=0',
      `--log=${log}`,
    ],
    { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: 'ignore', detached: true },
  );
  let display = null;
  // weston ends XWayland when it ends on SIGTERM; killed, both would leave
  // XWayland's lock and socket in /tmp.
  t.after(async () => {
    await endX(weston, display, true);
    fs.rmSync(runtime, { recursive: true, force: true });
  });
  display = await until(() => {
    const m = /xserver listening on display (:\d+)/.exec(
      fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '',
    );
    return m && m[1];
  }, 15000);
  assert.ok(display, 'weston started XWayland');
  noteDisplay(display);
  return { runtime, log, env: { XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: 'vl-weston', DISPLAY: display } };
}

test(
  'under weston with XWayland: the saver covers the X screen, draws the show and ends on input',
  { skip: !(has('weston') && has('Xwayland')) && 'weston and xwayland are not installed' },
  async (t) => {
    const w = await westonSession(t);
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-wayland-'));
    const env = {
      ...process.env,
      ...w.env,
      HOME: home,
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      NO_AT_BRIDGE: '1',
    };
    // As swayidle starts a command: through the shell, in a group of its own.
    const saver = track(
      spawn('sh', ['-c', `exec "${BIN}" /s`], {
        env,
        detached: true,
        stdio: ['ignore', 'pipe', 'pipe'],
      }),
    );
    t.after(() => {
      try {
        process.kill(-saver.pid, 'SIGKILL');
      } catch {}
      fs.rmSync(home, { recursive: true, force: true });
    });
    await showing(saver, 30000);

    // XWayland's screen is the compositor's output; the saver's window is the
    // one named after it.
    const window = await until(async () => {
      const { stdout } = await run('xwininfo', ['-root', '-tree'], { env });
      const m = /^\s+(0x[0-9a-f]+) "Verod Lunara".* (\d+)x(\d+)\+(-?\d+)\+(-?\d+)/m.exec(stdout);
      return m && { id: m[1], geometry: m.slice(2).map(Number) };
    }, 15000);
    assert.ok(window, saver.output);
    assert.deepEqual(window.geometry, [800, 600, 0, 0]);
    // XWayland's window manager learns that a window is override-redirect
    // when it is made; one that becomes so later is never shown on the
    // compositor's output, whatever the X screen says.
    assert.doesNotMatch(fs.readFileSync(w.log, 'utf8'), /did not see map request/);
    let share = 0;
    await until(async () => (share = await drawn(env, window.id)) > 0.5 || saver.ended, 20000, 500);
    assert.ok(share > 0.5, `${share} of the window shows the show\n${saver.output}`);

    await sleep(1200);
    await run('xdotool', ['mousemove_relative', '--', '50', '0'], { env });
    assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, saver.output);
  },
);

'use strict';
// Headless sway for the saver's Wayland tests: a compositor of its own in a
// private runtime folder, with virtual outputs and a bar, run as an
// unprivileged user (sway refuses root). What runs inside it (the saver, the
// input client, the recording window) is copied into that folder first, so
// that the user can read it wherever the build lies.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { until, sleep, track, BIN } = require('./xsession.js');

const WLINPUT = process.env.VL_WLINPUT;
const WLWINDOW = process.env.VL_WLWINDOW;
const has = (cmd) => spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0;

// Why the sway tests cannot run here, or null.
function missing() {
  const tools = ['sway', 'swaymsg', 'swayidle', 'grim', 'wtype', 'setpriv'].filter((c) => !has(c));
  if (tools.length) return `${tools.join(', ')} not installed`;
  if (!WLINPUT || !WLWINDOW) return 'the Wayland test clients were not built (wayland-scanner, xkbcommon)';
  return null;
}

// The user sway runs as: ourselves, or nobody when we are root.
function account() {
  if (process.getuid() !== 0) return null;
  const uid = Number(spawnSync('id', ['-u', 'nobody'], { encoding: 'utf8' }).stdout.trim());
  const gid = Number(spawnSync('id', ['-g', 'nobody'], { encoding: 'utf8' }).stdout.trim());
  return { uid, gid };
}

// outputs: [[w, h], ...] laid out left to right.
async function swaySession(t, { outputs = [[800, 600]], bar = true } = {}) {
  const user = account();
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-sway-'));
  fs.chmodSync(runtime, 0o700);
  const copy = (from, name) => {
    const to = path.join(runtime, name);
    fs.copyFileSync(from, to);
    fs.chmodSync(to, 0o755);
    return to;
  };
  // The web view's module goes beside the copy, where a build tree's
  // executable looks for it.
  copy(path.join(path.dirname(BIN), 'verod-lunara-gtk.so'), 'verod-lunara-gtk.so');
  const s = {
    runtime,
    bin: copy(BIN, 'verod-lunara'),
    wlinput: copy(WLINPUT, 'vl_wlinput'),
    wlwindow: copy(WLWINDOW, 'vl_wlwindow'),
    outputs: [],
    started: [],
  };
  let x = 0;
  const lines = [];
  outputs.forEach(([w, h], i) => {
    lines.push(`output HEADLESS-${i + 1} mode ${w}x${h} position ${x} 0`);
    s.outputs.push({ name: `HEADLESS-${i + 1}`, x, y: 0, w, h });
    x += w;
  });
  // No XWayland: the native saver must need no X server at all.
  lines.push('xwayland disable');
  if (bar) lines.push('bar {', '  position top', '}');
  fs.writeFileSync(path.join(runtime, 'sway.conf'), lines.join('\n') + '\n');
  for (const d of ['cache', 'config']) fs.mkdirSync(path.join(runtime, d));
  if (user) spawnSync('chown', ['-R', `${user.uid}:${user.gid}`, runtime]);

  s.env = {
    PATH: process.env.PATH,
    HOME: runtime,
    XDG_RUNTIME_DIR: runtime,
    XDG_CACHE_HOME: path.join(runtime, 'cache'),
    XDG_CONFIG_HOME: path.join(runtime, 'config'),
    NO_AT_BRIDGE: '1',
    LANG: 'C.UTF-8',
    // A sanitizer build's settings, when the suite runs one.
    ...(process.env.ASAN_OPTIONS ? { ASAN_OPTIONS: process.env.ASAN_OPTIONS } : {}),
  };
  // Starts cmd as the session's user, in a process group of its own.
  s.start = (cmd, args = [], extraEnv = {}) => {
    const argv = user
      ? ['setpriv', `--reuid=${user.uid}`, `--regid=${user.gid}`, '--clear-groups', '--', cmd, ...args]
      : [cmd, ...args];
    const p = track(
      spawn(argv[0], argv.slice(1), {
        env: { ...s.env, ...extraEnv },
        cwd: runtime,
        detached: true,
        stdio: ['pipe', 'pipe', 'pipe'],
      }),
    );
    s.started.push(p);
    return p;
  };
  // Runs cmd to its end as the session's user; resolves with its stdout.
  s.run = async (cmd, args = [], { encoding = 'utf8' } = {}) => {
    const p = s.start(cmd, args);
    const chunks = [];
    p.stdout.removeAllListeners('data');
    p.stdout.on('data', (d) => chunks.push(d));
    const r = await p.exited;
    const out = Buffer.concat(chunks);
    if (r.code !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${JSON.stringify(r)} ${p.output}`);
    return encoding === 'buffer' ? out : out.toString(encoding);
  };

  t.after(async () => {
    for (const p of s.started.reverse()) {
      try {
        process.kill(-p.pid, 'SIGKILL');
      } catch {}
    }
    await sleep(300);
    fs.rmSync(runtime, { recursive: true, force: true });
  });

  const sway = s.start('sway', ['-c', path.join(runtime, 'sway.conf')], {
    WLR_BACKENDS: 'headless',
    WLR_RENDERER: 'pixman',
    WLR_HEADLESS_OUTPUTS: String(outputs.length),
    WLR_LIBINPUT_NO_DEVICES: '1',
  });
  s.sway = sway;
  const socket = await until(
    () => sway.ended || fs.readdirSync(runtime).find((f) => /^wayland-\d+$/.test(f)),
    15000,
  );
  if (typeof socket !== 'string') throw new Error(`sway did not start: ${sway.output}`);
  s.env.WAYLAND_DISPLAY = socket;
  s.env.SWAYSOCK = await until(() => {
    const f = fs.readdirSync(runtime).find((n) => n.startsWith('sway-ipc.'));
    return f && path.join(runtime, f);
  }, 5000);
  await until(async () => {
    try {
      return JSON.parse(await s.run('swaymsg', ['-t', 'get_outputs', '-r'])).length === outputs.length;
    } catch {
      return false;
    }
  }, 10000);
  return s;
}

// The compositor's picture of every output (grim), as {width, height, rgb}.
async function screen(s) {
  const ppm = await s.run('grim', ['-t', 'ppm', '-'], { encoding: 'buffer' });
  // P6\n<w> <h>\n255\n<data>
  let at = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
    let word = '';
    while (!/\s/.test(String.fromCharCode(ppm[at]))) word += String.fromCharCode(ppm[at++]);
    fields.push(word);
  }
  at++;
  return { width: Number(fields[1]), height: Number(fields[2]), rgb: ppm.subarray(at) };
}

// The share of a rectangle's pixels for which test(r, g, b) holds.
function share(shot, { x, y, w, h }, test) {
  let n = 0;
  for (let j = y; j < y + h; j++)
    for (let i = x; i < x + w; i++) {
      const o = (j * shot.width + i) * 3;
      if (test(shot.rgb[o], shot.rgb[o + 1], shot.rgb[o + 2])) n++;
    }
  return n / (w * h);
}

// The processes still alive that belong to the session: the saver's copy,
// and WebKit's helpers started in its runtime folder.
function leftovers(s) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (/\) Z /.test(stat)) continue;
      if (cmd.startsWith(s.bin)) out.push(`${pid} ${cmd}`);
      else if (
        /WebKit/.test(cmd) &&
        fs.readFileSync(`/proc/${pid}/environ`, 'utf8').includes(`XDG_RUNTIME_DIR=${s.runtime}\0`)
      )
        out.push(`${pid} ${cmd}`);
    } catch {}
  }
  return out;
}

module.exports = { swaySession, screen, share, leftovers, missing };

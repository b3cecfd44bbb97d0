'use strict';
// The saver in a real X server (Xvfb): its window, its first frame, the show,
// the pointer, the input that ends it, and the second monitor's process.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  xsession,
  showing,
  exitWithin,
  until,
  sleep,
  BACKGROUND,
  BIN,
  shownByRunner,
} = require('./xsession.js');
const { posterMatch } = require('./poster.js');

// The input watch's grace second, with room for a loaded machine.
const AFTER_GRACE_MS = 1600;

// "<id> <x> <y> <w> <h> <override> <name>" lines of vl_xprobe windows.
function saverWindows(text) {
  return text
    .trim()
    .split('\n')
    .filter((l) => l.endsWith(' Verod Lunara'))
    .map((l) => {
      const [, x, y, w, h, override] = l.split(' ');
      return { x: +x, y: +y, w: +w, h: +h, override: override === '1' };
    });
}

// One line of vl_xprobe frames: "<ms> black=<n> bg=<n> other=<n> colours=<n>".
function parseFrame(line) {
  const v = Object.fromEntries([...line.matchAll(/(\w+)=(\d+)/g)].map((m) => [m[1], +m[2]]));
  return { ms: +line.split(' ')[0], ...v };
}

test('one monitor: the window, its first frame, the show, the pointer, the record, movement', async (t) => {
  const x = await xsession(t, { width: 768, height: 480 });
  x.writeSettings('Ole');
  await x.x('xdotool', 'mousemove', '400', '240');
  assert.equal((await x.probe('cursor')).trim(), 'visible', 'the root cursor shows before the saver');

  // Sample the screen from before the start until the show is up.
  const frames = x.probe('frames', '7000', BACKGROUND);
  await sleep(200);
  const saver = x.saver();
  await showing(saver);
  const lines = (await frames).trim().split('\n').map(parseFrame);
  const total = x.width * x.height;
  const firstPainted = lines.find((f) => f.black < total);
  assert.ok(firstPainted, 'the window appeared');
  assert.equal(
    firstPainted.other,
    0,
    `the first painted frame is the background colour only: ${JSON.stringify(firstPainted)}`,
  );
  // A frame is either nothing but background (and the root's black before
  // the map) or the show (many colours); a theme-grey or white flash is
  // neither.
  for (const f of lines)
    assert.ok(
      f.other === 0 || f.colours >= 8,
      `a frame that is neither background nor show: ${JSON.stringify(f)}`,
    );

  const wins = saverWindows(await x.probe('windows'));
  assert.deepEqual(wins, [{ x: 0, y: 0, w: 768, h: 480, override: true }]);

  // The show appears, and the stored name is on the lobby poster: the
  // pixels where the page draws "OLE" rather than another name hold OLE's
  // colours. A guest may stand in front of it, so a few pictures are tried.
  const seen = await posterMatch(x, until, 'Ole', 'Xyzzy', 20000);
  assert.ok(seen.marks > 10, 'the page draws the name');
  assert.ok(seen.want >= 0.9 && seen.not < 0.5, `the poster shows the stored name: ${JSON.stringify(seen)}`);

  assert.equal((await x.probe('cursor')).trim(), 'hidden', 'no pointer over the saver');

  // An ordinary window mapped later over the saver is answered by raising
  // the saver; an override-redirect one (a menu, a locker) is left on top.
  assert.equal((await x.probe('intrude', '1500')).trim(), 'Verod Lunara');
  assert.equal((await x.probe('intrude', '1000', 'override')).trim(), 'intruder');

  // The last-start record names the local address without the start's
  // secret, which only the address the saver shows carries (or, on the
  // show runner, the embedded page it runs).
  const record = fs.readFileSync(path.join(x.home, 'cache', 'VerodLunara', 'last-start.txt'), 'utf8');
  if (shownByRunner(saver))
    assert.match(record, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) embedded:index\.html\n$/);
  const m =
    /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) (http:\/\/127\.0\.0\.1:\d+\/index\.html)\n$/.exec(
      record,
    );
  assert.ok(m || shownByRunner(saver), `last-start record: ${JSON.stringify(record)}`);
  if (m) {
    const shown = /showing (http:\/\/127\.0\.0\.1:\d+)\/[0-9a-f]{32}\/index\.html/.exec(saver.output);
    assert.ok(shown && m[2].startsWith(shown[1] + '/'), `the record names the port shown\n${saver.output}`);
    const page = await fetch(shown[0].slice('showing '.length));
    assert.equal(page.status, 200);
    assert.match(await page.text(), /<canvas/);
    await assert.rejects(fetch(m[2]), 'without the secret, nothing is answered');
  }

  // Movement: each axis on its own, up to 10 pixels from where the pointer
  // was when the grace second ended, keeps the show; 11 ends it with 0.
  await sleep(AFTER_GRACE_MS);
  for (const [px, py] of [
    [408, 248],
    [410, 240],
    [400, 250],
    [390, 230],
  ]) {
    await x.x('xdotool', 'mousemove', String(px), String(py));
    assert.equal(await exitWithin(saver, 300), null, `moved to ${px},${py}: still running`);
  }
  await x.x('xdotool', 'mousemove', '411', '240');
  assert.deepEqual(
    await exitWithin(saver, 3000),
    { code: 0, signal: null },
    'an 11-pixel move ends it with 0',
  );
});

test('a held key, a held mouse button and closing the window end the saver with 0', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  const cases = [
    ['key', ['keydown', 'a'], ['keyup', 'a']],
    ['button', ['mousedown', '1'], ['mouseup', '1']],
  ];
  await x.x('xdotool', 'mousemove', '100', '100');
  for (const [what, press, release] of cases) {
    const saver = x.saver();
    await showing(saver);
    // Movement within the grace second only moves the reference point.
    await x.x('xdotool', 'mousemove_relative', '--', what === 'key' ? '50' : '-50', '0');
    await sleep(AFTER_GRACE_MS);
    assert.equal(saver.ended, null, `${what}: running after the grace second's movement`);
    await x.x('xdotool', ...press);
    const end = await exitWithin(saver, 3000);
    await x.x('xdotool', ...release);
    assert.deepEqual(end, { code: 0, signal: null }, `${what}: ends with 0`);
  }
  // Closed (as a window manager closes a window) in the first second, before
  // the input watch would react.
  const saver = x.saver();
  await showing(saver);
  assert.equal((await x.probe('close', 'Verod Lunara')).trim(), '1');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, 'closed: ends with 0');
});

// The saver processes for a test's display: [pid, argv] from /proc.
// The saver processes on display (other suites run savers of their own on
// their own displays at the same time).
function saverProcesses(display) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== fs.realpathSync(BIN)) continue;
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (!env.includes(`DISPLAY=${display}`)) continue;
      out.push([+pid, fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(1, -1)]);
    } catch {}
  }
  return out;
}

// A display of two RandR monitors side by side, the pointer on the first, and
// the saver processes that ran before the test (not to be counted as ours).
async function twoMonitors(t) {
  const x = await xsession(t, { width: 1536, height: 480 });
  await x.x('xrandr', '--setmonitor', 'left', '768/203x480/127+0+0', 'screen');
  await x.x('xrandr', '--setmonitor', 'right', '768/203x480/127+768+0', 'none');
  await x.x('xdotool', 'mousemove', '700', '240');
  return { x, before: new Set(saverProcesses(x.env.DISPLAY).map(([pid]) => pid)) };
}

test('two RandR monitors: a second process covers the second half', async (t) => {
  const { x, before } = await twoMonitors(t);
  const saver = x.saver();
  await showing(saver);
  const ours = () => saverProcesses(x.env.DISPLAY).filter(([pid]) => !before.has(pid) && pid !== saver.pid);
  const child = await until(() => ours().find(([, args]) => args[0] === '/s' && args.length === 5), 10000);
  assert.deepEqual(child && child[1], ['/s', '768', '0', '768', '480']);

  const wins = await until(
    async () => {
      const w = saverWindows(await x.probe('windows'));
      return w.length === 2 && w;
    },
    20000,
    200,
  );
  assert.ok(wins, 'two saver windows');
  wins.sort((a, b) => a.x - b.x);
  assert.deepEqual(wins, [
    { x: 0, y: 0, w: 768, h: 480, override: true },
    { x: 768, y: 0, w: 768, h: 480, override: true },
  ]);

  // One movement ends both, and the web processes that served their pages
  // end before them.
  // On the show runner there are none.
  const runner = shownByRunner(saver);
  const helpers = await until(() => {
    const h = [helpersOf(saver.pid), helpersOf(child[0])];
    return runner ? h : h[0].length && h[1].length && h;
  }, 20000);
  if (runner) assert.deepEqual(helpers, [[], []], 'the show runner has no web process');
  else assert.ok(helpers, 'each process has its web process');
  await sleep(AFTER_GRACE_MS + 1000);
  await x.x('xdotool', 'mousemove', '900', '240');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null });
  assert.deepEqual(helpers[0].filter(running), [], 'web processes outlived the first saver');
  assert.ok(await until(() => !running(child[0]), 3000, 5), 'the second process ended too');
  assert.deepEqual(helpers[1].filter(running), [], 'web processes outlived the second saver');
});

function procState(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1];
  } catch {
    return 'Z';
  }
}

// The WebKit processes whose parent is pid, and whether a process still runs
// (a zombie has ended).
function helpersOf(pid) {
  const out = [];
  for (const d of fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const f = fs.readFileSync(`/proc/${d}/stat`, 'utf8').split(') ')[1].split(' ');
      if (+f[1] === pid && fs.readFileSync(`/proc/${d}/comm`, 'utf8').startsWith('WebKit')) out.push(+d);
    } catch {}
  }
  return out;
}
// A process counts as ended once it is a zombie or gone, and also once it
// has been killed: SIGKILL pending (ShdPnd/SigPnd bit 9) or its main thread
// already exiting (PF_EXITING, 0x4, in the stat flags). Tearing down a killed
// web process's memory can take a moment on a loaded machine; a process left
// to notice its parent's end on its own shows none of these.
function running(pid) {
  const state = procState(pid);
  if (/^[ZX]/.test(state)) return false;
  if (Number(state.split(' ')[6]) & 0x4) return false;
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    for (const m of status.matchAll(/^(?:ShdPnd|SigPnd):\s*([0-9a-f]+)/gm))
      if (BigInt('0x' + m[1]) & 0x100n) return false;
  } catch {
    return false;
  }
  return true;
}

test('two monitors: a key tapped 1.5 s after the first window shows ends both', async (t) => {
  const { x, before } = await twoMonitors(t);
  const saver = x.saver();
  const shown = await until(
    async () => saverWindows(await x.probe('windows')).length > 0 && Date.now(),
    30000,
    20,
  );
  assert.ok(shown, `a saver window shows\n${saver.output}`);
  const child = await until(
    () => saverProcesses(x.env.DISPLAY).find(([pid, args]) => !before.has(pid) && pid !== saver.pid && args[0] === '/s'),
    1300,
    20,
  );
  assert.ok(child, 'the second monitor has its process');
  // Past the grace second of the first window, but within the second
  // monitor's own grace second were it measured from its own start.
  await sleep(shown + 1500 - Date.now());
  await x.x('xdotool', 'keydown', 'a', 'sleep', '0.01', 'keyup', 'a');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, saver.output);
  assert.ok(
    await until(() => !running(child[0]), 3000, 20),
    "the second monitor's process ended on the same key",
  );
});

'use strict';
// One saver a session and the end signals, on X11 (Xvfb): the same rules
// the sway tests check on the native Wayland path.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const { xsession, showing, exitWithin, until, sleep, BIN } = require('./xsession.js');

// Every live process that runs the saver's executable or a WebKit helper
// started with this session's home.
function leftovers(home) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (/\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'))) continue;
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
      if (!cmd.startsWith(BIN) && !/WebKit/.test(cmd)) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').includes(`HOME=${home}\0`))
        out.push(`${pid} ${cmd}`);
    } catch {}
  }
  return out;
}

async function twoMonitors(t) {
  const x = await xsession(t, { width: 1280, height: 400 });
  await x.x('xrandr', '--setmonitor', 'left', '640/169x400/106+0+0', 'screen');
  await x.x('xrandr', '--setmonitor', 'right', '640/169x400/106+640+0', 'none');
  return x;
}

async function bothShowing(x, saver) {
  await showing(saver, 30000);
  const both = await until(
    () => (saver.output.match(/showing \S+/g) || []).length >= 2 || saver.ended,
    30000,
  );
  assert.ok(both && !saver.ended, saver.output);
  assert.equal(leftovers(x.home).filter((l) => / \/s 640 0 640 400 $/.test(l)).length, 1);
}

test('a second /s on the same display ends at once with 0 and one line; another display has its own', async (t) => {
  const x = await xsession(t);
  const first = x.saver();
  await showing(first);
  const second = x.saver();
  assert.deepEqual(await exitWithin(second, 5000), { code: 0, signal: null }, second.output);
  assert.match(second.output, /^verod-lunara: a saver already runs in this session \(.*\); ending\n$/);
  assert.equal(first.ended, null);
  // The lock is the display's: a saver on another display starts.
  const y = await xsession(t);
  const other = y.saver();
  await showing(other);
  assert.equal(other.ended, null);
});

test('SIGTERM, SIGINT or SIGHUP to the first process ends every monitor’s process, and so does SIGKILL', async (t) => {
  const x = await twoMonitors(t);
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP', 'SIGKILL']) {
    const saver = x.saver();
    await bothShowing(x, saver);
    process.kill(saver.pid, signal);
    const ended = await exitWithin(saver, 3000);
    // Ended on purpose, with status 0; killed outright, by the signal.
    assert.deepEqual(
      ended,
      signal === 'SIGKILL' ? { code: null, signal } : { code: 0, signal: null },
      signal,
    );
    let left = [];
    await until(() => (left = leftovers(x.home)).length === 0, signal === 'SIGKILL' ? 8000 : 3000);
    assert.deepEqual(left, [], signal);
  }
});

test('a monitor’s process that ends takes the first with it', async (t) => {
  const x = await twoMonitors(t);
  const saver = x.saver();
  await bothShowing(x, saver);
  const [child] = leftovers(x.home).filter((l) => / \/s 640 0 640 400 $/.test(l));
  process.kill(Number(child.split(' ')[0]), 'SIGTERM');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, saver.output);
  await sleep(200);
  let left = [];
  await until(() => (left = leftovers(x.home)).length === 0, 3000);
  assert.deepEqual(left, []);
});

// The session's lock file, in the runtime folder the test gives the saver.
function withRuntimeFolder(x) {
  const dir = `${x.home}/run`;
  fs.mkdirSync(dir, { mode: 0o700 });
  x.env.XDG_RUNTIME_DIR = dir;
  return `${dir}/verod-lunara-saver-x11-${x.display.replace(/[^A-Za-z0-9._-]/g, '_')}.lock`;
}

// Whether anyone holds the lock: flock(1) can take it at once, or not.
async function lockFree(file) {
  const p = spawn('flock', ['-n', '-E', '99', file, 'true'], { stdio: 'ignore' });
  const code = await new Promise((r) => p.on('exit', r));
  return code === 0;
}

// The descriptors of pid open on file, each with whether it closes on exec.
function lockDescriptors(pid, file) {
  const out = [];
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    let target = '';
    try {
      target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue;
    }
    if (target !== file) continue;
    const flags = parseInt(/flags:\s*(\d+)/.exec(fs.readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8'))[1], 8);
    out.push({ fd: +fd, cloexec: (flags & 0o2000000) !== 0 });
  }
  return out;
}

// Polls the lock until done() holds; the number of times it was found free.
async function watchLock(file, done, ms) {
  let free = 0;
  const end = Date.now() + ms;
  while (!(await done()) && Date.now() < end) if (await lockFree(file)) free++;
  return free;
}

// The session stays the saver's while it starts itself afresh: the lock is
// never free, the new program holds it on one descriptor that its own
// children do not get, and a second /s still ends at once.
async function heldAcrossRestart(x, lock, saver, shownAgain) {
  const free = await watchLock(lock, shownAgain, 30000);
  assert.ok(await shownAgain(), saver.output);
  assert.equal(free, 0, `the lock was free ${free} times during the restart\n${saver.output}`);
  const held = lockDescriptors(saver.pid, lock);
  assert.equal(held.length, 1, JSON.stringify(held));
  assert.ok(held[0].cloexec, 'the lock is not handed to what the saver starts');
  const helpers = leftovers(x.home).map((l) => +l.split(' ')[0]).filter((pid) => pid !== saver.pid);
  for (const pid of helpers) assert.deepEqual(lockDescriptors(pid, lock), [], `helper ${pid}`);
  const second = x.saver();
  assert.deepEqual(await exitWithin(second, 5000), { code: 0, signal: null }, second.output);
  assert.match(second.output, /a saver already runs in this session/);
  assert.equal(saver.ended, null, saver.output);
}

test('the session stays locked while the watchdog starts a hung page afresh, and while the runner gives way to the web view', async (t) => {
  const cases = [
    {
      what: 'the watchdog',
      env: { VEROD_LUNARA_RUNNER_TEST_SCRIPT: 'setTimeout(function () { for (;;); }, 1000);' },
      again: (s) => /starting the show afresh/.test(s.output) && s.output.split('showing embedded').length > 2,
    },
    {
      what: 'the web view',
      env: { VEROD_LUNARA_RUNNER_TEST_SCRIPT: 'throw new Error("planted at load")' },
      again: (s) => /showing http:/.test(s.output),
    },
  ];
  for (const c of cases) {
    await t.test(c.what, async (t) => {
      const x = await xsession(t);
      const lock = withRuntimeFolder(x);
      Object.assign(x.env, { VEROD_LUNARA_RUNNER: 'runner' }, c.env);
      const saver = x.saver();
      assert.ok(await until(() => fs.existsSync(lock) || saver.ended, 20000), saver.output);
      await heldAcrossRestart(x, lock, saver, () => c.again(saver) || saver.ended);
    });
  }
});

test('a descriptor named as the session’s lock is trusted only when it holds that very lock', async (t) => {
  const x = await xsession(t);
  const lock = withRuntimeFolder(x);
  // The lock file itself, named but locked by nobody: the saver claims the
  // session as usual.
  const first = x.start('bash', ['-c', `exec 3<>"${lock}"; VEROD_LUNARA_SESSION_LOCK_FD=3 exec "$0" /s`, BIN]);
  await showing(first);
  const other = `${x.home}/run/other.lock`;
  // Each shell hands the saver descriptor 3 and names it; none of them is
  // the first saver's lock.
  const cases = [
    ['the lock file itself, not locked by this process', `exec 3<>"${lock}"`],
    ['another file, locked', `exec 3<>"${other}"; flock -n 3`],
    ['a descriptor that is not open', 'exec 3<&-'],
    ['the standard input', 'exec 3<&0'],
  ];
  for (const [what, open] of cases) {
    for (const named of ['3', ' 3', '3x', '-1', '0']) {
      const second = x.start('bash', ['-c', `${open}; VEROD_LUNARA_SESSION_LOCK_FD='${named}' exec "$0" /s`, BIN]);
      const ended = await exitWithin(second, 5000);
      assert.deepEqual(ended, { code: 0, signal: null }, `${what}, named ${JSON.stringify(named)}\n${second.output}`);
      assert.match(second.output, /a saver already runs in this session/, `${what}, named ${JSON.stringify(named)}`);
    }
  }
  assert.equal(first.ended, null, first.output);
});

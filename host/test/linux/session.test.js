'use strict';
// One saver a session and the end signals, on X11 (Xvfb): the same rules
// the sway tests check on the native Wayland path.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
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

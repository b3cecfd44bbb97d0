'use strict';
// The saver under Xvfb against what ends or freezes a careless one: input
// too quick for a poll, a web process that dies, a machine too busy to start
// promptly.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const { xsession, showing, moving, webProcess, exitWithin, until, sleep } = require('./xsession.js');

// The input watch's grace second, with room for a loaded machine.
const AFTER_GRACE_MS = 1600;

test('a 10 ms key tap and a quick click each end the saver with 0', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  await x.x('xdotool', 'mousemove', '100', '100');
  const cases = [
    ['key tap', ['keydown', 'a', 'sleep', '0.01', 'keyup', 'a']],
    ['click', ['click', '1']],
  ];
  for (const [what, input] of cases) {
    const saver = x.saver();
    await showing(saver);
    await sleep(AFTER_GRACE_MS);
    assert.equal(saver.ended, null, `${what}: running after the grace second`);
    await x.x('xdotool', ...input);
    assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, `${what}: ends with 0`);
  }
});

test('a dead web process is replaced; one that keeps dying ends the saver with its log line', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  x.env.VEROD_LUNARA_RUNNER = 'webview'; // the web view's own processes
  const saver = x.saver();
  await showing(saver);
  assert.ok(await moving(x, 20000), 'the show runs');
  let pid = await until(() => webProcess(saver), 5000);
  assert.ok(pid, 'a web process');
  process.kill(pid, 'SIGKILL');
  await sleep(1000);
  assert.ok(await moving(x, 20000), 'the show runs again after its web process was killed');
  assert.equal(saver.ended, null);

  // Twice more within the minute, each time once the page runs again: the
  // saver gives up rather than sit there.
  for (let i = 0; i < 2; i++) {
    const next = await until(() => webProcess(saver) !== pid && webProcess(saver), 10000);
    assert.ok(next, 'a new web process');
    assert.ok(await moving(x, 20000), `the show runs again (${i})\n${saver.output}`);
    // The one showing it now: a reload that stalled gets a web process of
    // its own from the saver.
    pid = webProcess(saver);
    process.kill(pid, 'SIGKILL');
  }
  assert.deepEqual(await exitWithin(saver, 5000), { code: 1, signal: null }, saver.output);
  assert.match(saver.output, /web process crashed, 3 times within 60 s; giving up/);
});

test('under heavy load the saver ends on the first input after its grace second', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  await x.x('xdotool', 'mousemove', '100', '100');
  const hogs = [];
  for (let i = 0; i < 4; i++) hogs.push(spawn(process.execPath, ['-e', 'for(;;);'], { stdio: 'ignore' }));
  t.after(() => hogs.forEach((h) => h.kill('SIGKILL')));
  const saver = x.saver();
  // From the moment the saver's window covers the screen.
  const covered = await until(async () => / Verod Lunara$/m.test(await x.probe('windows')), 30000, 50);
  assert.ok(covered, `the saver covers the screen\n${saver.output}`);
  await sleep(AFTER_GRACE_MS + 900);
  await x.x('xdotool', 'keydown', 'a', 'sleep', '0.01', 'keyup', 'a');
  assert.deepEqual(await exitWithin(saver, 5000), { code: 0, signal: null }, saver.output);
});

test('on a display the host cannot paint into, the page paints its canvas and the show runs', async (t) => {
  // 16-bit colour: no 32-bit TrueColor pixels for the host's frame window.
  const x = await xsession(t, { width: 384, height: 240, depth: 16 });
  const saver = x.saver();
  await showing(saver);
  assert.ok(await moving(x, 20000), `the show runs\n${saver.output}`);
  // The canvas shows the show from the start; the line comes when the host
  // first tries to paint a frame.
  const why = /the web view paints the frames again \(the display has no 32-bit TrueColor visual\)/;
  await until(() => why.test(saver.output), 10000, 100);
  assert.match(saver.output, why);
});

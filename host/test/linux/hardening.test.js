'use strict';
// The saver under Xvfb against the ways a start can go wrong that are no
// fault of the show: standard streams closed by whoever started it, files
// that are not files, strangers on the loopback port, a web process that
// stops.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { xsession, showing, exitWithin, until, sleep, BIN } = require('./xsession.js');

// The input watch's grace second, with room for a loaded machine.
const AFTER_GRACE_MS = 1600;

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

test('started with standard input, output or error closed, the saver shows the show and input ends it', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  await x.x('xdotool', 'mousemove', '100', '100');
  // As a daemon or service manager may start it: the descriptors are not
  // redirected but closed, so the first one the program opens takes the
  // lowest free number.
  const cases = [
    ['standard input', '<&-'],
    ['standard output', '>&-'],
    ['standard error', '2>&-'],
    ['all three', '<&- >&- 2>&-'],
  ];
  for (const [i, [what, closing]] of cases.entries()) {
    const saver = x.start('sh', ['-c', `exec "$0" /s ${closing}`, BIN]);
    assert.ok(await moving(x, 30000), `${what} closed: the show runs`);
    await sleep(AFTER_GRACE_MS);
    assert.equal(saver.ended, null, `${what} closed: running after the grace second`);
    await x.x('xdotool', 'mousemove', String(i % 2 ? 100 : 200), '150');
    assert.deepEqual(
      await exitWithin(saver, 5000),
      { code: 0, signal: null },
      `${what} closed: a movement ends the saver with 0`,
    );
  }
});

test('a FIFO at the settings path or at the last-start record holds up no mode', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  await x.x('xdotool', 'mousemove', '100', '100');
  for (const file of [
    path.join(x.home, 'config', 'VerodLunara', 'settings'),
    path.join(x.home, 'cache', 'VerodLunara', 'last-start.txt'),
  ]) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    execFileSync('mkfifo', [file]);
  }

  const saver = x.saver();
  assert.ok(await moving(x, 30000), `/s: the show runs\n${saver.output}`);
  await sleep(AFTER_GRACE_MS);
  await x.x('xdotool', 'mousemove', '200', '150');
  assert.deepEqual(
    await exitWithin(saver, 5000),
    { code: 0, signal: null },
    `/s ends on input\n${saver.output}`,
  );

  const dialog = x.start(BIN, ['/c']);
  const opened = await until(async () => /indstillinger$/m.test(await x.probe('windows')), 20000, 100);
  assert.ok(opened, `/c: the dialog opens\n${dialog.output}`);
  process.kill(dialog.pid, 'SIGKILL');

  const hack = x.start(BIN, ['-root']);
  assert.ok(await moving(x, 30000), `-root: the show runs\n${hack.output}`);
  process.kill(hack.pid, 'SIGTERM');
  assert.deepEqual(
    await exitWithin(hack, 5000),
    { code: 0, signal: null },
    `-root ends on SIGTERM\n${hack.output}`,
  );

  for (const file of ['config/VerodLunara/settings', 'cache/VerodLunara/last-start.txt'])
    assert.ok(fs.lstatSync(path.join(x.home, file)).isFIFO(), `${file} is left as it was`);
});

'use strict';
// The two ways another program ends the host's window under it: a window
// manager closing the settings dialog, a screensaver daemon destroying the
// window the hack draws into. Either once left the host to disconnect
// signals from a web view GTK had freed. Every GLib critical warning is made
// fatal here, and make test-asan runs this file against the AddressSanitizer
// build, where freed memory is also filled with zeros.
const test = require('node:test');
const assert = require('node:assert/strict');
const { xsession, until, sleep, BIN } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');

const SETTINGS_TITLE = 'Verod Lunara – indstillinger';
// The traces a touch of the freed view leaves in GLib's log.
const FREED =
  /CRITICAL|invalid \(NULL\) class pointer|invalid unclassed pointer|AddressSanitizer|runtime error/;

// The exit within ms (null if none), with no timer left running after it:
// the sanitizer build may take long, and a test should not wait as long.
function exitWithin(p, ms) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(resolve, ms, null)));
  return Promise.race([p.exited, late]).finally(() => clearTimeout(timer));
}

async function session(t, size) {
  const s = await xsession(t, size);
  // Type instances from malloc, not GLib's slices, so that a sanitizer sees
  // them freed.
  s.env = { ...s.env, G_DEBUG: 'fatal-criticals', G_SLICE: 'always-malloc' };
  return s;
}

test('the settings dialog closed by its window manager ends with 0, touching nothing freed', async (t) => {
  const s = await session(t, { width: 800, height: 600 });
  const dialog = s.start(BIN, ['/c']);
  const open = await until(
    async () => (await s.probe('windows')).split('\n').some((l) => l.endsWith(' ' + SETTINGS_TITLE)),
    60000,
    200,
  );
  assert.ok(open, `the dialog shows\n${dialog.output}`);
  // Closed once its page is up, as a user would.
  await sleep(1500);
  assert.equal((await s.probe('close', SETTINGS_TITLE)).trim(), '1');
  assert.deepEqual(await exitWithin(dialog, 30000), { code: 0, signal: null }, dialog.output);
  assert.doesNotMatch(dialog.output, FREED);
});

test('a hack whose window the daemon destroys ends with 0, touching nothing freed', async (t) => {
  const s = await session(t);
  const box = await parentWindow(t, s, 320, 200);
  const hack = s.start(BIN, ['-window-id', box.id]);
  assert.ok(await until(async () => (await box.ask('children')) === '1 320x200', 60000, 200), hack.output);
  await sleep(1500);
  assert.equal(await box.ask('destroy'), 'ok');
  assert.deepEqual(await exitWithin(hack, 30000), { code: 0, signal: null }, hack.output);
  assert.doesNotMatch(hack.output, FREED);
});

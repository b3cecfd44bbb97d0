'use strict';
// The frames bridge in a window of another program (an XScreenSaver daemon's
// or a settings dialog's preview box): the host paints the frames into a
// window of its own over the view whenever the picture fits at a whole
// scale, and leaves them to the page's canvas while it does not.
//   VL_BIN=... VL_XPARENT=... node --test host/test/linux/frames.test.js
const test = require('node:test');
const assert = require('node:assert/strict');
const { xsession, exitWithin, until, BIN } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');

// The sizes of the windows inside the hack's own window: the host's frame
// window is the one as large as it.
async function framesWindows(s, box) {
  const stdout = await s.x('xwininfo', '-tree', '-id', String(box.id));
  const lines = stdout.split('\n').filter((l) => /^\s+0x/.test(l));
  const own = lines.find((l) => l.includes('"Verod Lunara"'));
  if (!own) return null;
  const size = /\)\s+(\d+x\d+)\+/.exec(own)[1];
  const depth = own.search(/\S/);
  const inner = lines.filter((l) => l.search(/\S/) > depth).map((l) => /\)\s+(\d+x\d+)\+/.exec(l)[1]);
  return { size, framed: inner.includes(size) };
}

test('a hack window too small for the picture leaves the frames to the canvas; grown, the host paints them again', async (t) => {
  const s = await xsession(t, { width: 1024, height: 768 });
  s.env.VEROD_LUNARA_RUNNER = 'webview'; // the web view's frames bridge
  const box = await parentWindow(t, s, 320, 200);
  const hack = s.start(BIN, ['-window-id', String(box.id)]);
  t.after(() => hack.kill('SIGKILL'));
  assert.ok(await until(async () => (await box.ask('children')) === '1 320x200', 20000), hack.output);
  // Long enough for the page to have said hello, had there been a handler.
  await new Promise((r) => setTimeout(r, 4000));
  assert.deepEqual(await framesWindows(s, box), { size: '320x200', framed: false }, 'the canvas paints');

  assert.equal(await box.ask('resize 900 560'), 'ok');
  let seen = null;
  const framed = await until(async () => {
    seen = await framesWindows(s, box);
    return seen && seen.size === '900x560' && seen.framed;
  }, 10000);
  assert.ok(framed, `the host paints again: ${JSON.stringify(seen)}\n${hack.output}`);
  assert.doesNotMatch(hack.output, /paints the frames again/, 'nothing went wrong on the way');

  // And back: too small again, the frame window goes.
  assert.equal(await box.ask('resize 300 180'), 'ok');
  assert.ok(
    await until(async () => {
      seen = await framesWindows(s, box);
      return seen && seen.size === '300x180' && !seen.framed;
    }, 10000),
    JSON.stringify(seen),
  );
  process.kill(hack.pid, 'SIGTERM');
  assert.deepEqual(await exitWithin(hack, 5000), { code: 0, signal: null });
});

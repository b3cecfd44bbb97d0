'use strict';
// The web view's module (verod-lunara-gtk.so) is loaded only where the web
// view or a message box is needed: the show runner and preview mode map no
// GTK or WebKitGTK at all, and an executable whose module is missing or
// broken still shows the saver on the runner, while the paths that need the
// web view fail with one line and their usual status.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { xsession, showing, exitWithin, until, sleep, toolkitMapped, BIN } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');

test('the runner and the preview map no GTK or WebKitGTK; the settings dialog does', async (t) => {
  const x = await xsession(t);
  x.env.VEROD_LUNARA_RUNNER = 'runner';
  const saver = x.saver();
  await showing(saver);
  assert.match(saver.output, /the show runner, no browser/);
  assert.deepEqual(toolkitMapped(saver.pid), [], 'the saver on the runner');
  process.kill(-saver.pid, 'SIGKILL');

  const box = await parentWindow(t, x, 152, 112);
  const preview = x.start(BIN, ['/p', String(box.id)]);
  await sleep(700);
  assert.equal(preview.ended, null, preview.output);
  assert.deepEqual(toolkitMapped(preview.pid), [], 'preview mode');

  // The same look finds the toolkit where it is used.
  const dialog = x.start(BIN, ['/c']);
  const mapped = await until(() => toolkitMapped(dialog.pid).includes('verod-lunara-gtk.so'), 10000);
  assert.ok(mapped, dialog.output);
  assert.ok(
    toolkitMapped(dialog.pid).some((f) => f.startsWith('libwebkit2gtk')),
    'the dialog has its web view',
  );
});

// The executable alone in a folder of its own, with what the test puts
// beside it as its module.
function lone(t, module) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-lone-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const bin = path.join(dir, 'verod-lunara');
  fs.copyFileSync(BIN, bin);
  fs.chmodSync(bin, 0o755);
  if (module !== undefined) fs.writeFileSync(path.join(dir, 'verod-lunara-gtk.so'), module);
  return bin;
}

const cases = [
  { what: 'missing', module: undefined, why: /no GTK module \(neither .*verod-lunara-gtk\.so nor / },
  { what: 'not a library', module: 'not an ELF file\n', why: /no GTK module \(.*verod-lunara-gtk\.so: / },
];

test('without a usable module the runner still shows, and the web view paths end with one line', async (t) => {
  const x = await xsession(t);
  for (const c of cases) {
    const bin = lone(t, c.module);
    x.env.VEROD_LUNARA_RUNNER = 'runner';
    const saver = x.start(bin, ['/s']);
    await showing(saver);
    assert.match(saver.output, /the show runner, no browser/, c.what);
    assert.doesNotMatch(saver.output, /GTK module/, `${c.what}: the runner never asks for it`);
    process.kill(-saver.pid, 'SIGKILL');

    // The settings dialog and the forced web view: status 1, the reason
    // once, no crash.
    for (const [args, runner] of [
      [['/c'], 'runner'],
      [['/s'], 'webview'],
    ]) {
      x.env.VEROD_LUNARA_RUNNER = runner;
      const p = x.start(bin, args);
      const ended = await exitWithin(p, 10000);
      const label = `${c.what}, ${args.join(' ')} on ${runner}:\n${p.output}`;
      assert.deepEqual(ended, { code: 1, signal: null }, label);
      assert.equal(p.output.split('\n').filter((l) => /no GTK module/.test(l)).length, 1, label);
      assert.match(p.output, c.why, label);
    }
  }
});

'use strict';
// `make install DESTDIR=...`: the installed files, and the installed
// executable run as XScreenSaver runs a display mode, in a window under Xvfb.
//   VL_BUILD_DIR=build/host VL_XPARENT=build/host/test/linux/vl_xparent \
//   node --test host/test/linux/install.test.js
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const { xsession, until, BACKGROUND } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');

const run = promisify(execFile);
const BUILD = process.env.VL_BUILD_DIR;
const VERSION = process.env.VL_VERSION;

async function install(t) {
  const dest = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-destdir-'));
  t.after(() => fs.rmSync(dest, { recursive: true, force: true }));
  await run('cmake', ['--install', BUILD, '--prefix', '/usr'], { env: { ...process.env, DESTDIR: dest } });
  return dest;
}

test('make install puts the executable, its man page and its XScreenSaver description under DESTDIR', async (t) => {
  const dest = await install(t);
  const at = (p) => path.join(dest, p);

  const bin = at('usr/bin/verod-lunara');
  fs.accessSync(bin, fs.constants.X_OK);
  const { stdout } = await run(bin, ['--version']);
  assert.equal(stdout, `verod-lunara ${VERSION}\n`);
  // Nothing lands outside DESTDIR's /usr.
  assert.deepEqual(fs.readdirSync(dest), ['usr']);

  const man = fs.readFileSync(at('usr/share/man/man6/verod-lunara.6'), 'utf8');
  assert.match(man, new RegExp(`^\\.TH VEROD-LUNARA 6 .*Verod Lunara ${VERSION.replace(/\./g, '\\.')}`));
  assert.doesNotMatch(man, /@[A-Z_]+@/, 'every placeholder is filled in');

  // The settings program lists a mode by its XML's name (the program) and
  // label, and shows its description.
  const xml = at('usr/share/xscreensaver/config/verod-lunara.xml');
  await run('xmllint', ['--noout', xml]);
  const text = fs.readFileSync(xml, 'utf8');
  assert.match(text, /<screensaver name="verod-lunara" _label="Verod Lunara">/);
  assert.match(text, /<command arg="-root"\/>/);
  assert.match(text, /<_description>\s*\S[^]*<\/_description>/);

  // The link in XScreenSaver's folder of display modes leads to the
  // executable, relative to the tree wherever it is unpacked.
  const link = at('usr/libexec/xscreensaver/verod-lunara');
  assert.ok(!path.isAbsolute(fs.readlinkSync(link)), fs.readlinkSync(link));
  assert.equal(fs.realpathSync(link), fs.realpathSync(bin));
  // The web view's module, in a folder of the package's own under usr/lib.
  const modules = fs
    .readdirSync(at('usr'), { recursive: true })
    .filter((f) => path.basename(f) === 'verod-lunara-gtk.so');
  assert.equal(modules.length, 1, modules.join(' '));
  assert.match(modules[0], /^lib\/(.+\/)?verod-lunara\/verod-lunara-gtk\.so$/);
});

test('the installed executable shows the show in a window it is given', async (t) => {
  const dest = await install(t);
  const s = await xsession(t, { width: 800, height: 520 });
  const box = await parentWindow(t, s, 768, 480);
  const hack = s.start(path.join(dest, 'usr/libexec/xscreensaver/verod-lunara'), ['-window-id', box.id]);

  // Not the background colour alone: the hotel is drawn.
  const bg = Buffer.from(BACKGROUND, 'hex');
  let share = 0;
  await until(
    async () => {
      const { stdout } = await run('import', ['-window', box.id, '-depth', '8', 'rgb:-'], {
        env: s.env,
        encoding: 'buffer',
        maxBuffer: 64 << 20,
      });
      let other = 0;
      for (let i = 0; i < stdout.length; i += 3) if (!stdout.subarray(i, i + 3).equals(bg)) other++;
      share = other / (stdout.length / 3);
      return share > 0.5 || hack.ended;
    },
    30000,
    700,
  );
  assert.equal(hack.ended, null, `the hack ended: ${hack.output}`);
  assert.ok(share > 0.5, `${share} of the window is not background`);

  // The web view's path finds the installed module, through the link too.
  s.env.VEROD_LUNARA_RUNNER = 'webview';
  const view = s.start(path.join(dest, 'usr/libexec/xscreensaver/verod-lunara'), ['-window-id', box.id]);
  await until(() => /showing http:/.test(view.output) || view.ended, 20000);
  assert.match(view.output, /showing http:/);
  assert.doesNotMatch(view.output, /GTK module/);
});

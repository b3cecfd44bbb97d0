'use strict';
// The Windows build under wine, on a private Xvfb display, in one wine prefix
// made for this run and removed after it. Wine has no WebView2 Runtime, so
// the web view itself is not run here: saver and settings mode are checked up
// to the missing-runtime message; everything else runs for real.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const BUILD = path.resolve(process.env.VL_WIN_BUILD || 'build/windows');
const WINE = process.env.VL_WINE || '/usr/lib/wine/wine64';
const WINESERVER = path.join(path.dirname(WINE), 'wineserver');
const SCR = path.join(BUILD, 'verod-lunara.scr');
const WINTEST = path.join(BUILD, 'test', 'windows', 'vl_wintest.exe');

let env;
let xvfb;
let prefix;

// Runs a program under wine; resolves with its status and output.
function wine(args, { timeout = 60000 } = {}) {
  return new Promise((resolve) => {
    execFile(WINE, args, { env, timeout, encoding: 'utf8' }, (err, stdout, stderr) => {
      resolve({ code: err ? (err.code ?? -1) : 0, out: stdout + stderr });
    });
  });
}

// A check program's run: every line it printed goes to the log, a failure
// shows the whole output.
async function wintest(...args) {
  const r = await wine([WINTEST, ...args]);
  test.diagnostic?.(r.out);
  assert.equal(r.code, 0, r.out);
  return r.out;
}

test.before(async () => {
  prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-wine-'));
  xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', () => reject(new Error('Xvfb ended')));
  });
  env = {
    ...process.env,
    DISPLAY: `:${display}`,
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    // No Mono or Gecko installer dialogs: nothing here needs them.
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
  };
  // One prefix for every test of the run; a persistent wineserver keeps the
  // start of each program short.
  await new Promise((resolve) => execFile(WINE, ['wineboot', '-i'], { env, timeout: 180000 }, resolve));
  spawn(WINESERVER, ['-p'], { env, stdio: 'ignore' }).unref();
});

test.after(async () => {
  if (env) await new Promise((resolve) => execFile(WINESERVER, ['-k'], { env }, resolve));
  if (xvfb) xvfb.kill();
  if (prefix) fs.rmSync(prefix, { recursive: true, force: true });
});

test('the bound-call format, command-line quoting and script strings', async () => {
  await wintest('words');
});

test('the settings store against the wine registry', async () => {
  const out = await wintest('store');
  assert.match(out, /read-only key: the save reports/);
});

test("the fan-out on wine's monitors, and the words a started process gets", async () => {
  const out = await wintest(
    'fanout',
    path.join(prefix, 'drive_c', 'words.txt').replace(/\//g, '\\').replace(/^/, 'Z:'),
  );
  assert.match(out, /monitor 0 0 1024 768/);
});

test('/p without a usable handle ends at once with 0', async () => {
  for (const args of [['/p'], ['/p', '0'], ['/p:0'], ['/p', 'STALE'], ['/p', 'nonsense']]) {
    await wintest('ends', SCR, ...args);
  }
});

test('/p puts a disabled child over the parent and ends with its parent', async () => {
  await wintest('preview', SCR, '152', '112');
});

test("the preview's pixels are the picture's crop, halftone-scaled", async () => {
  // The control panel's usual preview (sides cropped), a wide one (top and
  // bottom cropped) and the picture's own proportions.
  for (const [w, h] of [
    [152, 112],
    [200, 100],
    [160, 100],
  ]) {
    await wintest('preview-pixels', String(w), String(h));
  }
});

test('/s, /c and no argument stop at the missing-runtime message with 1', async () => {
  for (const args of [['/s'], ['/c'], []]) {
    await wintest('msgbox', SCR, ...args);
  }
});

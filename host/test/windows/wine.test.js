'use strict';
// The Windows build under wine, on a private Xvfb display, in one wine prefix
// made for this run and removed after it. Wine has no WebView2 Runtime: the
// real screensaver is checked up to the missing-runtime message, and saver
// and settings mode run end to end in vl-standin.scr, the same program
// carrying a stand-in for WebView2 (standin/standin.cpp) that logs what the
// program asks of it.
const nodeTest = require('node:test');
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
const STANDIN_SCR = path.join(BUILD, 'test', 'windows', 'vl-standin.scr');
const STANDIN_DLL = path.join(BUILD, 'test', 'windows', 'standin', 'WebView2Loader.dll');

// What the programs printed, on standard error when VL_WINE_VERBOSE is set.
function diagnostic(text) {
  if (process.env.VL_WINE_VERBOSE) process.stderr.write(text + '\n');
}

// VL_WINE_SHARD=K/N: the Kth of N shares of the tests, every Nth from the
// Kth on, for N runs side by side, each with its own Xvfb, wine prefix and
// wineserver (a wineserver serves one prefix; two runs in one prefix would
// share its registry and C: drive). Unset: every test.
const [SHARD, SHARDS] = /^([1-9]\d*)\/([1-9]\d*)$/.test(process.env.VL_WINE_SHARD || '')
  ? process.env.VL_WINE_SHARD.split('/').map(Number)
  : [1, 1];
let ordinal = 0;
function test(name, fn) {
  if (ordinal++ % SHARDS === SHARD - 1) nodeTest(name, fn);
}
test.before = nodeTest.before;
test.after = nodeTest.after;

let env;
let xvfb;
let prefix;

// Runs a program under wine; resolves with its status and output.
function wine(args, { timeout = 60000, extraEnv = {} } = {}) {
  return new Promise((resolve) => {
    const e = { ...env, ...extraEnv };
    execFile(WINE, args, { env: e, timeout, encoding: 'utf8' }, (err, stdout, stderr) => {
      resolve({ code: err ? (err.code ?? -1) : 0, out: stdout + stderr });
    });
  });
}

// A check program's run: every line it printed goes to the log, a failure
// shows the whole output.
async function wintest(...args) {
  const r = await wine([WINTEST, ...args]);
  diagnostic(r.out);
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
  // The first program under that server starts wine's services again
  // (explorer, plugplay, winedevice), which keep its output open: started
  // with the tests' pipes, the first test waited a minute for them. One
  // with no pipes starts them here. (With the server started before
  // wineboot instead, the services stay from the boot, but once a process
  // had been ended with its job, every later window took 10 s to appear.)
  await new Promise((resolve) => {
    const first = spawn(WINE, [WINTEST, 'words'], { env, stdio: 'ignore' });
    const timer = setTimeout(() => first.kill('SIGKILL'), 180000);
    first.on('exit', () => resolve(clearTimeout(timer)));
  });
});

test.after(async () => {
  if (env) await new Promise((resolve) => execFile(WINESERVER, ['-k'], { env }, resolve));
  if (xvfb) xvfb.kill();
  if (prefix) fs.rmSync(prefix, { recursive: true, force: true });
});

test('command-line quoting and script strings', async () => {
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

test("another monitor's process ends when the process that started it ends", async () => {
  // The started process writes its file 4 s after it starts unless it is
  // ended with the process that started it, which ends at once.
  const file = path.join(prefix, 'drive_c', 'outlived.txt');
  fs.rmSync(file, { force: true });
  await wintest('orphan', 'Z:' + file.replace(/\//g, '\\'));
  await new Promise((resolve) => setTimeout(resolve, 6000));
  assert.equal(fs.existsSync(file), false, 'the started process outlived the first');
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

test("the Screen Saver list's name, the version information and the icon", async () => {
  await wintest('resources', SCR);
});

test('/s, /c and no argument stop at the missing-runtime message with 1; the saver shows it over its covered screen', async () => {
  for (const args of [['/s'], ['/c'], []]) {
    const out = await wintest('msgbox', SCR, ...args);
    if (args[0] === '/s') {
      // The desktop stays hidden until the box is answered.
      assert.match(out, /^owner VerodLunaraView topmost 1 rect 0 0 1024 768 pixel 14121F$/m);
      assert.match(out, /^box topmost 1$/m);
    } else {
      assert.match(out, /^owner none$/m);
    }
  }
});

// ------------------------------------------------- the stand-in web view

// A Windows path for a file in the prefix's C: drive.
function cPath(...parts) {
  return 'C:\\' + parts.join('\\');
}
function unixPath(...parts) {
  return path.join(prefix, 'drive_c', ...parts);
}

let runs = 0;

// vl-standin.scr (or scr) run through vl_wintest's view steps with the
// stand-in told settings; the check program's lines and the stand-in's log
// as [what, text] pairs.
async function standin(steps, args, { settings = '', messages = null, scr = STANDIN_SCR } = {}) {
  const n = ++runs;
  const log = unixPath(`standin-${n}.log`);
  const extraEnv = { VL_STANDIN_LOG: cPath(`standin-${n}.log`), VL_STANDIN: settings };
  if (messages) {
    fs.writeFileSync(unixPath(`messages-${n}.txt`), messages.join('\n') + '\n');
    extraEnv.VL_STANDIN += (settings ? ',' : '') + 'messages=' + cPath(`messages-${n}.txt`);
  }
  const r = await wine([WINTEST, 'view', scr, steps, ...args], { extraEnv });
  const events = fs.existsSync(log)
    ? fs
        .readFileSync(log, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((l) => [l.slice(0, l.indexOf('\t')), l.slice(l.indexOf('\t') + 1).replace(/\r$/, '')])
    : [];
  diagnostic(r.out + events.map((e) => e.join(' ')).join('\n'));
  const lines = r.out.split(/\r?\n/);
  const seen = (key) => lines.find((l) => l.startsWith(key + ' '))?.slice(key.length + 1);
  const texts = (what) => events.filter((e) => e[0] === what).map((e) => e[1]);
  return { out: r.out, seen, events, texts };
}

const WS_POPUP = 0x80000000;
const WS_VISIBLE = 0x10000000;
const WS_CLIPSIBLINGS = 0x04000000;
const WS_EX_TOPMOST = 0x8;
const START_SCRIPT = (json) =>
  `window.LU_CONFIG=${json};document.addEventListener('DOMContentLoaded',function(){` +
  "var s=document.createElement('style');s.textContent='*{cursor:none!important}';" +
  'document.head.appendChild(s);});';

test('saver mode on the primary monitor: placement, settings of the view, the page, a reload after a process failure', async () => {
  await wintest('clear-store');
  const r = await standin('placed,info,sleep=1500,close', ['/s'], { settings: 'processfailed=1' });
  assert.equal(r.seen('window'), 'found');
  // No frame or title bar (the system adds WS_CLIPSIBLINGS to every
  // top-level window).
  assert.equal(
    (Number.parseInt(r.seen('style'), 16) & ~WS_CLIPSIBLINGS) >>> 0,
    (WS_POPUP | WS_VISIBLE) >>> 0,
  );
  assert.ok(Number.parseInt(r.seen('exstyle'), 16) & WS_EX_TOPMOST, 'topmost');
  assert.equal(r.seen('rect'), '0 0 1024 768');
  assert.equal(r.texts('bounds').at(-1), '0 0 1024 768', 'the control fills the window');
  assert.deepEqual(r.texts('controller'), ['background FF14121F']);
  assert.deepEqual(r.texts('background'), ['FF14121F']);
  assert.deepEqual(r.texts('setting').sort(), ['browserkeys 0', 'contextmenus 0', 'devtools 0']);
  assert.ok(r.texts('focus').length > 0, 'the control is given the focus');
  assert.deepEqual(r.texts('script'), [START_SCRIPT('{"name":"","hypnotist":"auto"}')]);
  const [url] = r.texts('navigate');
  // The page lies below the start's own secret path.
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/index\.html$/);
  // Once for the navigation, once more after the page's process failed.
  assert.deepEqual(r.texts('fetched'), ['200 Verod Lunara', '200 Verod Lunara']);
  assert.deepEqual(r.texts('reload'), [url]);
  assert.equal(r.seen('exit'), '0');
  assert.deepEqual(r.texts('live'), ['0'], 'every object handed out was released');

  // The browser process itself gone: the control is dead, the window closes
  // and the saver ends with 0.
  const gone = await standin('sleep=3000', ['/s'], { settings: 'processfailed=0' });
  assert.deepEqual(gone.texts('processfailed'), ['0']);
  assert.deepEqual(gone.texts('reload'), []);
  assert.equal(gone.seen('exit'), '0');
  assert.deepEqual(gone.texts('live'), ['0']);
});

test('a page process that hangs reloads once the hang has lasted 5 s; the third end within a minute ends the saver with 1', async () => {
  // Reports of one hang 3 s apart: the first two wait, the third (6 s in)
  // reloads. Kind 2 is a renderer that stopped answering, 1 one that died.
  const hang = await standin('placed,sleep=9000,close', ['/s'], {
    settings: 'processfailed=2,failtimes=3,failevery=3000',
  });
  assert.equal(hang.texts('processfailed').length, 3);
  assert.equal(hang.texts('reload').length, 1, hang.out);
  assert.equal(hang.seen('exit'), '0');
  // Three deaths a second apart: two reloads, then the saver gives up.
  const deaths = await standin('placed,wait=8000', ['/s'], {
    settings: 'processfailed=1,failtimes=3,failevery=1000',
  });
  assert.equal(deaths.texts('reload').length, 2);
  assert.equal(deaths.seen('exit'), '1');
  assert.match(deaths.out, /the page's process ended, 3 times within 60 s; giving up/);
});

test('saver mode covers its monitor at once while the view takes 5 s: borderless, topmost, in the page colour, no pointer; a key a second later ends it', async () => {
  // The view's 5 s leave a loaded machine (other suites run beside this
  // one) room to start the program and send the key before the view exists.
  const r = await standin('info,painted=4000,cursor,sleep=1000,key=5,wait=2500', ['/s'], {
    settings: 'delay=5000',
  });
  const [colour, , ms] = r.seen('painted').split(' ');
  assert.equal(colour, '14121F', r.out);
  // Wine itself takes a quarter to half a second to start any program here:
  // measured in the same run, the least a program can do before its window
  // shows is the baseline, and the saver may take a quarter second more.
  const bare = await standin('painted=3000', ['bare'], { scr: WINTEST });
  const baseline = Number(bare.seen('painted').split(' ')[2]);
  diagnostic(`covered after ${ms} ms; a bare window after ${baseline} ms`);
  assert.ok(
    Number(ms) < Math.max(baseline, 250) + 250,
    `covered after ${ms} ms, a bare window after ${baseline} ms`,
  );
  assert.equal(
    (Number.parseInt(r.seen('style'), 16) & ~WS_CLIPSIBLINGS) >>> 0,
    (WS_POPUP | WS_VISIBLE) >>> 0,
  );
  assert.ok(Number.parseInt(r.seen('exstyle'), 16) & WS_EX_TOPMOST, 'topmost');
  assert.equal(r.seen('rect'), '0 0 1024 768');
  assert.equal(r.seen('cursor'), 'hidden', 'no pointer over the covered screen');
  assert.equal(r.seen('exit'), '0');
  assert.deepEqual(r.texts('environment-done'), [], 'ended before the view existed');
});

test('saver mode on a rectangle with negative coordinates, in the page colour before the view exists', async () => {
  const r = await standin('sleep=400,pixel,placed,info,close', ['/s', '-300', '-200', '500', '400'], {
    settings: 'delay=1500',
  });
  assert.equal(r.seen('pixel'), '14121F');
  assert.equal(r.seen('rect'), '-300 -200 200 200');
  assert.equal(r.seen('client'), '500 400');
  assert.ok(Number.parseInt(r.seen('exstyle'), 16) & WS_EX_TOPMOST, 'topmost');
  assert.equal(r.seen('exit'), '0');
  assert.deepEqual(r.texts('live'), ['0']);
});

// A bound call as the page's script sends it.
function call(id, name, ...args) {
  const f = (s) => `${s.length}:${s}`;
  return f(id) + f(name) + args.map(f).join('');
}

test('settings mode: a malformed message is ignored, a hostile name is saved cleaned, close saves nothing', async () => {
  await wintest('clear-store');
  const hostile = ' </script>"\\Ærø123456789 ';
  const a = await standin('sleep=800,info', ['/c'], {
    messages: ['not a call', '3:1', call('1', 'luSave', hostile, 'woman')],
  });
  assert.equal(a.seen('client'), '400 330');
  assert.equal(Number.parseInt(a.seen('style'), 16) & 0x50000, 0, 'neither resizable nor maximisable');
  assert.deepEqual(a.texts('content'), ['var s={"name":"","hypnotist":"auto"};']);
  // Only the save is answered; the malformed messages got no reply and did
  // not end the dialog.
  assert.deepEqual(a.texts('execute'), ['window.__vlHost&&window.__vlHost.done("1",true,"");']);
  assert.equal(a.seen('exit'), '0');
  assert.deepEqual(a.texts('live'), ['0']);

  // What was saved comes back in the next dialog; luClose changes nothing.
  const b = await standin('', ['/c'], { messages: [call('1', 'luClose')] });
  assert.deepEqual(b.texts('content'), [
    'var s={"name":"\\u003c/script\\u003e\\"\\\\Ær","hypnotist":"woman"};',
  ]);
  assert.equal(b.seen('exit'), '0');
  const c = await standin('', ['/c'], { messages: [call('1', 'luClose')] });
  assert.deepEqual(c.texts('content'), b.texts('content'));
});

// The page side of the dialog's luSave, as the program adds it to WebView2
// (the stand-in logs each added script), run here: the web message a user's
// typing makes, made whole as the page makes it.
let bindingScripts = null;
async function typed(name, hypnotist) {
  if (!bindingScripts) {
    const r = await standin('', ['/c'], { messages: [call('1', 'luClose')] });
    bindingScripts = r.texts('script').filter((s) => s.includes('chrome.webview'));
    assert.ok(bindingScripts.some((s) => s.includes('w.luSave=')), 'the luSave binding is added');
  }
  const sent = [];
  const window = { chrome: { webview: { postMessage: (m) => sent.push(m) } } };
  const vm = require('node:vm');
  const context = vm.createContext({ window, String, Promise });
  // (the log writes a line feed as \n; these scripts have none)
  for (const script of bindingScripts) vm.runInContext(script, context);
  window.luSave(name, hypnotist);
  assert.equal(sent.length, 1);
  return sent[0];
}

// The stored values as vl_wintest show-store prints them: { Name, Hypnotist }
// as their UTF-16 units (the terminating NUL included), or null.
async function stored() {
  const out = await wintest('show-store');
  const values = {};
  for (const m of out.matchAll(/^value (\w+) (.*)$/gm)) {
    if (m[2] === 'missing') values[m[1]] = null;
    else {
      const [type, ...rest] = m[2].split(' ');
      values[m[1]] = { type: +type, text: JSON.parse('"' + rest.join(' ').replace(/"/g, '\\"') + '"') };
    }
  }
  return values;
}

// Typed into the dialog, and what the Linux dialog stores for the same
// typing (the page makes each argument whole, the core cleans the name): a
// lone surrogate as U+FFFD, a NUL gone, at most 13 code points, no white
// space at the ends.
const BIG = 'x'.repeat(10 << 20);
// prettier-ignore
const HOSTILE_NAMES = [
  // what, name typed, hypnotist, name stored, hypnotist stored
  ['a lone high surrogate',   '\uD800ab',             'woman',        '\uFFFDab',             'woman'],
  ['a lone low surrogate',    'ab\uDC00',             'man',          'ab\uFFFD',             'man'],
  ['a NUL inside',            'a\u0000b',             'woman',        'ab',                   'woman'],
  ['a NUL alone',             '\u0000',               'man',          '',                     'man'],
  ['a NUL in the hypnotist',  'Ole',                  'wo\u0000man',  'Ole',                  'woman'],
  ['a pair, and astral text', '\uD83D\uDE00\uD800\uDC00', 'auto',     '\uD83D\uDE00\uD800\uDC00', 'auto'],
  ['</script> and quotes',    ' </script>"\\Ærø1 ',  'x</script>',   '</script>"\\Ær',       'auto'],
  ['10 MB',                   BIG,                    'woman',        'x'.repeat(13),         'woman'],
];

test('settings mode stores a hostile name as the Linux dialog does, typed into the page', async () => {
  for (const [what, name, hypnotist, wantName, wantHypnotist] of HOSTILE_NAMES) {
    await wintest('clear-store');
    const message = await typed(name, hypnotist);
    const r = await standin('', ['/c'], { messages: [JSON.stringify(message)] });
    assert.equal(r.seen('exit'), '0', `${what}: the dialog ends with 0`);
    assert.deepEqual(r.texts('execute'), ['window.__vlHost&&window.__vlHost.done("1",true,"");'], `${what}: saved`);
    assert.deepEqual(
      await stored(),
      { Name: { type: 1, text: wantName + '\u0000' }, Hypnotist: { type: 1, text: wantHypnotist + '\u0000' } },
      `${what}: the registry's values`,
    );
  }
});

test('settings mode: malformed calls, calls after the save, and a flood end the dialog once with the first save kept', async () => {
  await wintest('clear-store');
  const malformed = ['', ':', '1:', '-1:a', '99999999999:1', '3:1', '1:19:luSave', '{"name":"x"}', call('1', 'luNope', 'x')];
  const r = await standin('', ['/c'], {
    settings: 'messagegap=0',
    messages: [
      ...malformed.map((m) => JSON.stringify(m)),
      JSON.stringify(await typed('Første', 'man')),
      ...Array.from({ length: 300 }, (_, i) => call(String(i + 2), 'luSave', `flood${i}`, 'woman')),
    ],
  });
  assert.equal(r.seen('exit'), '0');
  assert.deepEqual(r.texts('live'), ['0']);
  // The unbound name is refused in words; the malformed ones get no answer.
  const answers = r.texts('execute');
  assert.equal(answers[0], 'window.__vlHost&&window.__vlHost.done("1",false,"not bound: luNope");');
  assert.equal(answers[1], 'window.__vlHost&&window.__vlHost.done("1",true,"");');
  const { Name, Hypnotist } = await stored();
  assert.equal(Name.text, 'Første\u0000', 'the first save is what stays');
  assert.equal(Hypnotist.text, 'man\u0000');
});

test('a view that cannot be made: its message over the covered screen in saver mode, status 1', async () => {
  for (const [mode, over] of [
    ['/s', /^owner VerodLunaraView topmost 1 rect 0 0 1024 768 pixel 14121F$/m],
    ['/c', /^owner none$/m],
  ]) {
    const r = await wine([WINTEST, 'box', STANDIN_SCR, mode], {
      extraEnv: { VL_STANDIN: 'fail=controller' },
    });
    diagnostic(r.out);
    assert.match(r.out, /^box text Verod Lunara kunne ikke starte WebView2\.$/m, mode);
    assert.match(r.out, over, mode);
    assert.match(r.out, /^box exit 1$/m, mode);
  }
});

test('closing the window while the view is being made ends with 0 and nothing left', async () => {
  for (const mode of [['/c'], ['/s']]) {
    const r = await standin('sleep=300,close,sleep=3000', mode, { settings: 'delay=2500' });
    assert.equal(r.seen('window'), 'found');
    assert.equal(r.seen('exit'), '0', mode.join(' '));
    assert.deepEqual(r.texts('live'), ['0']);
    assert.ok(!r.out.includes('kunne ikke starte'), 'no failure message');
  }
});

test('the one file alone in the system folder runs, its loader placed in the user-data folder', async () => {
  const copy = unixPath('windows', 'system32', 'vl-alone.scr');
  fs.copyFileSync(STANDIN_SCR, copy);
  try {
    const r = await standin('', ['/c'], {
      scr: cPath('windows', 'system32', 'vl-alone.scr'),
      messages: [call('1', 'luClose')],
    });
    assert.equal(r.seen('exit'), '0');
    assert.ok(r.texts('content').length === 1, 'the dialog was shown');
  } finally {
    fs.rmSync(copy, { force: true });
  }
});

test('a loader that cannot be placed gets its own message, not the missing runtime', async () => {
  const digest = require('node:crypto')
    .createHash('sha256')
    .update(fs.readFileSync(STANDIN_DLL))
    .digest('hex');
  const user = fs.readdirSync(unixPath('users')).find((u) => u !== 'Public');
  const placed = unixPath('users', user, 'AppData', 'Local', 'VerodLunara', 'loader', digest.slice(0, 16));
  const file = path.join(placed, 'WebView2Loader.dll');
  fs.rmSync(file, { recursive: true, force: true });
  // A folder where the file must go: it can be neither written nor replaced.
  fs.mkdirSync(path.join(file, 'blocked'), { recursive: true });
  try {
    const r = await wine([WINTEST, 'loaderbox', STANDIN_SCR, '/s']);
    diagnostic(r.out);
    assert.equal(r.code, 0, r.out);
    assert.match(r.out, /^owner VerodLunaraView topmost 1 rect 0 0 1024 768 pixel 14121F$/m);
  } finally {
    fs.rmSync(file, { recursive: true, force: true });
  }
  // A damaged copy is replaced by the program's own; whatever happens, the
  // next case finds no damaged copy.
  fs.mkdirSync(placed, { recursive: true });
  fs.writeFileSync(file, 'not a loader');
  try {
    const r = await standin('', ['/c'], { messages: [call('1', 'luClose')] });
    assert.equal(r.seen('exit'), '0');
    assert.ok(fs.readFileSync(file).equals(fs.readFileSync(STANDIN_DLL)));
  } finally {
    if (!fs.readFileSync(file).equals(fs.readFileSync(STANDIN_DLL))) fs.rmSync(file, { force: true });
  }
});

// ------------------------------------------------------------- input watch

test('the input watch: motionless pointer events and 9 pixels keep the saver, 11 pixels end it', async () => {
  const r = await standin(
    'placed,sleep=1200,move=0,move=0,move=0,sleep=300,alive,move=9,sleep=600,alive,move=2,wait=3000',
    ['/s'],
  );
  assert.deepEqual(r.out.match(/moved -?\d+ -?\d+/g), [
    'moved 0 0',
    'moved 0 0',
    'moved 0 0',
    'moved 9 0',
    'moved 2 0',
  ]);
  assert.deepEqual(r.out.match(/alive \d/g), ['alive 1', 'alive 1']);
  assert.equal(r.seen('exit'), '0');
  assert.ok(Number(r.seen('ended after').split(' ')[0]) < 1000);
});

test('the input watch: a key tap and a click of 5 ms each end the saver with 0, with another window in front', async () => {
  for (const step of ['key=5', 'click=5']) {
    // Raw input reaches the saver in the background too; a tap this short
    // comes and goes between two polls of the held keys.
    const r = await standin(`placed,sleep=1200,foreground,${step},wait=3000`, ['/s']);
    assert.equal(r.seen('foreground'), 'ours', step);
    assert.equal(r.seen('exit'), '0', step);
    assert.ok(Number(r.seen('ended after').split(' ')[0]) < 1000, step);
  }
});

test('the input watch: movement in the first second is forgiven', async () => {
  const a = await standin('move=50,sleep=1500,alive,close', ['/s']);
  assert.equal(a.seen('alive'), '1');
  assert.equal(a.seen('exit'), '0');
});

test('the saver started while the settings dialog is open gets its view', async () => {
  await wintest('clear-store');
  // The dialog stays open (no message ends it) while the saver starts a
  // second later: their browser processes differ in DPI awareness, and the
  // runtime refuses two such on one user-data folder.
  const dialog = standin('sleep=5000,close', ['/c']);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const saver = await standin('placed,sleep=1000,close', ['/s']);
  const settings = await dialog;
  assert.deepEqual(settings.texts('environment-done'), ['ok']);
  assert.deepEqual(saver.texts('environment-done'), ['ok'], 'the saver got its environment');
  assert.equal(saver.seen('exit'), '0');
  assert.ok(!saver.out.includes('kunne ikke'), 'no failure message');
  assert.notEqual(saver.texts('environment')[0], settings.texts('environment')[0]);
  assert.equal(settings.seen('exit'), '0');
});

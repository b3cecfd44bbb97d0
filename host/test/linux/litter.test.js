'use strict';
// Test suites leave nothing in /tmp: an X server's lock and socket outlive
// it when it is killed, a browser's profile and a log outlive a script that
// forgets them. Other suites run on this machine at the same time, so the
// check looks only at what the suites run here could leave: their TMPDIR is
// a folder of their own, which must be empty after, and the X displays they
// started (noted in VL_DISPLAY_LOG) must have no lock or socket left in /tmp.
// The suites: the Wayland one (Xvfb, and weston with XWayland), the
// browser's page tests (Chromium's profile, the page server) and the
// lifecycle one (Xvfb, the settings dialog and the hack).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { xFiles, xFileIds } = require('./xsession.js');

const ROOT = path.join(__dirname, '..', '..', '..');
// The last X server of the run must be Xvfb's: a later server on the same
// display number would replace a killed one's socket.
const SUITES = [
  'host/test/linux/wayland.test.js',
  'test/browser/page.test.js',
  'host/test/linux/lifecycle.test.js',
];

// What of a noted display is still in /tmp: the very files it had when it
// was noted (another server may have the display number by now).
function leftOf(note) {
  const now = xFileIds(note.display);
  const { lock, socket } = xFiles(note.display);
  const out = [];
  if (note.lock && now.lock === note.lock) out.push(lock);
  if (note.socket && now.socket === note.socket) out.push(socket);
  return out;
}

test('the Xvfb, weston and browser suites leave nothing in /tmp', { timeout: 300000 }, async (t) => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-litter-'));
  const noteDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-litter-notes-'));
  t.after(() => {
    fs.rmSync(tmp, { recursive: true, force: true });
    fs.rmSync(noteDir, { recursive: true, force: true });
  });
  const log = path.join(noteDir, 'displays');
  // Not a subtest of this one: the suites report for themselves.
  const env = { ...process.env, TMPDIR: tmp, VL_DISPLAY_LOG: log };
  delete env.NODE_TEST_CONTEXT;
  const child = spawn(process.execPath, [path.join(ROOT, 'tools', 'test-serial.js'), ...SUITES], {
    cwd: ROOT,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const code = await new Promise((r) => child.on('exit', r));
  assert.equal(code, 0, output);

  assert.deepEqual(fs.readdirSync(tmp), [], "left in the suites' own TMPDIR");
  const notes = fs.existsSync(log)
    ? fs
        .readFileSync(log, 'utf8')
        .trim()
        .split('\n')
        .map((l) => JSON.parse(l))
    : [];
  assert.ok(notes.length >= 1 && notes.every((n) => n.socket), 'the suites noted the displays they started');
  const left = notes.flatMap(leftOf);
  assert.deepEqual(left, [], `displays: ${notes.map((n) => n.display).join(', ')}`);
});

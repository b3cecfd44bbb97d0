'use strict';
// The web view component as settings mode uses it, in a real X server.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const path = require('node:path');
const { xsession, until, sleep } = require('./xsession.js');

test('bound functions resolve and reject, the start script runs first, the size is fixed', async (t) => {
  const x = await xsession(t, { width: 1024, height: 768 });
  const out = await new Promise((resolve, reject) => {
    const child = execFile(
      process.env.VL_WEBVIEW_CHECK,
      [path.join(x.home, 'view-data')],
      { env: x.env, encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL' },
      (err, stdout, stderr) =>
        err ? reject(new Error(`${err.message}\n${stdout}\n${stderr}`)) : resolve(stdout),
    );
    t.after(() => child.kill('SIGKILL'));
  });
  const lines = out.trim().split('\n');
  assert.match(lines[0], /^version WebKitGTK \d+\.\d+\.\d+$/);
  assert.deepEqual(lines.slice(1), [
    'bind report: ok',
    'bind fail: ok',
    'bind report again: refused',
    'bind a bad name: refused',
    'set size: ok',
    // The start script ran before the page's own; an unbound name is absent.
    'report [start] [yes] [undefined]',
    // A host function that succeeds resolves the promise (with no value).
    'report [resolved] [undefined]',
    // Every argument arrives as its String() form.
    'report [args] [1] [to] [null] [æøå]',
    // One that fails rejects it with its error text.
    'report [rejected] [nej: x]',
    'report [done]',
    'window 500x300 fixed',
  ]);
});

test('the message box answers OK with Return and Cancel with Escape', async (t) => {
  const x = await xsession(t, { width: 800, height: 600 });
  for (const [key, answer] of [
    ['Return', 'answer ok'],
    ['Escape', 'answer cancel'],
  ]) {
    let child;
    const done = new Promise((resolve, reject) => {
      child = execFile(
        process.env.VL_WEBVIEW_CHECK,
        ['--message'],
        { env: x.env, encoding: 'utf8', timeout: 30000, killSignal: 'SIGKILL' },
        (err, stdout) => (err ? reject(err) : resolve(stdout.trim())),
      );
    });
    t.after(() => child.kill('SIGKILL'));
    // Without a window manager the keyboard follows the pointer.
    const box = await until(async () => {
      const line = (await x.probe('windows')).split('\n').find((l) => l.endsWith(' Verod Lunara'));
      return line && line.split(' ').slice(1, 5).map(Number);
    }, 15000);
    assert.ok(box, 'the message box appears, captioned Verod Lunara');
    await x.x('xdotool', 'mousemove', String(box[0] + (box[2] >> 1)), String(box[1] + (box[3] >> 1)));
    await sleep(300);
    await x.x('xdotool', 'key', key);
    assert.equal(await done, answer, key);
  }
});

// Runs the show at the given server's display in vl_webview_check --frames
// and returns what it printed.
async function framesCheck(t, serverArgs) {
  const { serve } = require(path.join(__dirname, '..', '..', '..', 'tools', 'serve.js'));
  const { server, url } = await serve();
  t.after(() => server.close());
  const x = await xsession(t, { width: 1024, height: 768, serverArgs });
  return new Promise((resolve, reject) => {
    const child = execFile(
      process.env.VL_WEBVIEW_CHECK,
      ['--frames', url + '?seed=11'],
      { env: x.env, encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL' },
      (err, stdout, stderr) =>
        err ? reject(new Error(`${err.message}\n${stdout}\n${stderr}`)) : resolve(stdout.trim()),
    );
    t.after(() => child.kill('SIGKILL'));
  });
}

test('the window shows exactly the picture the page converted, after a show of partial frames', async (t) => {
  assert.equal(await framesCheck(t, []), 'picture matches');
});

test('without shared memory (a remote display) the pixels go through the socket, just as exactly', async (t) => {
  assert.equal(await framesCheck(t, ['-extension', 'MIT-SHM']), 'picture matches');
});

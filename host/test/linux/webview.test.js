'use strict';
// The web view component as settings mode uses it, in a real X server.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const path = require('node:path');
const fs = require('node:fs');
const http = require('node:http');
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
    // Whole, however they were made: a lone surrogate becomes U+FFFD, a NUL
    // goes, a pair stays.
    'report [whole] [\uFFFDab] [ab] [ab\uFFFD] [\uFFFD\uFFFDx] [\u{1F600}] [x\uFFFD] [\uFFFD\u{10000}] []',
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

// Serves web/ with each file's text passed through rewrite (for a page of
// another version).
function servePage(t, rewrite = (file, text) => text) {
  const { fileFor } = require(path.join(__dirname, '..', '..', '..', 'tools', 'serve.js'));
  const server = http.createServer((req, res) => {
    const file = fileFor(req.url);
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.js') ? 'text/javascript' : '';
    res.writeHead(200, type ? { 'content-type': type + '; charset=utf-8' } : {});
    res.end(type ? rewrite(path.basename(file), fs.readFileSync(file, 'utf8')) : fs.readFileSync(file));
  });
  t.after(() => server.close());
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}/`)),
  );
}

// Runs the show at the given server's display in vl_webview_check --frames
// and returns what it printed and logged.
async function framesCheck(t, serverArgs, rewrite) {
  const url = await servePage(t, rewrite);
  const x = await xsession(t, { width: 1024, height: 768, serverArgs });
  return new Promise((resolve, reject) => {
    const child = execFile(
      process.env.VL_WEBVIEW_CHECK,
      ['--frames', url + 'index.html?seed=11'],
      { env: x.env, encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL' },
      (err, stdout, stderr) =>
        err
          ? reject(new Error(`${err.message}\n${stdout}\n${stderr}`))
          : resolve({
              out: stdout.trim(),
              log: stderr.split('\n').filter((l) => l.startsWith('verod-lunara:')),
            }),
    );
    t.after(() => child.kill('SIGKILL'));
  });
}

test('the window shows exactly the picture the page converted, after a show of partial frames', async (t) => {
  assert.deepEqual(await framesCheck(t, []), { out: 'picture matches, painted by the host', log: [] });
});

test('without shared memory (a remote display) the pixels go through the socket, just as exactly', async (t) => {
  const { out } = await framesCheck(t, ['-extension', 'MIT-SHM']);
  assert.equal(out, 'picture matches, painted by the host');
});

test('a page of another frame format shows the show through its canvas, with one line saying why', async (t) => {
  const engine = (edit) => (file, text) => (file === 'engine.js' ? edit(text) : text);
  const cases = [
    [
      'another version',
      (s) => s.replace('const FRAME_VERSION = 3;', 'const FRAME_VERSION = 4;'),
      /frame format 4, this host 3/,
    ],
    [
      'its frames changed by one digit',
      (s) => s.replace('0x564c4633', '0x564c4634'),
      /first frame is not one this host reads \(not a frame\)/,
    ],
  ];
  for (const [what, edit, why] of cases) {
    const edited = engine(edit)(
      'engine.js',
      fs.readFileSync(path.join(__dirname, '..', '..', '..', 'web', 'js', 'engine.js'), 'utf8'),
    );
    assert.notEqual(
      edited,
      fs.readFileSync(path.join(__dirname, '..', '..', '..', 'web', 'js', 'engine.js'), 'utf8'),
      `${what}: the edit applies`,
    );
    const { out, log } = await framesCheck(t, [], engine(edit));
    assert.equal(out, 'picture matches, painted by the canvas', what);
    assert.equal(log.length, 1, `${what}: ${log.join('\n')}`);
    assert.match(log[0], /the web view paints the frames again/, what);
    assert.match(log[0], why, what);
  }
});

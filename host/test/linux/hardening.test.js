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
const { xsession, showing, moving, webProcess, exitWithin, until, sleep, BIN } = require('./xsession.js');

// The input watch's grace second, with room for a loaded machine.
const AFTER_GRACE_MS = 1600;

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

// Connections to port that each send one byte of a request every 1.5 s, and
// connect again when closed, until stop() (or 40 s at most).
function slowClients(port, count) {
  const request = 'GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n';
  const sockets = new Set();
  let stopped = false;
  const open = () => {
    if (stopped) return;
    const sock = net.connect(port, '127.0.0.1');
    sockets.add(sock);
    let sent = 0;
    let timer = null;
    const next = () => {
      if (sent < request.length) sock.write(request[sent++]);
      timer = setTimeout(next, 1500);
    };
    sock.on('connect', next);
    sock.on('data', () => {});
    sock.on('error', () => {});
    sock.on('close', () => {
      clearTimeout(timer);
      sockets.delete(sock);
      setTimeout(open, 10);
    });
  };
  for (let i = 0; i < count; i++) open();
  const stop = () => {
    stopped = true;
    for (const s of sockets) s.destroy();
  };
  const limit = setTimeout(stop, 40000);
  return () => {
    clearTimeout(limit);
    stop();
  };
}

test('eight or forty slow connections opened with the port delay the show by a few seconds at most, with one line', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  x.env.VEROD_LUNARA_RUNNER = 'webview'; // the web view's loopback server
  await x.x('xdotool', 'mousemove', '100', '100');
  // Start to a moving show, with count slow clients from the moment the
  // port is known.
  const startToShow = async (count) => {
    const saver = x.saver();
    const t0 = Date.now();
    const served = await until(
      () => /page served at http:\/\/127\.0\.0\.1:(\d+)\//.exec(saver.output),
      20000,
      5,
    );
    assert.ok(served, `the saver serves the page\n${saver.output}`);
    const stop = count ? slowClients(+served[1], count) : () => {};
    try {
      assert.ok(await moving(x, 30000), `${count} slow clients: the show runs\n${saver.output}`);
      return { ms: Date.now() - t0, saver };
    } finally {
      stop();
      process.kill(-saver.pid, 'SIGKILL');
      await saver.exited;
    }
  };
  const base = (await startToShow(0)).ms;
  for (const count of [8, 40]) {
    const { ms, saver } = await startToShow(count);
    assert.ok(
      ms < base + 5000,
      `${count} slow clients delay the show by ${ms - base} ms (alone: ${base} ms)`,
    );
    const lines = saver.output.match(/closed a connection that did not ask for the page/g) || [];
    assert.equal(lines.length, 1, `${count} slow clients: one line says so\n${saver.output}`);
  }
});

test('a stopped web process is replaced and the show goes on; one that keeps stopping ends the saver', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  x.env.VEROD_LUNARA_RUNNER = 'webview'; // the web view's own processes
  const saver = x.saver();
  await showing(saver);
  assert.ok(await moving(x, 30000), `the show runs\n${saver.output}`);
  // A page that answers is left alone, from its first moment on.
  await sleep(1500);
  assert.doesNotMatch(saver.output, /stopped answering/);
  const stopped = [];
  t.after(() =>
    stopped.forEach((pid) => {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {}
    }),
  );
  const stopWeb = () => {
    const pid = webProcess(saver);
    assert.ok(pid, 'a web process runs');
    process.kill(pid, 'SIGSTOP');
    stopped.push(pid);
    return pid;
  };

  const first = stopWeb();
  const said = await until(
    () => /web process stopped answering for \d+ s; starting it again/.test(saver.output),
    12000,
  );
  assert.ok(said, `one line says so\n${saver.output}`);
  assert.ok(await until(() => webProcess(saver) && webProcess(saver) !== first, 10000), 'a new web process');
  assert.ok(await moving(x, 20000), `the show runs again\n${saver.output}`);

  // Twice more within the minute: the third end gives up, as crashes do.
  stopWeb();
  await until(() => (saver.output.match(/stopped answering for/g) || []).length >= 2, 12000);
  assert.ok(
    await until(() => webProcess(saver) && !stopped.includes(webProcess(saver)), 10000),
    'a new web process',
  );
  assert.ok(await moving(x, 20000), `the show runs again\n${saver.output}`);
  stopWeb();
  assert.deepEqual(await exitWithin(saver, 15000), { code: 1, signal: null }, saver.output);
  assert.match(saver.output, /web process stopped answering, 3 times within 60 s; giving up/);
});

test('the hack, ended by SIGTERM with its web process stopped, leaves no process behind', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  x.env.VEROD_LUNARA_RUNNER = 'webview'; // the web view's own processes
  const hack = x.start(BIN, ['-root']);
  assert.ok(await moving(x, 30000), `the show runs\n${hack.output}`);
  const web = webProcess(hack);
  assert.ok(web, 'a web process runs');
  process.kill(web, 'SIGSTOP');
  process.kill(hack.pid, 'SIGTERM');
  assert.deepEqual(await exitWithin(hack, 5000), { code: 0, signal: null }, hack.output);
  const left = await until(() => !webProcess(hack), 2000, 50);
  assert.ok(left, 'the stopped web process ended with the hack');
});

test('on an 8-bit PseudoColor display the show runs on a TrueColor visual beside it', async (t) => {
  const x = await xsession(t, { width: 384, height: 240, depth: 8 });
  await x.x('xdotool', 'mousemove', '100', '100');
  const saver = x.saver();
  await showing(saver);
  assert.ok(await moving(x, 30000), `the show runs\n${saver.output}`);
  await sleep(AFTER_GRACE_MS);
  await x.x('xdotool', 'mousemove', '200', '150');
  assert.deepEqual(await exitWithin(saver, 5000), { code: 0, signal: null }, saver.output);
});

test('a rectangle wider than 4096 px shows a view 4096 px wide, centred in it', async (t) => {
  const x = await xsession(t, { width: 384, height: 240 });
  const saver = x.saver(['/s', '-4348', '0', '5000', '300']);
  await showing(saver);
  // The saver's window covers the rectangle; inside it, the view's windows
  // (WebKit's, the frames') are at most 4096 wide, 452 px from its left.
  const tree = await until(async () => {
    const text = await x.x('xwininfo', '-root', '-tree');
    return (
      /"Verod Lunara".*5000x300\+-4348\+0/.test(text) &&
      /^\s+0x[0-9a-f]+ .*: \(\)\s+4096x300\+452\+0 /m.test(text) &&
      text
    );
  }, 15000);
  assert.ok(tree, `the view is capped and centred\n${tree}`);
  const widths = [...tree.matchAll(/\s(\d+)x\d+\+-?\d+\+-?\d+\s/g)].map((m) => +m[1]);
  assert.equal(widths.filter((w) => w > 4096 && w !== 5000).length, 0, tree);
});

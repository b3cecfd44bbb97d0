'use strict';
// The show runner under Xvfb: the saver with no browser at all, the page's
// errors as a browser handles them, the fall back to the web view when the
// page cannot start, and the watchdog of a page that hangs.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { xsession, showing, moving, exitWithin, until, sleep, BACKGROUND } = require('./xsession.js');
const BACKGROUND_RGB = parseInt(BACKGROUND, 16);
const { posterMatch } = require('./poster.js');

const AFTER_GRACE_MS = 1600;

// The processes whose parent is pid.
function childrenOf(pid) {
  const out = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = +stat.split(') ')[1].split(' ')[1];
      if (ppid === pid) out.push({ pid: +d, name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch {}
  }
  return out;
}

// Colours in a screenshot (RGB bytes), up to a few dozen.
function colours(shot) {
  const seen = new Set();
  for (let i = 0; i < shot.length && seen.size < 64; i += 3 * 97)
    seen.add((shot[i] << 16) | (shot[i + 1] << 8) | shot[i + 2]);
  return seen.size;
}

function runnerSession(t, env = {}) {
  return xsession(t, { width: 768, height: 480 }).then((x) => {
    Object.assign(x.env, { VEROD_LUNARA_RUNNER: 'runner' }, env);
    return x;
  });
}

test('the saver on the runner: the show, no web process and no server, movement ends it', async (t) => {
  const x = await runnerSession(t);
  x.writeSettings('Ole');
  await x.x('xdotool', 'mousemove', '400', '240');
  const saver = x.saver();
  await showing(saver);
  assert.match(saver.output, /showing embedded:index\.html \(the show runner/);
  assert.doesNotMatch(saver.output, /page served at/);
  // The hotel, in many colours, and moving.
  let first = null;
  const moved = await until(
    async () => {
      const shot = await x.shot();
      if (colours(shot) < 8) return false;
      if (!first) first = shot;
      return !shot.equals(first);
    },
    10000,
    300,
  );
  assert.ok(moved, 'the show is drawn and moves');
  // The stored options reach the page: the stored name is on the poster.
  const seen = await posterMatch(x, until, 'Ole', 'Xyzzy', 10000);
  assert.ok(seen.want >= 0.9 && seen.not < 0.5, `the poster shows the stored name: ${JSON.stringify(seen)}`);
  assert.deepEqual(childrenOf(saver.pid), [], 'no helper process');
  const record = fs.readFileSync(`${x.home}/cache/VerodLunara/last-start.txt`, 'utf8');
  assert.match(record, / embedded:index\.html\n$/);
  assert.equal((await x.probe('cursor')).trim(), 'hidden', 'no pointer over the saver');
  await sleep(AFTER_GRACE_MS);
  await x.x('xdotool', 'mousemove', '411', '240');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null });
});

test('on a screen wider than the picture, the sides are the page colour from the first frame on', async (t) => {
  // 900 x 560: the picture at scale 2 is 768 wide, with 66 columns of the
  // page colour on either side, which only the host's window ever paints.
  const x = await xsession(t, { width: 900, height: 560 });
  x.env.VEROD_LUNARA_RUNNER = 'runner';
  const saver = x.saver();
  await showing(saver);
  let shot = null;
  assert.ok(await until(async () => colours((shot = await x.shot())) >= 8, 10000, 50), 'the show is drawn');
  const bg = Buffer.from(BACKGROUND, 'hex');
  let off = 0;
  for (let y = 0; y < 560; y++)
    for (const col of [0, 65, 834, 899])
      if (!shot.subarray((y * 900 + col) * 3, (y * 900 + col) * 3 + 3).equals(bg)) off++;
  assert.equal(off, 0, `${off} pixels of the sides are not the page colour`);
});

test('a page that throws while it loads is shown in the web view instead, with one line', async (t) => {
  const x = await runnerSession(t, { VEROD_LUNARA_RUNNER_TEST_SCRIPT: 'throw new Error("planted at load")' });
  const saver = x.saver();
  await until(() => /page served at/.test(saver.output) || saver.ended, 20000);
  const lines = saver.output.split('\n').filter((l) => /show runner/.test(l));
  assert.equal(lines.length, 1, saver.output);
  assert.match(lines[0], /could not start the page \(.*planted at load.*\); the web view shows it instead/);
  // Only the web view's own line names the address it shows.
  await until(() => /showing http:/.test(saver.output) || saver.ended, 20000);
  assert.match(saver.output, /showing http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/index\.html/);
  // Still one window over the monitor: the runner's went before the view's.
  const wins = (await x.probe('windows')).split('\n').filter((l) => l.endsWith(' Verod Lunara'));
  assert.equal(wins.length, 1, wins.join('\n'));
  // And the web view draws the page: WebKit started in a process where the
  // runner's engine ran first drew nothing but its background.
  assert.ok(await moving(x, 20000), `the web view shows the show\n${saver.output}`);
  await sleep(AFTER_GRACE_MS);
  await x.x('xdotool', 'mousemove', '100', '100');
  await x.x('xdotool', 'mousemove', '300', '300');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, saver.output);
});

test('a page that throws in every frame logs the first error once and keeps drawing', async (t) => {
  // The lift's floor indicator and everything else still move; only the
  // update throws, every frame, as a broken scene would.
  const x = await runnerSession(t, {
    VEROD_LUNARA_RUNNER_TEST_SCRIPT:
      'var n = 0; var u = LU.update; LU.update = function (dt) { u(dt); if (++n > 30) throw new Error("each frame"); };',
  });
  const saver = x.saver();
  await showing(saver);
  await sleep(3000);
  assert.equal(saver.ended, null, saver.output);
  const errors = saver.output.split('\n').filter((l) => /each frame/.test(l));
  assert.equal(errors.length, 1, saver.output);
  assert.ok(colours(await x.shot()) >= 8, 'the picture stays');
});

test('a page that hangs is started afresh by the watchdog, covering the same monitor', async (t) => {
  const x = await runnerSession(t, {
    VEROD_LUNARA_RUNNER_TEST_SCRIPT: 'setTimeout(function () { for (;;); }, 1500);',
  });
  const saver = x.saver();
  await showing(saver);
  const restarted = await until(() => /starting the show afresh/.test(saver.output), 12000);
  assert.ok(restarted, saver.output);
  // The same process id, a new program: it shows again, on the monitor it had.
  await until(() => saver.output.split('showing embedded').length > 2, 10000);
  assert.equal(saver.output.split('showing embedded').length, 3, saver.output);
  const wins = (await x.probe('windows')).split('\n').filter((l) => l.endsWith(' Verod Lunara'));
  assert.equal(wins.length, 1, wins.join('\n'));
  assert.match(wins[0], / 0 0 768 480 1 /);
  // Input still ends it.
  await sleep(AFTER_GRACE_MS);
  await x.x('xdotool', 'mousemove', '100', '100');
  await x.x('xdotool', 'mousemove', '300', '300');
  assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null });
});

// Stops the show after 600 frames (of the page's own partial puts) and logs
// the canvas's place and its last picture, a pixel as six hex digits.
const FREEZE_AND_LOG = `(function () {
  var c = document.getElementById('c');
  var ctx = c.getContext('2d');
  var put = ctx.putImageData;
  var last = null;
  ctx.putImageData = function (img) {
    last = img;
    return put.apply(ctx, arguments);
  };
  var raf = requestAnimationFrame;
  var n = 0;
  requestAnimationFrame = function (fn) {
    if (++n < 600) return raf(fn);
    setTimeout(function () {
      var d = last.data;
      var hex = [];
      for (var i = 0; i < d.length; i += 4) hex.push((0x1000000 + (d[i] << 16) + (d[i + 1] << 8) + d[i + 2]).toString(16).slice(1));
      console.log('VLPICTURE ' + last.width + ' ' + c.style.left + ' ' + c.style.top + ' ' + c.style.width + ' ' + hex.join(''));
    }, 300);
    return 0;
  };
})();`;

test('the window shows exactly the page’s last picture after a show of partial puts, with shared memory and without', async (t) => {
  for (const [what, serverArgs] of [
    ['shared memory', []],
    ['through the socket', ['-extension', 'MIT-SHM']],
  ]) {
    await t.test(what, async (t) => {
      // Not a whole multiple of the picture: the background shows around it.
      const x = await xsession(t, { width: 800, height: 520, serverArgs });
      Object.assign(x.env, { VEROD_LUNARA_RUNNER: 'runner', VEROD_LUNARA_RUNNER_TEST_SCRIPT: FREEZE_AND_LOG });
      await x.x('xdotool', 'mousemove', '400', '260');
      const saver = x.saver();
      const line = await until(() => /VLPICTURE (\d+) (-?\d+)px (-?\d+)px (\d+)px ([0-9a-f]+)/.exec(saver.output), 30000, 200);
      assert.ok(line, saver.output.slice(0, 2000));
      const [w, left, top, cssWidth] = line.slice(1, 5).map(Number);
      const picture = line[5];
      const scale = cssWidth / w;
      const h = picture.length / 6 / w;
      assert.equal(scale, 2);
      let wrong = 0;
      let firstWrong = '';
      // The last puts reach the screen a moment after the line, later on a
      // loaded machine: compared until they match, or for long enough.
      await until(async () => {
        const shot = await x.shot();
        wrong = 0;
        for (let y = 0; y < x.height; y++) {
          for (let xx = 0; xx < x.width; xx++) {
            const px = Math.floor((xx - left) / scale);
            const py = Math.floor((y - top) / scale);
            const inside = px >= 0 && py >= 0 && px < w && py < h;
            const want = inside ? parseInt(picture.substr((py * w + px) * 6, 6), 16) : null;
            const o = (y * x.width + xx) * 3;
            const got = (shot[o] << 16) | (shot[o + 1] << 8) | shot[o + 2];
            if (want === null ? got !== BACKGROUND_RGB : got !== want) {
              if (!wrong++) firstWrong = `(${xx}, ${y}): ${got.toString(16)} for ${want === null ? 'background' : want.toString(16)}`;
            }
          }
        }
        return wrong === 0;
      }, 10000, 200);
      assert.equal(wrong, 0, `${wrong} pixels differ, first ${firstWrong}`);
    });
  }
});

test('animation frames come at the display’s cadence with the time they were due, however often timers wake the loop', async (t) => {
  // A 4 ms interval wakes the loop between frames; the frames' times are
  // recorded for two seconds.
  const x = await runnerSession(t, {
    VEROD_LUNARA_RUNNER_TEST_SCRIPT: `(function () {
      var times = [];
      var raf = requestAnimationFrame;
      requestAnimationFrame = function (fn) {
        return raf(function (t) { times.push(t); fn(t); });
      };
      setInterval(function () {}, 4);
      setTimeout(function () {
        var d = [];
        for (var i = 1; i < times.length; i++) d.push((times[i] - times[i - 1]).toFixed(3));
        console.log('VLFRAMES ' + d.join(' '));
      }, 2000);
    })();`,
  });
  const saver = x.saver();
  const line = await until(() => /VLFRAMES ([\d. ]+)/.exec(saver.output), 20000, 200);
  assert.ok(line, saver.output);
  const gaps = line[1].trim().split(' ').map(Number);
  // Xvfb reports no refresh rate: 60 a second.
  assert.ok(gaps.length >= 100 && gaps.length <= 125, `${gaps.length + 1} frames in 2 s`);
  const onCadence = gaps.filter((g) => Math.abs(g - 1000 / 60) < 0.01).length;
  assert.ok(onCadence >= 0.9 * gaps.length, `frame times a frame apart: ${onCadence} of ${gaps.length}: ${gaps.join(' ')}`);
});

test('the engine collects its whole heap every couple of megabytes, as the runner tunes it', async (t) => {
  // The engine's own log of its collections; a page that allocates 20 MB.
  const x = await runnerSession(t, {
    JSC_logGC: '1',
    VEROD_LUNARA_RUNNER_TEST_SCRIPT:
      'setTimeout(function () { var keep = null; for (var i = 0; i < 20000; i++) keep = new Array(128).fill(i); console.log("allocated " + keep.length); }, 500);',
  });
  const saver = x.saver();
  assert.ok(await until(() => /page log: allocated 128/.test(saver.output), 20000), saver.output.slice(-2000));
  const starts = saver.output.match(/START M \d+kb => \w+/g) || [];
  assert.ok(starts.length >= 5, `collections: ${starts.length}`);
  assert.deepEqual(
    starts.filter((s) => !s.endsWith('FullCollection')),
    [],
    'every collection is whole',
  );
});

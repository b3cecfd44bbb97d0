'use strict';
// The native saver on a Wayland compositor with layer-shell: headless sway
// (pixman renderer) with two outputs and a bar, a virtual keyboard and
// pointer kept on the seat, and an ordinary window under the show that
// records whatever reaches it. The show runner paints the page there by
// default; the web view shows it where the runner cannot.
const test = require('node:test');
const assert = require('node:assert/strict');
const { swaySession, screen, share, leftovers, missing } = require('./swaysession.js');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { until, sleep, exitWithin, toolkitMapped, track, BIN } = require('./xsession.js');
const { loadPage } = require('../../../test/harness.js');

const skip = missing() || false;
if (skip) console.log(`sway tests: skipped, ${skip}`);

const BACKGROUND = [0x14, 0x12, 0x1f];
const isBackground = (r, g, b) => r === BACKGROUND[0] && g === BACKGROUND[1] && b === BACKGROUND[2];
const EVENTS = /^(key|button|scroll|motion)/m;
const PAGE_COLOURS = new Set(loadPage({ upTo: 'js/pal.js' }).LU.PAL.map((hex) => parseInt(hex.slice(1), 16)));
const pixel = (shot, x, y) => {
  const o = (y * shot.width + x) * 3;
  return (shot.rgb[o] << 16) | (shot.rgb[o + 1] << 8) | shot.rgb[o + 2];
};

// The input client, answered line by line.
function inputClient(s) {
  const p = s.start(s.wlinput);
  p.send = async (line) => {
    const before = (p.output.match(/^ok$/gm) || []).length;
    p.stdin.write(line + '\n');
    const done = await until(() => (p.output.match(/^ok$/gm) || []).length > before || p.ended, 5000, 20);
    assert.ok(done && !p.ended, `input client: ${line}\n${p.output}`);
  };
  p.ready = until(() => /^ready$/m.test(p.output) || p.ended, 5000, 20);
  return p;
}

// The saver as swayidle starts a command: through the shell. Resolves once
// every output's process says what it shows.
async function startSaver(s, outputs, env = {}) {
  const saver = s.start('sh', ['-c', `exec "${s.bin}" /s`], env);
  const shown = await until(
    () => (saver.output.match(/showing \S+/g) || []).length >= outputs || saver.ended,
    30000,
  );
  assert.ok(
    shown && !saver.ended,
    `the saver did not start: ${JSON.stringify(saver.ended)}\n${saver.output}`,
  );
  return saver;
}

async function gone(s, ms = 3000) {
  let left = [];
  await until(() => (left = leftovers(s)).length === 0, ms);
  return left;
}

async function session(t, outputs) {
  const s = await swaySession(t, { outputs });
  const window = s.start(s.wlwindow, [], { GDK_BACKEND: 'wayland' });
  assert.ok(await until(() => /^mapped$/m.test(window.output), 10000), window.output);
  const input = inputClient(s);
  assert.ok(await input.ready, input.output);
  // The window beneath has the keyboard and records it: what the saver must
  // keep from it is seen there when the saver does not run.
  await input.send('key 30');
  assert.ok(await until(() => /^key-press$/m.test(window.output), 3000), window.output);
  return { s, window, input };
}

test(
  'over two outputs and the bar, every kind of input ends every output’s saver and none reaches the window beneath',
  { skip, timeout: 240000 },
  async (t) => {
    const outputs = [
      [800, 600],
      [640, 480],
    ];
    const { s, window, input } = await session(t, outputs);
    const cases = [
      ['a key of a keyboard on the seat', () => input.send('key 30')],
      ['a key typed by wtype, a keyboard plugged in for it', () => s.run('wtype', ['x'])],
      ['a click without movement', () => input.send('click')],
      ['the wheel', () => input.send('wheel')],
      ['an 11 px move', () => input.send('move 11 0')],
    ];
    for (const [i, [what, act]] of cases.entries()) {
      const saver = await startSaver(s, outputs.length);
      if (i === 0) {
        // The whole of each output shows the page, the bar's strip at the
        // top included; the hotel is drawn on both.
        let last = '';
        const covered = await until(
          async () => {
            const shot = await screen(s);
            last = s.outputs
              .map((o) => {
                const bar = share(shot, { x: o.x, y: 0, w: o.w, h: 24 }, isBackground);
                const drawn = share(shot, o, (r, g, b) => !isBackground(r, g, b));
                return { bar, drawn };
              })
              .map((o) => JSON.stringify(o))
              .join(' ');
            return s.outputs.every((o, k) => {
              const { bar, drawn } = JSON.parse(last.split(' ')[k]);
              return bar === 1 && drawn > 0.15;
            });
          },
          30000,
          500,
        );
        assert.ok(covered, `outputs: ${last}\n${saver.output}`);
      }
      await sleep(1300); // the grace second
      const recorded = window.output.length;
      const at = Date.now();
      await act();
      assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, `${what}\n${saver.output}`);
      const ms = Date.now() - at;
      assert.deepEqual(await gone(s), [], `${what}: every output's saver and its helpers end`);
      assert.doesNotMatch(window.output.slice(recorded), EVENTS, `${what} reached the window beneath`);
      t.diagnostic(`${what}: ended in ${ms} ms`);
    }
  },
);

test(
  'the pointer: 9 px and movement in the grace second keep the show, 11 px end it; a key in it is the page’s',
  { skip, timeout: 120000 },
  async (t) => {
    const { s, input } = await session(t, [[800, 600]]);
    const saver = await startSaver(s, 1, {
      VEROD_LUNARA_RUNNER_TEST_SCRIPT:
        'window.addEventListener("keydown", function (e) { console.log("key " + e.key); });' +
        ' requestAnimationFrame(function () { requestAnimationFrame(function () { console.log("drawn"); }); });',
    });
    // The surface has the keyboard once its first picture is on it; a key
    // sent before that goes to the window beneath.
    assert.ok(await until(() => /page log: drawn$/m.test(saver.output), 5000), saver.output);
    // A key in the grace second is the page's (the period keys), not the end.
    await input.send('key 30');
    assert.ok(await until(() => /page log: key a$/m.test(saver.output), 1000), saver.output);
    await input.send('move 50 30'); // in the grace second
    await sleep(1300);
    await input.send('move 9 0');
    await input.send('move 0 -9');
    assert.equal(await exitWithin(saver, 1500), null, `9 px on each axis ended it\n${saver.output}`);
    await input.send('move 2 0');
    assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, saver.output);
  },
);

// A page whose script never returns once it has drawn a second and a half.
const HANG =
  'var n = 0; requestAnimationFrame(function f() {' +
  ' if (++n === 90) { console.log("looping"); for (;;) {} } requestAnimationFrame(f); });';

test(
  'a page caught in a loop holds no input: a key, a click or a move ends the saver while its script runs on',
  { skip, timeout: 120000 },
  async (t) => {
    const { s, input, window } = await session(t, [[800, 600]]);
    const cases = [
      ['a key', () => input.send('key 30')],
      ['a click', () => input.send('click')],
      ['an 11 px move', () => input.send('move 11 0')],
    ];
    for (const [what, act] of cases) {
      const saver = await startSaver(s, 1, { VEROD_LUNARA_RUNNER_TEST_SCRIPT: HANG });
      assert.ok(await until(() => /page log: looping$/m.test(saver.output), 10000), saver.output);
      // Well inside the watchdog's five seconds, which would start the show
      // afresh and so end the hang another way.
      await sleep(700);
      const recorded = window.output.length;
      const at = Date.now();
      await act();
      assert.deepEqual(await exitWithin(saver, 1500), { code: 0, signal: null }, `${what}\n${saver.output}`);
      assert.doesNotMatch(saver.output, /has not returned/, what);
      assert.deepEqual(await gone(s), [], what);
      assert.doesNotMatch(window.output.slice(recorded), EVENTS, `${what} reached the window beneath`);
      t.diagnostic(`${what}: ended in ${Date.now() - at} ms`);
    }
  },
);

// Frames a second as the page counts them, and each change of the
// document's visibility, with the time it came.
const COUNT_FRAMES =
  'var n = 0, last = Date.now(); requestAnimationFrame(function f() { n++; var now = Date.now();' +
  ' if (now - last >= 1000) { console.log("fps " + n); n = 0; last = now; } requestAnimationFrame(f); });' +
  ' document.addEventListener("visibilitychange", function () { console.log("hidden " + document.hidden); });';
const rates = (output) => [...output.matchAll(/page log: fps (\d+)$/gm)].map((m) => Number(m[1]));

// Headless sway answers frame callbacks even with its output's power off,
// so the compositor is stopped instead: it then answers nothing, as one
// whose output is off does not.
test(
  'the show keeps its rate while the compositor answers its frames, pauses when it stops, and goes on with the answer',
  { skip, timeout: 60000 },
  async (t) => {
    const s = await swaySession(t, { outputs: [[640, 480]], bar: false });
    const saver = await startSaver(s, 1, { VEROD_LUNARA_RUNNER_TEST_SCRIPT: COUNT_FRAMES });
    // Shown: a frame every refresh for seconds, never judged hidden.
    assert.ok(await until(() => rates(saver.output).length >= 6 || saver.ended, 15000), saver.output);
    const shown = rates(saver.output).slice(1);
    t.diagnostic(`frames a second while shown: ${shown.join(' ')}`);
    assert.doesNotMatch(saver.output, /page log: hidden/);
    assert.ok(Math.min(...shown) >= 30, saver.output);

    process.kill(s.sway.pid, 'SIGSTOP');
    let stopped = true;
    t.after(() => {
      try {
        if (stopped) process.kill(s.sway.pid, 'SIGCONT');
      } catch {}
    });
    assert.ok(
      await until(() => /page log: hidden true$/m.test(saver.output) || saver.ended, 5000),
      saver.output,
    );
    // Paused: no animation frames while nothing answers.
    const framesWhenHidden = rates(saver.output).length;
    await sleep(1500);
    assert.equal(rates(saver.output).length, framesWhenHidden, saver.output);

    process.kill(s.sway.pid, 'SIGCONT');
    stopped = false;
    assert.ok(
      await until(() => /page log: hidden false$/m.test(saver.output) || saver.ended, 3000),
      saver.output,
    );
    assert.ok(
      await until(() => rates(saver.output).length >= framesWhenHidden + 2 || saver.ended, 5000),
      saver.output,
    );
    assert.ok(rates(saver.output).at(-1) >= 30, saver.output);
    assert.equal(saver.ended, null);
  },
);

test(
  'the show runner on the compositor maps no GTK and no WebKitGTK',
  { skip, timeout: 60000 },
  async (t) => {
    const s = await swaySession(t, { outputs: [[640, 480]], bar: false });
    const saver = await startSaver(s, 1, {
      VEROD_LUNARA_RUNNER_TEST_SCRIPT: 'requestAnimationFrame(function () { console.log("drawn"); });',
    });
    assert.ok(await until(() => /page log: drawn$/m.test(saver.output), 10000), saver.output);
    assert.match(saver.output, /the show runner, no browser/);
    assert.deepEqual(toolkitMapped(saver.pid), []);
  },
);

// Where the page placed its canvas (the runner's stand-in logs its style),
// in the output's pixels.
const PLACED = /page log: placed (-?\d+)px (-?\d+)px (\d+)px/;
const LOG_PLACEMENT =
  'setTimeout(function () { var s = document.getElementById("c").style;' +
  ' console.log("placed " + s.left + " " + s.top + " " + s.width); }, 1500);';

test(
  'the show runner paints the page on the layer surface: its colours at its placement, whole pixels, moving',
  { skip, timeout: 120000 },
  async (t) => {
    const output = { x: 0, y: 0, w: 800, h: 600 };
    const s = await swaySession(t, { outputs: [[output.w, output.h]], bar: false });
    const saver = await startSaver(s, 1, { VEROD_LUNARA_RUNNER_TEST_SCRIPT: LOG_PLACEMENT });
    assert.match(saver.output, /showing embedded:index\.html \(the show runner, no browser\)/);
    assert.doesNotMatch(saver.output, /page served at|web view/);
    const placed = await until(() => PLACED.exec(saver.output), 10000);
    assert.ok(placed, saver.output);
    const [left, top, width] = placed.slice(1).map(Number);
    const scale = width / 384;
    assert.ok(Number.isInteger(scale) && scale >= 1, `a whole-number scale: ${placed[0]}`);
    const picture = {
      x: Math.max(left, 0),
      y: Math.max(top, 0),
      w: Math.min(left + width, output.w) - Math.max(left, 0),
      h: Math.min(top + 240 * scale, output.h) - Math.max(top, 0),
    };
    // Every block of scale x scale pixels from the page's placement is one
    // colour of the palette; many colours, and the page's colour around.
    const look = (shot) => {
      const seen = new Set();
      let foreign = 0;
      let split = 0;
      for (let y = picture.y; y < picture.y + picture.h; y++)
        for (let x = picture.x; x < picture.x + picture.w; x++) {
          const c = pixel(shot, x, y);
          seen.add(c);
          if (!PAGE_COLOURS.has(c)) foreign++;
          const bx = x - ((((x - left) % scale) + scale) % scale);
          const by = y - ((((y - top) % scale) + scale) % scale);
          if (bx >= picture.x && by >= picture.y && c !== pixel(shot, bx, by)) split++;
        }
      const around = [
        { x: 0, y: 0, w: output.w, h: picture.y },
        { x: 0, y: picture.y + picture.h, w: output.w, h: output.h - picture.y - picture.h },
        { x: 0, y: 0, w: picture.x, h: output.h },
        { x: picture.x + picture.w, y: 0, w: output.w - picture.x - picture.w, h: output.h },
      ].filter((r) => r.w > 0 && r.h > 0);
      const background = around.every((r) => share(shot, r, isBackground) === 1);
      return { colours: seen.size, foreign, split, background };
    };
    let first = null;
    let last = null;
    const moved = await until(
      async () => {
        const shot = await screen(s);
        last = look(shot);
        if (last.colours < 8) return false;
        if (!first) first = shot.rgb;
        return !shot.rgb.equals(first);
      },
      15000,
      300,
    );
    assert.ok(moved, `the picture is drawn and moves: ${JSON.stringify(last)}\n${saver.output}`);
    assert.deepEqual(
      { ...last, colours: last.colours >= 8 },
      { colours: true, foreign: 0, split: 0, background: true },
      `at ${JSON.stringify(picture)}, scale ${scale}`,
    );
  },
);

test(
  'every frame on the layer surface is whole: a column the page moves each frame leaves no copy behind',
  { skip, timeout: 120000 },
  async (t) => {
    const s = await swaySession(t, { outputs: [[800, 600]], bar: false });
    // Teal (a ramp of one colour, the same in every period) on the page's
    // darkest colour, 37 columns further each frame: past the tiles the
    // frame before changed, so a buffer that missed a frame shows a copy.
    const draw =
      'var col = 0; LU.draw = function () { LU.rect(0, 0, 384, 240, 0); LU.rect(col, 0, 1, 240, 31);' +
      ' col = (col + 37) % 384; LU.present(0); };';
    const saver = await startSaver(s, 1, { VEROD_LUNARA_RUNNER_TEST_SCRIPT: draw + LOG_PLACEMENT });
    const placed = await until(() => PLACED.exec(saver.output), 10000);
    assert.ok(placed, saver.output);
    const [, top, width] = placed.slice(1).map(Number);
    const scale = width / 384;
    const teal = parseInt(loadPage({ upTo: 'js/pal.js' }).LU.PAL[31].slice(1), 16);
    const seen = [];
    for (let i = 0; i < 12; i++) {
      const shot = await screen(s);
      const row = Math.max(top, 0) + 100 * scale;
      const xs = [];
      for (let x = 0; x < shot.width; x++) if (pixel(shot, x, row) === teal) xs.push(x);
      seen.push(xs.length ? `${xs[0]}+${xs.length}` : 'none');
      assert.ok(
        xs.length === scale && xs[scale - 1] - xs[0] === scale - 1,
        `one column ${scale} px wide in each picture: ${seen.join(' ')}\n${saver.output}`,
      );
      await sleep(150);
    }
    assert.ok(new Set(seen).size > 6, `the column moves: ${seen.join(' ')}`);
  },
);

test(
  'the web view shows the page on the surface when asked for, or when the runner cannot start it; input ends either',
  { skip, timeout: 120000 },
  async (t) => {
    const { s, input, window } = await session(t, [[800, 600]]);
    const cases = [
      ['forced', { VEROD_LUNARA_RUNNER: 'webview' }, /^verod-lunara: showing http:\/\/127\.0\.0\.1:/m],
      [
        'a page that throws at load',
        { VEROD_LUNARA_RUNNER_TEST_SCRIPT: 'throw new Error("planted at load")' },
        /^verod-lunara: the show runner could not start the page \(.*planted at load.*\); the web view shows it instead$/m,
      ],
    ];
    for (const [what, env, line] of cases) {
      const saver = s.start('sh', ['-c', `exec "${s.bin}" /s`], env);
      const shown = await until(() => /showing http:\S+/.test(saver.output) || saver.ended, 30000);
      assert.ok(shown && !saver.ended, `${what}: ${saver.output}`);
      assert.match(saver.output, line, what);
      assert.equal(
        (saver.output.match(/show runner/g) || []).length,
        what === 'forced' ? 0 : 1,
        saver.output,
      );
      // The page is drawn over the whole output, the bar's strip included.
      const covered = await until(
        async () => {
          const shot = await screen(s);
          const drawn = share(shot, s.outputs[0], (r, g, b) => !isBackground(r, g, b));
          return share(shot, { x: 0, y: 0, w: 800, h: 24 }, isBackground) === 1 && drawn > 0.15;
        },
        30000,
        500,
      );
      assert.ok(covered, `${what}: the web view shows the page\n${saver.output}`);
      await sleep(1300);
      const recorded = window.output.length;
      await input.send('key 30');
      assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, `${what}\n${saver.output}`);
      assert.deepEqual(await gone(s), [], what);
      assert.doesNotMatch(
        window.output.slice(recorded),
        EVENTS,
        `${what}: the key reached the window beneath`,
      );
    }
  },
);

test(
  'an end signal to the first process ends every output’s saver; none is left',
  { skip, timeout: 180000 },
  async (t) => {
    const outputs = [
      [640, 480],
      [640, 480],
    ];
    const s = await swaySession(t, { outputs });
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP', 'SIGKILL']) {
      const saver = await startSaver(s, outputs.length);
      assert.equal(
        leftovers(s).filter((l) => / \/s 640 0 640 480 $/.test(l)).length,
        1,
        leftovers(s).join('\n'),
      );
      process.kill(saver.pid, signal);
      // Killed outright, the first cannot end its own helpers: they go when
      // they find it gone, which takes seconds on a busy machine.
      assert.deepEqual(await gone(s, signal === 'SIGKILL' ? 8000 : 3000), [], signal);
    }
  },
);

test(
  'one saver a session: a second /s ends at once with status 0 and one line, the first runs on; swayidle starts it once',
  { skip, timeout: 120000 },
  async (t) => {
    const { s, input, window } = await session(t, [[800, 600]]);
    const first = await startSaver(s, 1);
    const second = s.start(s.bin, ['/s']);
    assert.deepEqual(await exitWithin(second, 3000), { code: 0, signal: null }, second.output);
    assert.match(second.output, /^verod-lunara: a saver already runs in this session \(.*\); ending$/m);
    assert.equal(second.output.trim().split('\n').length, 1, second.output);
    assert.equal(first.ended, null);
    await sleep(1300);
    await input.send('key 30');
    assert.deepEqual(await exitWithin(first, 3000), { code: 0, signal: null });
    assert.deepEqual(await gone(s), []);

    // As the README has it, with a short timeout. A 1 px move is activity
    // to swayidle, which starts its command again one idle timeout later,
    // while the show (to which 1 px is nothing) still runs.
    const idle = s.start('swayidle', ['timeout', '2', `${s.bin} /s`]);
    const running = await until(() => (idle.output.match(/showing \S+/g) || []).length >= 1, 20000);
    assert.ok(running, idle.output);
    await sleep(1300);
    const recorded = window.output.length;
    await input.send('move 1 0');
    assert.ok(await until(() => /a saver already runs/.test(idle.output), 10000), idle.output);
    assert.equal((idle.output.match(/showing \S+/g) || []).length, 1, idle.output);
    assert.equal(leftovers(s).filter((l) => / \/s $/.test(l)).length, 1, leftovers(s).join('\n'));
    await input.send('key 30');
    assert.deepEqual(await gone(s), []);
    assert.doesNotMatch(window.output.slice(recorded), /^(key|button)/m);
  },
);

test(
  '`make run` on a session without XWayland runs the saver on the compositor, and serves the page where it cannot',
  { skip, timeout: 120000 },
  async (t) => {
    const { s, input } = await session(t, [[800, 600]]);
    const repo = path.resolve(__dirname, '../../..');
    const build = path.dirname(path.dirname(BIN));
    const run = (env) => {
      // As whoever runs the tests, who owns the build: the session's user
      // may not write to it. Its temporary file in the session's folder.
      const p = track(
        spawn('bash', ['scripts/run', build], {
          cwd: repo,
          env: { ...s.env, TMPDIR: s.runtime, ...env },
          detached: true,
          stdio: ['ignore', 'pipe', 'pipe'],
        }),
      );
      t.after(() => {
        try {
          process.kill(-p.pid, 'SIGKILL');
        } catch {}
      });
      return p;
    };
    const native = run({});
    assert.ok(
      await until(() => /showing embedded:index\.html/.test(native.output) || native.ended, 60000),
      native.output,
    );
    assert.match(native.output, /^Verod Lunara on the Wayland compositor wayland-\d+/m);
    await sleep(1500);
    await input.send('key 30');
    assert.deepEqual(await exitWithin(native, 3000), { code: 0, signal: null }, native.output);

    const served = run({ VEROD_LUNARA_WAYLAND: '0' });
    assert.ok(
      await until(
        () => /is served at http:\/\/127\.0\.0\.1:\d+\//.test(served.output) || served.ended,
        60000,
      ),
      served.output,
    );
    assert.match(served.output, /serving the page instead/);
    assert.equal(served.ended, null, served.output);
  },
);

test(
  'turned off, the native path gives way to XWayland, and with none the saver says so and ends with 0',
  { skip, timeout: 60000 },
  async (t) => {
    const s = await swaySession(t, { outputs: [[640, 480]], bar: false });
    const saver = s.start(s.bin, ['/s'], { VEROD_LUNARA_WAYLAND: '0' });
    assert.deepEqual(await exitWithin(saver, 10000), { code: 0, signal: null }, saver.output);
    assert.match(
      saver.output,
      /no input watch \(no X display \(DISPLAY is not set\): this Wayland session has no XWayland/,
    );
  },
);

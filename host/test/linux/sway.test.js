'use strict';
// The native saver on a Wayland compositor with layer-shell: headless sway
// (pixman renderer) with two outputs and a bar, a virtual keyboard and
// pointer kept on the seat, and an ordinary window under the show that
// records whatever reaches it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { swaySession, screen, share, leftovers, missing } = require('./swaysession.js');
const { until, sleep, exitWithin } = require('./xsession.js');

const skip = missing() || false;
if (skip) console.log(`sway tests: skipped, ${skip}`);

const BACKGROUND = [0x14, 0x12, 0x1f];
const isBackground = (r, g, b) => r === BACKGROUND[0] && g === BACKGROUND[1] && b === BACKGROUND[2];
const EVENTS = /^(key|button|scroll|motion)/m;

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
  'the pointer: 9 px and movement in the grace second keep the show, 11 px end it',
  { skip, timeout: 120000 },
  async (t) => {
    const { s, input } = await session(t, [[800, 600]]);
    // Asked for the show runner, which paints through X11, the web view
    // shows the page on the surface instead.
    const saver = await startSaver(s, 1, { VEROD_LUNARA_RUNNER: 'runner' });
    assert.match(saver.output, /no show runner \(it paints through X11, not on Wayland\)/);
    await input.send('move 50 30'); // in the grace second
    await sleep(1300);
    await input.send('move 9 0');
    await input.send('move 0 -9');
    assert.equal(await exitWithin(saver, 1500), null, `9 px on each axis ended it\n${saver.output}`);
    await input.send('move 2 0');
    assert.deepEqual(await exitWithin(saver, 3000), { code: 0, signal: null }, saver.output);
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

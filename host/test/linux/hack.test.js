'use strict';
// Hack mode under Xvfb: the executable run as XScreenSaver runs its display
// modes, drawing into a window another program owns (vl_xparent plays the
// daemon's window and the settings dialog's preview box).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const { xsession, exitWithin, until, sleep, BIN, BACKGROUND, shownByRunner } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');
const { nameMarks, matchMarks } = require('./poster.js');
const path = require('node:path');
const { loadPage } = require(path.join(__dirname, '..', '..', '..', 'test', 'harness.js'));

const run = promisify(execFile);

async function windowPixels(s, id) {
  const { stdout } = await run('import', ['-window', id, '-depth', '8', 'rgb:-'], {
    env: s.env,
    encoding: 'buffer',
    maxBuffer: 64 << 20,
  });
  return stdout;
}

// The share of 2 × 2 blocks (on the even grid) whose four pixels agree: 1 for
// a 384 × 240 picture shown at exactly twice its size.
function doubled(rgb, w, h) {
  let same = 0;
  let all = 0;
  const at = (x, y) => (y * w + x) * 3;
  for (let y = 0; y + 1 < h; y += 2)
    for (let x = 0; x + 1 < w; x += 2) {
      all++;
      const a = at(x, y);
      let ok = true;
      for (const b of [at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)])
        for (let k = 0; k < 3; k++) ok &&= rgb[a + k] === rgb[b + k];
      if (ok) same++;
    }
  return same / all;
}

// Every process below pid (children, their children, ...), from /proc.
function descendants(pid) {
  const parentOf = new Map();
  for (const d of fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parentOf.set(+d, +stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {}
  }
  const out = [];
  const walk = (p) => {
    for (const [child, parent] of parentOf) if (parent === p) (out.push(child), walk(child));
  };
  walk(pid);
  return out;
}
const alive = (pid) => {
  try {
    return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};

test('the show in the daemon window, at twice its size, following the window; SIGTERM leaves nothing', async (t) => {
  const s = await xsession(t, { width: 1024, height: 600 });
  s.writeSettings('Ole');
  const box = await parentWindow(t, s, 768, 480);
  // XScreenSaver names its window in the environment and passes -root.
  const env = s.env;
  s.env = { ...env, XSCREENSAVER_WINDOW: '0x' + Number(box.id).toString(16) };
  const hack = s.start(BIN, ['-root']);
  s.env = env;

  const marks = nameMarks('Ole', 'Xyzzy');
  let seen = { want: 0, not: 0 };
  let shot = null;
  await until(
    async () => {
      shot = await windowPixels(s, box.id);
      seen = matchMarks(shot, 768, 480, marks);
      return seen.want >= 0.9 || hack.ended;
    },
    30000,
    700,
  );
  assert.equal(hack.ended, null, `the hack ended: ${hack.output}`);
  assert.ok(seen.want >= 0.9 && seen.not < 0.5, `the poster shows the stored name: ${JSON.stringify(seen)}`);
  const share = doubled(shot, 768, 480);
  assert.ok(share > 0.99, `whole-number scale: ${share} of the 2 x 2 blocks are uniform`);
  // The show moves (the fire burns, people walk).
  await sleep(500);
  const later = await windowPixels(s, box.id);
  assert.ok(!later.equals(shot), 'the picture changes');

  assert.equal(await box.ask('resize 900 560'), 'ok');
  assert.ok(
    await until(async () => (await box.ask('children')) === '1 900x560', 3000),
    'the view follows the window',
  );
  // And so does the picture: at 900 x 560 the page shows it at scale 2,
  // centred, with 66 columns of background on either side; a picture left
  // at its old size would end at column 768, leaving columns 800-833 all
  // background. At night only the sky's band and the ground are other than
  // the background there (about a sixth of the rows), by day most of them.
  const bg = Buffer.from(BACKGROUND, 'hex');
  const isBg = (rgb, x, y) => rgb.subarray((y * 900 + x) * 3, (y * 900 + x) * 3 + 3).equals(bg);
  const layout = (rgb) => {
    let sides = 0;
    let right = 0;
    for (let y = 0; y < 560; y++) {
      for (const x of [0, 65, 834, 899]) if (isBg(rgb, x, y)) sides++;
      for (let x = 800; x < 834; x++) if (!isBg(rgb, x, y)) right++;
    }
    return { sides: sides / (560 * 4), right: right / (560 * 34) };
  };
  let seenLayout = null;
  await until(
    async () => {
      const rgb = await windowPixels(s, box.id);
      seenLayout = rgb.length === 900 * 560 * 3 ? layout(rgb) : null;
      return seenLayout && seenLayout.sides === 1 && seenLayout.right > 0.1;
    },
    5000,
    300,
  );
  assert.ok(
    seenLayout && seenLayout.sides === 1 && seenLayout.right > 0.1,
    `the whole picture, centred, after the resize: ${JSON.stringify(seenLayout)}`,
  );

  const web = descendants(hack.pid);
  if (shownByRunner(hack)) assert.deepEqual(web, [], 'the show runner needs no other process');
  else assert.ok(web.length >= 1, 'the web view runs in processes of its own');
  process.kill(hack.pid, 'SIGTERM');
  assert.deepEqual(await exitWithin(hack, 3000), { code: 0, signal: null }, 'SIGTERM ends it with 0');
  assert.ok(await until(() => !web.some(alive), 3000), `left behind: ${web.filter(alive)}`);
});

// The page's picture now (RGBA, 384 x 240), for comparing with a window.
function pagePicture() {
  const page = loadPage({ query: '?seed=7', date: Date.now() });
  for (let i = 1; i <= 3; i++) page.frame(i * 17);
  return page.canvas.puts[0].data;
}

// Mean difference per channel between a w x h window and the page picture
// placed by at(x, y) -> [page x, page y].
function diffFrom(rgb, w, h, pic, at) {
  let sum = 0;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const [px, py] = at(x, y);
      const o = (py * 384 + px) * 4;
      const q = (y * w + x) * 3;
      for (let k = 0; k < 3; k++) sum += Math.abs(rgb[q + k] - pic[o + k]);
    }
  return sum / (w * h * 3);
}

test('a preview box smaller than the picture shows all of it; -window-id ends with its window', async (t) => {
  const s = await xsession(t);
  const box = await parentWindow(t, s, 320, 200);
  const hack = s.start(BIN, ['-window-id', '0x' + Number(box.id).toString(16)]);
  assert.ok(await until(async () => (await box.ask('children')) === '1 320x200', 20000), hack.output);

  // The whole picture shrunk to the box, rather than a part of it at 1:1
  // (the hotel is the same in every frame; the people are few pixels).
  const pic = pagePicture();
  const fits = (rgb) =>
    diffFrom(rgb, 320, 200, pic, (x, y) => [Math.floor((x * 384) / 320), Math.floor((y * 240) / 200)]);
  let shot = null;
  await until(
    async () => {
      shot = await windowPixels(s, box.id);
      return fits(shot) < 12;
    },
    30000,
    700,
  );
  const whole = fits(shot);
  const centred = diffFrom(shot, 320, 200, pic, (x, y) => [x + 32, y + 20]);
  const corner = diffFrom(shot, 320, 200, pic, (x, y) => [x, y]);
  assert.ok(
    whole < 12 && whole < centred / 2 && whole < corner / 2,
    `whole ${whole}, centred part ${centred}, corner ${corner}`,
  );
  assert.equal(await box.ask('destroy'), 'ok');
  assert.deepEqual(
    await exitWithin(hack, 3000),
    { code: 0, signal: null },
    `ends when its window goes: ${hack.output}`,
  );

  for (const args of [['-window-id', box.id], ['--window-id=fenster'], ['-window-id']]) {
    const p = s.start(BIN, args);
    assert.deepEqual(await exitWithin(p, 3000), { code: 0, signal: null }, `${args.join(' ')}: ${p.output}`);
  }
});

// Waits for the hack to end (at most ms), watching meanwhile for a mapped
// top-level window of its own, which a hack must never have.
async function endsWithoutAWindow(s, hack, ms) {
  const end = Date.now() + ms;
  let own = null;
  while (!hack.ended && Date.now() < end) {
    const line = (await s.probe('windows')).split('\n').find((l) => l.endsWith(' Verod Lunara'));
    own ||= line;
    await sleep(30);
  }
  return { ended: hack.ended, own };
}

test('a daemon window that goes at any moment, or cannot show a picture, ends the hack with 0 and no window of its own', async (t) => {
  const s = await xsession(t);
  // From before the hack looks at its window to long after the show runs;
  // 0.30-0.36 s once fell between the look and the watch for its end.
  for (const ms of [0, 200, 300, 330, 360, 400, 700, 2500]) {
    const box = await parentWindow(t, s, 320, 200);
    const hack = s.start(BIN, ['-window-id', box.id]);
    await sleep(ms);
    assert.equal(await box.ask('destroy'), 'ok');
    const r = await endsWithoutAWindow(s, hack, 5000);
    assert.deepEqual(
      r,
      { ended: { code: 0, signal: null }, own: undefined },
      `destroyed after ${ms} ms: ${hack.output}`,
    );
    // GDK's warning that our window went with the daemon's is expected;
    // signal work on the freed web view once showed as these.
    assert.doesNotMatch(hack.output, /CRITICAL|invalid \(NULL\) class pointer/, `destroyed after ${ms} ms`);
  }
  const inputOnly = await parentWindow(t, s, 320, 200, 'inputonly');
  const hack = s.start(BIN, ['-window-id', inputOnly.id]);
  const r = await endsWithoutAWindow(s, hack, 5000);
  assert.deepEqual(
    r,
    { ended: { code: 0, signal: null }, own: undefined },
    `an InputOnly window: ${hack.output}`,
  );
});

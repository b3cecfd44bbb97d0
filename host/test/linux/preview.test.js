'use strict';
// Preview mode under Xvfb: the picture in a window that another program owns
// (vl_xparent plays the settings dialog's preview box), checked pixel by
// pixel against the PNG cropped and scaled by ImageMagick.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const fs = require('node:fs');
const { xsession, exitWithin, until, BIN, BACKGROUND } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');

const run = promisify(execFile);
const PNG = process.env.VL_PREVIEW_PNG;

// The client sizes and the part of the 768 × 480 picture each must show.
// prettier-ignore
const CROPS = [
  { w: 152, h: 112, src: { x: 58, y: 0, w: 651, h: 480 } },  // sides cropped
  { w: 200, h: 100, src: { x: 0, y: 0, w: 768, h: 384 } },  // the foundation cropped, the roof sign kept
  { w: 160, h: 100, src: { x: 0, y: 0, w: 768, h: 480 } },   // the whole picture
];

// Mean absolute difference per channel (0-255) of two RGB byte buffers.
function meanDiff(a, b) {
  assert.equal(a.length, b.length);
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

async function rgb(s, args) {
  const { stdout } = await run(args[0], args.slice(1), {
    env: s.env,
    encoding: 'buffer',
    maxBuffer: 64 << 20,
  });
  return stdout;
}
const windowPixels = (s, id) => rgb(s, ['import', '-window', id, '-depth', '8', 'rgb:-']);
// The PNG's part src scaled to w × h by averaging (ImageMagick's box filter).
const expected = (s, src, w, h) =>
  rgb(s, [
    'convert',
    PNG,
    '-crop',
    `${src.w}x${src.h}+${src.x}+${src.y}`,
    '+repage',
    '-filter',
    'box',
    '-resize',
    `${w}x${h}!`,
    '-depth',
    '8',
    'rgb:-',
  ]);

function magenta(px) {
  let n = 0;
  for (let i = 0; i < px.length; i += 3) if (px[i] === 255 && px[i + 1] === 0 && px[i + 2] === 255) n++;
  return n;
}

test('the picture fills the window with the right crop, follows its size, and ends with it', async (t) => {
  const s = await xsession(t);
  const first = CROPS[0];
  const parent = await parentWindow(t, s, first.w, first.h);
  const p = s.start(BIN, ['/p', parent.id]);

  for (const c of CROPS) {
    if (c !== first) assert.equal(await parent.ask(`resize ${c.w} ${c.h}`), 'ok');
    assert.equal(
      await until(async () => (await parent.ask('children')) === `1 ${c.w}x${c.h}`, 3000),
      true,
      `child at ${c.w}x${c.h}`,
    );
    const want = await expected(s, c.src, c.w, c.h);
    // Whole-picture squash: what a preview without the crop would show.
    const squashed = await expected(s, { x: 0, y: 0, w: 768, h: 480 }, c.w, c.h);
    let got = null;
    await until(async () => {
      got = await windowPixels(s, parent.id);
      return magenta(got) === 0 && meanDiff(got, want) < 4;
    }, 3000);
    const d = meanDiff(got, want);
    assert.equal(magenta(got), 0, `${c.w}x${c.h}: unpainted pixels`);
    assert.ok(d < 4, `${c.w}x${c.h}: differs from the cropped picture by ${d.toFixed(2)} per channel`);
    if (c.src.w !== 768 || c.src.h !== 480) {
      const wrong = meanDiff(got, squashed);
      assert.ok(
        wrong > 2 * d,
        `${c.w}x${c.h}: as close to the uncropped picture (${wrong.toFixed(2)}) as to the crop (${d.toFixed(2)})`,
      );
    }
  }
  assert.equal(p.ended, null, `the preview ended early: ${p.output}`);

  const gone = Date.now();
  assert.equal(await parent.ask('destroy'), 'ok');
  const end = await exitWithin(p, 1000);
  assert.deepEqual(
    end,
    { code: 0, signal: null },
    `still running ${Date.now() - gone} ms after its parent went away`,
  );
});

// The peak memory of a running process, in MB.
function peakMB(pid) {
  const m = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? +m[1] / 1024 : 0;
}

test('a parent larger than any screen: the picture at its largest size, centred, the rest plain', async (t) => {
  const s = await xsession(t);
  const bg = Buffer.from(BACKGROUND, 'hex');
  const isBg = (rgb, x, y) => rgb.subarray((y * s.width + x) * 3, (y * s.width + x) * 3 + 3).equals(bg);
  // 32767 x 16400 once cost 2 GB and ended in SIGSEGV. The picture is at
  // most 4096 wide, centred far off the screen: what shows of the window is
  // its plain part.
  const parent = await parentWindow(t, s, 32767, 16400);
  const p = s.start(BIN, ['/p', parent.id]);
  assert.ok(await until(async () => (await parent.ask('children')) === '1 32767x16400', 3000));
  let shot = null;
  const plain = await until(async () => {
    shot = await s.shot();
    for (let y = 0; y < s.height; y += 7)
      for (let x = 0; x < s.width; x += 7) if (!isBg(shot, x, y)) return false;
    return true;
  }, 5000);
  assert.ok(plain, `the visible corner is the page background: ${p.output}`);
  assert.equal(p.ended, null, `the preview ended: ${JSON.stringify(p.ended)} ${p.output}`);
  const peak = peakMB(p.pid);
  assert.ok(peak < 400, `peak memory ${peak.toFixed(0)} MB`);

  // 5000 x 400: the picture is 4096 x 327 from column 452, row 36.
  assert.equal(await parent.ask('resize 5000 400'), 'ok');
  const layout = (rgb) => {
    let left = 0;
    let picture = 0;
    let top = 0;
    for (let y = 0; y < 400; y++)
      for (let x = 0; x < s.width; x++) {
        if (x < 452 && isBg(rgb, x, y)) left++;
        if (y < 36 && isBg(rgb, x, y)) top++;
        if (x >= 456 && y >= 40 && y < 359 && !isBg(rgb, x, y)) picture++;
      }
    return { left: left / (452 * 400), top: top / (36 * s.width), picture: picture / (312 * 319) };
  };
  let seen = null;
  await until(async () => {
    seen = layout(await s.shot());
    return seen.left === 1 && seen.top === 1 && seen.picture > 0.5;
  }, 3000);
  assert.ok(seen.left === 1 && seen.top === 1 && seen.picture > 0.5, JSON.stringify(seen));
  assert.equal(magenta((await s.shot()).subarray(0, 400 * s.width * 3)), 0, 'every pixel painted');

  assert.equal(await parent.ask('destroy'), 'ok');
  assert.deepEqual(await exitWithin(p, 1000), { code: 0, signal: null });
});

test('no window, a stale one, the root window or an unreadable handle: status 0 at once', async (t) => {
  const s = await xsession(t);
  const stale = await parentWindow(t, s, 50, 50);
  assert.equal(await stale.ask('destroy'), 'ok');
  const root = /Window id: (0x[0-9a-f]+)/.exec(await s.x('xwininfo', '-root'))[1];
  const cases = [
    ['/p', '0'],
    ['/p', stale.id],
    // A child over the root would cover every window until signalled.
    ['/p', String(parseInt(root, 16))],
    ['/p', 'fenster'],
    ['/p:0x400001'],
    ['/p', '99999999999999999999999'],
  ];
  for (const args of cases) {
    const p = s.start(BIN, args);
    const end = await exitWithin(p, 1500);
    assert.deepEqual(end, { code: 0, signal: null }, `${args.join(' ')}: ${p.output}`);
  }
});

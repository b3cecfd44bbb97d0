'use strict';
// Preview mode under Xvfb: the picture in a window that another program owns
// (vl_xparent plays the settings dialog's preview box), checked pixel by
// pixel against the PNG cropped and scaled by ImageMagick.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const { xsession, exitWithin, until, BIN } = require('./xsession.js');
const { parentWindow } = require('./xparent.js');

const run = promisify(execFile);
const PNG = process.env.VL_PREVIEW_PNG;

// The client sizes and the part of the 768 × 480 picture each must show.
// prettier-ignore
const CROPS = [
  { w: 152, h: 112, src: { x: 58, y: 0, w: 651, h: 480 } },  // sides cropped
  { w: 200, h: 100, src: { x: 0, y: 48, w: 768, h: 384 } },  // top and bottom cropped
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

test('no window, a stale one or an unreadable handle: status 0 at once', async (t) => {
  const s = await xsession(t);
  const stale = await parentWindow(t, s, 50, 50);
  assert.equal(await stale.ask('destroy'), 'ok');
  const cases = [
    ['/p', '0'],
    ['/p', stale.id],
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

'use strict';
// The document in Debian's Chromium: canvas size, sharp scaling at a whole
// number, and presented pixels landing where they should on screen.
const test = require('node:test');
const assert = require('node:assert/strict');
const { open } = require('./lib.js');

let b;
test.before(async () => {
  b = await open();
});
test.after(async () => {
  await b.close();
});

test('the canvas is 384 × 240, pixelated, at the largest whole scale', async () => {
  const cases = [
    // [css width, css height, device pixel ratio, scale]
    [1920, 1080, 1, 5],
    [1536, 864, 1.25, 5],
    [1280, 1024, 1, 3],
    [800, 600, 2, 4],
    [500, 300, 1, 1],
  ];
  for (const [width, height, dpr, s] of cases) {
    const page = await b.context.newPage();
    await page.setViewportSize({ width, height });
    const cdp = await b.context.newCDPSession(page);
    await cdp.send('Emulation.setDeviceMetricsOverride', {
      width,
      height,
      deviceScaleFactor: dpr,
      mobile: false,
    });
    await page.goto(b.url + 'index.html');
    await page.evaluate(() => LU.resize());
    const got = await page.evaluate(() => {
      const c = document.getElementById('c');
      const r = c.getBoundingClientRect();
      return {
        w: c.width,
        h: c.height,
        cssW: r.width,
        cssH: r.height,
        rendering: getComputedStyle(c).imageRendering,
        scrollable:
          document.documentElement.scrollHeight > innerHeight + 1 &&
          getComputedStyle(document.body).overflow !== 'hidden',
      };
    });
    const label = `${width}×${height}@${dpr}`;
    assert.deepEqual([got.w, got.h], [384, 240], label);
    assert.ok(Math.abs(got.cssW - (384 * s) / dpr) < 0.01, `${label}: width ${got.cssW}`);
    assert.ok(Math.abs(got.cssH - (240 * s) / dpr) < 0.01, `${label}: height ${got.cssH}`);
    assert.equal(got.rendering, 'pixelated', label);
    assert.equal(got.scrollable, false, label);
    await page.close();
  }
});

test('presented pixels appear as sharp s × s squares in their palette colours', async () => {
  const page = await b.context.newPage();
  await page.setViewportSize({ width: 1152, height: 720 }); // scale 3, fits exactly
  await page.goto(b.url + 'index.html');
  await page.evaluate(() => {
    // Quiet the show so only these pixels are on the canvas.
    LU.update = LU.draw = () => {};
    LU.resize();
    LU.zoom = null;
    LU.idx.fill(0);
    LU.lay.fill(0);
    LU.rect(0, 0, 1, 1, 16, 2); // red at the top-left pixel, never darkened
    LU.rect(10, 20, 2, 1, 31, 0); // teal
    LU.rect(383, 239, 1, 1, 5, 0); // white, darkened at night on layer 0
    LU.rect(382, 239, 1, 1, 5, 2); // white on the light layer
    LU.present(2);
  });
  const png = await page.screenshot();
  const shot = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    return {
      size: [img.width, img.height],
      red: [at(0, 0), at(2, 2), at(3, 3)],
      teal: [at(30, 60), at(35, 62), at(36, 60)],
      corner: [at(1151, 719), at(1148, 719)],
    };
  }, png.toString('base64'));
  assert.deepEqual(shot.size, [1152, 720]);
  assert.deepEqual(shot.red, [
    [0xcf, 0x3a, 0x45],
    [0xcf, 0x3a, 0x45],
    [0x14, 0x12, 0x1f],
  ]);
  assert.deepEqual(shot.teal, [
    [0x5f, 0xe0, 0xd0],
    [0x5f, 0xe0, 0xd0],
    [0x14, 0x12, 0x1f],
  ]);
  assert.deepEqual(shot.corner, [
    [0x7c, 0x7a, 0x94],
    [0xf2, 0xef, 0xe6],
  ]);
  await page.close();
});

test('before any script runs the window is the page colour with the canvas centred; the show then places it so a 16:9 window keeps the hotel sign', async () => {
  const page = await b.context.newPage();
  await page.setViewportSize({ width: 1920, height: 1080 });
  await page.route('**/js/**', (route) => route.abort());
  await page.goto(b.url + 'index.html');
  const bare = await page.evaluate(() => {
    const r = document.getElementById('c').getBoundingClientRect();
    return {
      bg: getComputedStyle(document.body).backgroundColor,
      x: r.x + r.width / 2,
      y: r.y + r.height / 2,
    };
  });
  assert.equal(bare.bg, 'rgb(20, 18, 31)', 'palette colour 0, before the palette script');
  assert.deepEqual([bare.x, bare.y], [960, 540], 'the grid centres the canvas');
  await page.unroute('**/js/**');
  await page.goto(b.url + 'index.html?seed=7');
  await page.waitForTimeout(300);
  const r = await page.evaluate(() => {
    const c = document.getElementById('c').getBoundingClientRect();
    return [c.x, c.y, c.width, c.height];
  });
  assert.deepEqual(r, [0, 0, 1920, 1200], 'the roof sign at the top, the foundation below the window');
  await page.close();
});

'use strict';
// The running show in Debian's Chromium: it plays without a console error, the
// picture keeps changing, and it looks right at each period and in December.
// The screenshots (show-*.png) are for a person to look at; they go to
// build/pictures/show/, or to the folder named by VL_SHOTS (VL_SHOTS=docs
// refreshes the ones kept in the repository), so a test run leaves the tree
// and /tmp clean.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { open } = require('./lib.js');

const DOCS = process.env.VL_SHOTS
  ? path.resolve(__dirname, '..', '..', process.env.VL_SHOTS)
  : path.join(__dirname, '..', '..', 'build', 'pictures', 'show');
fs.mkdirSync(DOCS, { recursive: true });

let b;
test.before(async () => {
  b = await open();
});
test.after(async () => {
  await b.close();
});

// A page at scale 2 that records every console error and uncaught exception.
async function showPage(query, setup) {
  const page = await b.context.newPage();
  await page.setViewportSize({ width: 800, height: 500 });
  const errors = [];
  page.on('console', (m) => {
    // the browser's own request for a site icon is not the page's error
    if (m.type() === 'error' && !/favicon\.ico$/.test(m.location().url)) errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  if (setup) await setup(page);
  await page.goto(b.url + 'index.html' + query);
  await page.waitForFunction(() => window.LU && LU.debug && LU.time > 0);
  return { page, errors };
}

// A small fingerprint of the canvas as it is shown.
const canvasHash = (page) =>
  page.evaluate(() => {
    const c = document.getElementById('c');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0;
    for (let i = 0; i < d.length; i += 4)
      h = (Math.imul(h, 31) + d[i] + (d[i + 1] << 8) + (d[i + 2] << 16)) | 0;
    return h;
  });

const shoot = (page, name) => page.locator('#c').screenshot({ path: path.join(DOCS, name) });

test('the show plays at speed 8: no error, the picture changes, the show moves on', async () => {
  const { page, errors } = await showPage('?seed=4242&speed=8');
  const hashes = new Set();
  const t0 = await page.evaluate(() => LU.time);
  for (let i = 0; i < 10; i++) {
    hashes.add(await canvasHash(page));
    await page.waitForTimeout(400);
  }
  const state = await page.evaluate(() => ({
    time: LU.time,
    sketches: LU.debug.counts.sketches,
    trances: LU.debug.counts.hypnoCount,
    guests: LU.debug.guests.length,
    lastError: String(LU.lastError || ''),
  }));
  assert.deepEqual(errors, []);
  assert.equal(state.lastError, '');
  assert.ok(hashes.size >= 8, `${hashes.size} different pictures in 10 looks`);
  assert.ok(state.time - t0 > 15, `show time advanced ${state.time - t0} s`);
  assert.ok(state.guests >= 3);
  await page.close();
});

// A day outside December, so the pictures show the plain hotel.
const JUNE = (p) => p.clock.setFixedTime(new Date('2026-06-15T12:00:00'));

test('each period by key, with the period fixed', async () => {
  const { page, errors } = await showPage('?seed=77&speed=4&period=morning', JUNE);
  const looks = {};
  for (const [key, name] of [
    ['1', 'morning'],
    ['2', 'midday'],
    ['3', 'evening'],
    ['4', 'night'],
  ]) {
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => LU.debug.stage.period), name);
    // the top-left sky pixel shows the period's top sky colour, once the view
    // is not zoomed into a trance
    for (let tries = 0; tries < 20; tries++) {
      await page.waitForFunction(() => !LU.zoom, null, { timeout: 30000 });
      looks[name] = await page.evaluate(() => {
        const d = document.getElementById('c').getContext('2d').getImageData(0, 0, 1, 1).data;
        return '#' + [d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, '0')).join('');
      });
      await shoot(page, `show-${name}.png`);
      if (await page.evaluate(() => !LU.zoom)) break;
    }
  }
  const sky = await page.evaluate(() =>
    Object.fromEntries(Object.entries(LU.PERIODS).map(([k, p]) => [k, LU.PAL[p.sky[0]]])),
  );
  assert.deepEqual(looks, sky);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a trance zooms in; then the guest sleeps with a Z', async () => {
  const { page, errors } = await showPage('?seed=4242&speed=8&period=midday', JUNE);
  await page.waitForFunction(() => LU.zoom && LU.debug.fx.eff && LU.debug.fx.eff.t > 1, null, {
    timeout: 60000,
  });
  await shoot(page, 'show-trance.png');
  await page.waitForFunction(() => !LU.zoom && LU.debug.guests.some((g) => g.state === 'lie'), null, {
    timeout: 60000,
  });
  await shoot(page, 'show-asleep.png');
  assert.deepEqual(errors, []);
  await page.close();
});

test('December: dressing, Santa among the guests, snow', async () => {
  const { page, errors } = await showPage('?seed=1224&speed=4', (p) =>
    p.clock.setFixedTime(new Date('2026-12-20T17:45:00')),
  );
  const state = await page.evaluate(() => ({
    december: LU.debug.stage.december,
    roster: Array.from(LU.debug.cast.roster),
    period: LU.debug.stage.period,
  }));
  assert.equal(state.december, true);
  assert.ok(state.roster.includes('julemand'));
  assert.equal(state.period, 'evening');
  await page.waitForTimeout(1500);
  await shoot(page, 'show-december.png');
  assert.deepEqual(errors, []);
  await page.close();
});

test('?scene=basement: down by lift, a sketch in the cellar, and back up', async () => {
  let { page, errors } = await showPage('?seed=5&speed=8&scene=basement&period=midday', JUNE);
  await page.waitForFunction(
    () => LU.debug.trans && LU.debug.trans.kind === 'lift' && LU.debug.trans.t > 1.2,
    null,
    {
      timeout: 30000,
    },
  );
  await shoot(page, 'show-lift.png');
  // A prop stays open for a fraction of a second at speed 8, and the first
  // sketch may start while the shot above is still being taken: the cellar is
  // shot on a second run of the same trip.
  await page.close();
  ({ page, errors } = await showPage('?seed=5&speed=8&scene=basement&period=midday', JUNE));
  await page.waitForFunction(() => LU.debug.where === 'basement' && LU.debug.fx.opened, null, {
    timeout: 30000,
  });
  await shoot(page, 'show-basement.png');
  await page.waitForFunction(() => LU.debug.where === 'verod' && !LU.debug.trans, null, { timeout: 90000 });
  const state = await page.evaluate(() => ({
    trips: LU.debug.counts.trips.basement,
    away: LU.debug.counts.sceneSketches,
    floor: LU.debug.hyp.floor,
    guests: LU.debug.guests.length,
    lastError: String(LU.lastError || ''),
  }));
  assert.deepEqual([state.floor, state.guests, state.lastError], [1, 5, '']);
  assert.ok(state.trips >= 1 && state.away >= 1);
  assert.deepEqual(errors, []);
  await page.close();
});

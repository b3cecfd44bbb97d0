'use strict';
// Takes the README's pictures: the page in Debian's Chromium after a few
// seconds of show, the canvas at 2× (768 × 480), or with --window WxH the
// whole window a viewer of that size sees (1920x1080: a 16:9 screen, where the
// picture is taller than the window and the place's spare rows go).
// Usage: node tools/screenshot.js [--docs] [--window WxH] [query] [out.png]
// (build/pictures/screenshot.png, or screenshot-WxH.png with --window; with
// --docs into docs/)
const fs = require('node:fs');
const path = require('node:path');
const { open } = require('../test/browser/lib.js');
const { pictureDir } = require('./picture-dir.js');
const { parseWindow } = require('./window.js');

async function main() {
  const { dir, args: all } = pictureDir(process.argv.slice(2));
  const at = all.indexOf('--window');
  const size = at >= 0 ? parseWindow(all[at + 1]) : null;
  if (at >= 0 && !size) throw new Error(`--window wants WIDTHxHEIGHT, not ${all[at + 1]}`);
  const args = at >= 0 ? all.filter((_, i) => i !== at && i !== at + 1) : all;
  const query = args[0] || '?seed=7&period=evening&name=Lunara';
  const out = args[1] || path.join(dir, size ? `screenshot-${size.w}x${size.h}.png` : 'screenshot.png');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const b = await open();
  try {
    const page = await b.context.newPage();
    await page.setViewportSize(size ? { width: size.w, height: size.h } : { width: 768, height: 480 });
    await page.goto(b.url + 'index.html' + query);
    await page.waitForTimeout(Number(process.env.WAIT_MS || 2500));
    if (size) await page.screenshot({ path: out });
    else await page.locator('#c').screenshot({ path: out });
    console.log('wrote', out);
  } finally {
    await b.close();
  }
}
main().catch((e) => {
  console.error(e);
  process.exit(1);
});

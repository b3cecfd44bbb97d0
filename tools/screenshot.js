'use strict';
// Takes the README's picture: the page in Debian's Chromium at 2× (768 × 480),
// after a few seconds of show.
// Usage: node tools/screenshot.js [--docs] [query] [out.png]
// (build/pictures/screenshot.png; with --docs the README's docs/screenshot.png)
const fs = require('node:fs');
const path = require('node:path');
const { open } = require('../test/browser/lib.js');
const { pictureDir } = require('./picture-dir.js');

async function main() {
  const { dir, args } = pictureDir(process.argv.slice(2));
  const query = args[0] || '?seed=7&period=evening&name=Lunara';
  const out = args[1] || path.join(dir, 'screenshot.png');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const b = await open();
  try {
    const page = await b.context.newPage();
    await page.setViewportSize({ width: 768, height: 480 });
    await page.goto(b.url + 'index.html' + query);
    await page.waitForTimeout(Number(process.env.WAIT_MS || 2500));
    await page.locator('#c').screenshot({ path: out });
    console.log('wrote', out);
  } finally {
    await b.close();
  }
}
main().catch((e) => {
  console.error(e);
  process.exit(1);
});

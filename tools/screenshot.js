'use strict';
// Takes the README's picture: the page in Debian's Chromium at 2× (768 × 480),
// after a few seconds of show. Usage: node tools/screenshot.js [query] [out.png]
const path = require('node:path');
const { open } = require('../test/browser/lib.js');

async function main() {
  const query = process.argv[2] || '?seed=7&period=evening&name=Lunara';
  const out = process.argv[3] || path.join(__dirname, '..', 'docs', 'screenshot.png');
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

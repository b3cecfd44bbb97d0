'use strict';
// Starts Debian's Chromium headless through playwright-core (never a
// downloaded browser) and serves web/ on loopback for it.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve } = require('../../tools/serve.js');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

// Returns { browser, url, close }. Each launch gets a fresh profile folder.
async function open() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-chromium-'));
  const { server, url } = await serve();
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
  });
  return {
    context,
    url,
    async close() {
      await context.close();
      server.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { open, FLAGS, CHROMIUM };

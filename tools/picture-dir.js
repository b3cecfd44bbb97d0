'use strict';
// Where the picture tools write: build/pictures/, so that looking at a
// change never overwrites the pictures the repository keeps, unless --docs
// asks for docs/ (after a change to how the show looks, to update them).
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..');

// args: the tool's own words. Returns the folder, made if a fresh clone has
// none yet, and the words without --docs.
function pictureDir(args) {
  const docs = args.includes('--docs');
  const dir = path.join(ROOT, docs ? 'docs' : path.join('build', 'pictures'));
  fs.mkdirSync(dir, { recursive: true });
  return { dir, args: args.filter((a) => a !== '--docs') };
}

module.exports = { pictureDir };

'use strict';
// Where the picture tools write: build/pictures/, so that looking at a
// change never overwrites the pictures the repository keeps, unless --docs
// asks for docs/ (after a change to how the show looks, to update them).
const path = require('node:path');

const ROOT = path.join(__dirname, '..');

// args: the tool's own words. Returns the folder and the words without --docs.
function pictureDir(args) {
  const docs = args.includes('--docs');
  return {
    dir: path.join(ROOT, docs ? 'docs' : path.join('build', 'pictures')),
    args: args.filter((a) => a !== '--docs'),
  };
}

module.exports = { pictureDir };

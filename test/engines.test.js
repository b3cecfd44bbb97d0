'use strict';
// Every test and tool runs on the Node that Debian 12 and Ubuntu 24.04 ship
// (scripts/setup installs the distribution's nodejs). A development machine
// with a newer Node passes tests that a fresh machine fails, and npm hides
// its engine warning, so the rule is checked here instead: the project's
// oldest Node (package.json's engines) admits the distributions' Node, every
// locked package admits the project's oldest Node, and the build's command
// lines use no Node flag newer than it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const semver = require('semver');

const ROOT = path.join(__dirname, '..');
const pkg = require('../package.json');
const lock = require('../package-lock.json');

// The nodejs of the oldest releases scripts/setup installs from.
const DISTRIBUTIONS = { 'Debian 12': '18.20.4', 'Ubuntu 24.04': '18.19.1' };

// The locked packages whose engines.node does not admit `oldest`, as
// "name@version needs node RANGE". A range that cannot be read counts as not
// admitting it; engines in the old array form, which npm ignores, do not count.
function tooNew(lockfile, oldest) {
  const out = [];
  for (const [where, p] of Object.entries(lockfile.packages || {})) {
    if (where === '') continue;
    const range = p.engines && !Array.isArray(p.engines) ? p.engines.node : undefined;
    if (typeof range !== 'string') continue;
    if (semver.validRange(range) && semver.satisfies(oldest, range)) continue;
    const name = where.slice(where.lastIndexOf('node_modules/') + 'node_modules/'.length);
    out.push(`${name}@${p.version} needs node ${range}`);
  }
  return out;
}

const oldest = () => semver.minVersion(pkg.engines.node).version;

test('the project asks for the Node the distributions ship, in the form setup reads', () => {
  // scripts/setup compares the installed Node with this bound by itself,
  // before any npm package is there, so it must stay a plain ">=X.Y.Z".
  assert.match(pkg.engines.node, /^>=\d+\.\d+\.\d+$/);
  for (const [release, version] of Object.entries(DISTRIBUTIONS)) {
    assert.ok(semver.satisfies(version, pkg.engines.node), `${release}'s Node ${version}`);
  }
});

test('every locked package runs on the oldest Node setup may install', () => {
  assert.deepEqual(tooNew(lock, oldest()), [], `package.json engines: ${pkg.engines.node}`);
});

test('a locked package that needs a newer Node is named, nested or not', () => {
  const fixture = {
    packages: {
      '': { engines: { node: '>=30' } },
      'node_modules/a': { version: '1.0.0', engines: { node: '>=18' } },
      'node_modules/b': { version: '2.0.0', engines: { node: '>=20' } },
      'node_modules/a/node_modules/c': { version: '3.1.0', engines: { node: '^18.20.0 || >=20' } },
      'node_modules/d': { version: '4.0.0', engines: { node: '^18.19.0 || >=20' } },
      'node_modules/e': { version: '5.0.0', engines: { node: 'eighteen' } },
      'node_modules/f': { version: '6.0.0', engines: ['node >= 30'] },
      'node_modules/g': { version: '7.0.0' },
    },
  };
  assert.deepEqual(tooNew(fixture, '18.19.0'), [
    'b@2.0.0 needs node >=20',
    'c@3.1.0 needs node ^18.20.0 || >=20',
    'e@5.0.0 needs node eighteen',
  ]);
});

// Node flags the build may not use yet, with the release that brought them.
const NEWER_FLAGS = {
  '--test-concurrency': '20.10.0',
  '--test-timeout': '20.11.0',
  '--test-force-exit': '20.14.0',
  '--test-skip-pattern': '22.1.0',
  '--experimental-test-module-mocks': '22.3.0',
  '--experimental-strip-types': '22.6.0',
  '--env-file': '20.6.0',
};

// The files that hold the build's command lines.
function buildFiles() {
  const out = ['Makefile', '.ci/run'];
  const walk = (dir) => {
    for (const e of fs.readdirSync(path.join(ROOT, dir), { withFileTypes: true })) {
      const rel = path.join(dir, e.name);
      if (e.isDirectory()) walk(rel);
      else if (e.name === 'CMakeLists.txt') out.push(rel);
    }
  };
  walk('host');
  for (const f of fs.readdirSync(path.join(ROOT, 'scripts'))) out.push(path.join('scripts', f));
  return out.filter((f) => fs.existsSync(path.join(ROOT, f)));
}

test('the build runs Node with no flag newer than the oldest Node', () => {
  const found = [];
  for (const file of buildFiles()) {
    const text = fs.readFileSync(path.join(ROOT, file), 'utf8');
    for (const [flag, since] of Object.entries(NEWER_FLAGS)) {
      if (semver.lte(since, oldest())) continue;
      if (new RegExp(`${flag}(?![\\w-])`).test(text)) found.push(`${file}: ${flag} (Node ${since})`);
    }
  }
  assert.deepEqual(found, []);
});

'use strict';
// `make test` on a machine without the .NET SDK: the Windows build is skipped
// with one line and the run goes on; under CI the missing tool fails it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const ROOT = path.join(__dirname, '..');

// The gate alone, with a PATH on which no dotnet can be found (the recipe
// needs only bash's built-ins).
function gate(ci) {
  const env = { PATH: '/nonexistent', HOME: process.env.HOME };
  if (ci) env.CI = 'true';
  return spawnSync('/usr/bin/make', ['--no-print-directory', '-C', ROOT, 'test-windows-gate'], {
    env,
    encoding: 'utf8',
  });
}

test('without dotnet: one line says what was skipped and why; under CI the run fails', () => {
  const local = gate(false);
  assert.equal(local.status, 0, local.stderr);
  const lines = local.stdout.trim().split('\n');
  assert.equal(lines.length, 1, local.stdout);
  assert.match(lines[0], /skipped the Windows build and its wine tests: dotnet .* is not installed/);

  const ci = gate(true);
  assert.notEqual(ci.status, 0, 'CI must not skip');
  assert.match(ci.stderr, /dotnet .* is missing/);
  assert.doesNotMatch(ci.stdout, /skipped/);
});

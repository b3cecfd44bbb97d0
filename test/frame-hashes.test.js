'use strict';
// The show must not change under a refactor: a seeded December day on the
// fast clock gives, second by second, the same framebuffer and picture as
// the recording in the fixture (`node tools/frame-hashes.js record` makes it
// again, after a change that means to change what is seen).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { run, soakCounts, FIXTURE, SOAK_FIXTURE } = require('../tools/frame-hashes.js');

test('a seeded show day draws frame for frame what was recorded', () => {
  const want = JSON.parse(fs.readFileSync(FIXTURE, 'utf8'));
  const got = run(want);
  assert.equal(got.errors, 0);
  assert.deepEqual(got.places, want.places);
  const hashes = want.hashes.match(/.{8}/g);
  assert.equal(got.hashes.length, hashes.length);
  const first = got.hashes.findIndex((h, i) => h !== hashes[i]);
  assert.equal(first, -1, `the picture first differs in second ${first} of the stretch`);
});

test("the soak's seeded week counts what was recorded", () => {
  const want = fs.readFileSync(SOAK_FIXTURE, 'utf8');
  assert.equal(soakCounts(), want);
});

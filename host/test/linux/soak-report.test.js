'use strict';
// The soak's report from a samples file: slopes per process and per half,
// ten-minute medians, files from before the memory breakdown, and lines a
// killed run left cut off.
const test = require('node:test');
const assert = require('node:assert/strict');
const { HEADER, line, parse, report, windowMedians } = require('./soak-report.js');

// 40 minutes, a sample a minute: "web" grows 6 MB/h for 20 minutes, then
// stays; "ui" is flat; the web process is replaced at minute 30.
function fixture() {
  let text = HEADER;
  for (let m = 0; m <= 40; m++) {
    const grown = Math.min(m, 20) * 0.1 * 1024; // 0.1 MB a minute
    text += line(m / 60, {
      pid: 10,
      name: 'ui',
      pss: 50 * 1024,
      fds: 27,
      threads: 54,
      anon: 30 * 1024,
      file: 20 * 1024,
      brk: 1024,
      mmap: 29 * 1024,
    });
    text += line(m / 60, {
      pid: m < 30 ? 11 : 12,
      name: 'web',
      pss: 80 * 1024 + grown,
      fds: 18,
      threads: 17,
      anon: 40 * 1024 + grown,
      file: 40 * 1024,
      brk: 2048,
      mmap: 38 * 1024 + grown,
    });
  }
  return text;
}

const find = (lines, name, key) => {
  const at = lines.findIndex((l) => l.startsWith(name + ':'));
  return lines.slice(at + 1).find((l) => l.trimStart().startsWith(key));
};

test('slopes over the whole run and each half, per process and figure', () => {
  const lines = report(parse(fixture()));
  const cases = [
    // process, figure, what its line must say
    ['ui', 'pss ', /50\.0 → 50\.0 MB, slope 0\.00 MB\/h \(first half 0\.00, second half 0\.00\)/],
    [
      'web',
      'pss ',
      /80\.0 → 82\.0 MB, slope [\d.]+ MB\/h \(first half 6\.00, second half 0\.00\); range 80\.0–82\.0 MB/,
    ],
    ['web', 'mmap', /38\.0 → 40\.0 MB, .*first half 6\.00, second half 0\.00/],
    ['web', 'file', /40\.0 → 40\.0 MB, slope 0\.00/],
    ['web', 'descriptors', /18 → 18 \(0\.00\/h/],
  ];
  for (const [name, key, want] of cases) assert.match(find(lines, name, key) || '', want, `${name} ${key}`);
  assert.match(
    lines.find((l) => l.startsWith('web:')),
    /41 samples over 0\.67 h, 2 processes in turn/,
  );
  // the ten-minute medians show the growth stopping
  assert.match(find(lines, 'web', '10-minute') || '', /medians: 80\.5 81\.5 82\.0 82\.0 82\.0$/);
});

test('a file from before the breakdown, and lines a killed run cut off', () => {
  const old =
    'minutes,pid,name,pss_kb,fds,threads\n' +
    '0.0,5,WebKitWebProces,102400,18,17\n' +
    '60.0,5,WebKitWebProces,105472,18,17\n' +
    'garbage,,\n' +
    '61.0,5,WebKitWebProces,1054';
  const rows = parse(old);
  assert.equal(rows.length, 2);
  const lines = report(rows);
  assert.match(lines.join('\n'), /pss {2}100\.0 → 103\.0 MB, slope 3\.00 MB\/h/);
  assert.doesNotMatch(lines.join('\n'), /anon|mmap/, 'no figures the file lacks');
  assert.throws(() => parse('a,b\n1,2\n'), /not a soak samples file/);
  assert.deepEqual(report([]), ['no samples']);
});

test('ten-minute medians take each window alone, a partial last one too', () => {
  const rows = [0, 5, 9.9, 10, 19, 25].map((m, i) => ({ hours: m / 60, v: [1, 3, 2, 10, 20, 7][i] }));
  assert.deepEqual(windowMedians(rows, 'v'), [2, 15, 7]);
});

'use strict';
// The soak's samples as a CSV file and the report made from them, apart
// from the soak itself so that a run still going (or cut short) can be
// summarised from its file: node host/test/linux/soak.js --report FILE.

// Memory columns, in kB, as written. Files from before the breakdown have
// only pss_kb; a figure a file lacks is left out of its report.
//   pss     all of the process's memory, shared pages divided among sharers
//   anon    its anonymous part (Pss_Anon): what the process itself made
//   file    its file-backed part (Pss_File): code and data of libraries,
//           which moves with how many other processes map the same files
//   brk     the C heap's main arena ([heap])
//   mmap    anonymous mappings without a name: JavaScriptCore's heaps and
//           JIT code, other threads' malloc arenas, large allocations
//   jit     of those, the executable ones: a script engine's compiled code
const MEMORY = ['pss', 'anon', 'file', 'brk', 'mmap', 'jit'];
const COLUMNS = [
  'minutes',
  'pid',
  'name',
  'pss_kb',
  'fds',
  'threads',
  'anon_kb',
  'file_kb',
  'brk_kb',
  'mmap_kb',
  'jit_kb',
];
const HEADER = COLUMNS.join(',') + '\n';
const MEDIAN_MINUTES = 10;

function line(hours, p) {
  return (
    [
      (hours * 60).toFixed(1),
      p.pid,
      p.name,
      p.pss,
      p.fds,
      p.threads,
      p.anon,
      p.file,
      p.brk,
      p.mmap,
      p.jit,
    ].join(',') + '\n'
  );
}

// Rows { hours, pid, name, fds, threads, pss, anon, … (kB) } from a file's
// text. The header says which columns there are; a line that is cut off (a
// run killed while it wrote) or not numbers is skipped.
function parse(text) {
  const lines = text.split('\n');
  const head = (lines.shift() || '').trim().split(',');
  const at = (name) => head.indexOf(name);
  if (at('minutes') < 0 || at('name') < 0 || at('pss_kb') < 0) throw new Error('not a soak samples file');
  const rows = [];
  for (const l of lines) {
    const f = l.trim().split(',');
    if (f.length !== head.length) continue;
    const num = (name) => (at(name) < 0 || f[at(name)] === '' ? undefined : Number(f[at(name)]));
    const row = {
      hours: num('minutes') / 60,
      pid: num('pid'),
      name: f[at('name')],
      fds: num('fds'),
      threads: num('threads'),
    };
    for (const m of MEMORY) row[m] = num(m + '_kb');
    if (![row.hours, row.pid, row.pss].every(Number.isFinite) || !row.name) continue;
    rows.push(row);
  }
  return rows;
}

// Least-squares slope of ys over xs (hours), per hour; 0 with fewer than two
// points.
function slope(xs, ys) {
  const n = xs.length;
  if (n < 2) return 0;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (let i = 0; i < n; i++) {
    sxy += (xs[i] - mx) * (ys[i] - my);
    sxx += (xs[i] - mx) ** 2;
  }
  return sxx ? sxy / sxx : 0;
}

function median(values) {
  if (!values.length) return NaN;
  const v = [...values].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The median of each whole or partial ten minutes, from the first sample.
function windowMedians(rows, key) {
  const out = [];
  for (const r of rows) {
    const k = Math.floor((r.hours * 60) / MEDIAN_MINUTES);
    (out[k] = out[k] || []).push(r[key]);
  }
  return out.map((v) => (v ? median(v) : NaN));
}

const mb = (kb) => (kb / 1024).toFixed(1);

// One series per process name (a replaced process, a reloaded web process,
// continues its name's series): per memory figure the first and last value,
// the slope per hour over the whole run and over each half, and the
// ten-minute medians; descriptors and threads the same, shorter.
function report(rows) {
  if (!rows.length) return ['no samples'];
  const names = [...new Set(rows.map((r) => r.name))];
  const end = Math.max(...rows.map((r) => r.hours));
  const lines = [];
  for (const name of names) {
    const mine = rows.filter((r) => r.name === name);
    const pids = new Set(mine.map((r) => r.pid)).size;
    const half = end / 2;
    const first = mine.filter((r) => r.hours <= half);
    const second = mine.filter((r) => r.hours > half);
    const s = (set, key) =>
      slope(
        set.map((r) => r.hours),
        set.map((r) => r[key]),
      );
    const a = mine[0];
    const z = mine[mine.length - 1];
    lines.push(
      `${name}: ${mine.length} samples over ${(z.hours - a.hours).toFixed(2)} h` +
        (pids > 1 ? `, ${pids} processes in turn` : ''),
    );
    for (const m of MEMORY) {
      if (!mine.every((r) => Number.isFinite(r[m]))) continue;
      lines.push(
        `  ${m.padEnd(4)} ${mb(a[m])} → ${mb(z[m])} MB, slope ${(s(mine, m) / 1024).toFixed(2)} MB/h ` +
          `(first half ${(s(first, m) / 1024).toFixed(2)}, second half ${(s(second, m) / 1024).toFixed(2)}); ` +
          `range ${mb(Math.min(...mine.map((r) => r[m])))}–${mb(Math.max(...mine.map((r) => r[m])))} MB`,
      );
      lines.push(`       ${MEDIAN_MINUTES}-minute medians: ${windowMedians(mine, m).map(mb).join(' ')}`);
    }
    for (const k of ['fds', 'threads']) {
      if (!mine.every((r) => Number.isFinite(r[k]))) continue;
      lines.push(
        `  ${k === 'fds' ? 'descriptors' : 'threads'} ${a[k]} → ${z[k]} (${s(mine, k).toFixed(2)}/h; ` +
          `halves ${s(first, k).toFixed(2)}, ${s(second, k).toFixed(2)}), range ${Math.min(...mine.map((r) => r[k]))}–${Math.max(...mine.map((r) => r[k]))}`,
      );
    }
  }
  return lines;
}

module.exports = { HEADER, MEMORY, line, parse, report, slope, median, windowMedians };

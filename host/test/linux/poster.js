'use strict';
// The lobby poster as the page itself draws it: the page's scripts run in
// the repository's Node harness for two names, same seed and same clock, and
// the pixels that differ are exactly the name's. The saver's screenshot is
// then compared with both pictures there.
const path = require('node:path');
const { loadPage } = require(path.join(__dirname, '..', '..', '..', 'test', 'harness.js'));

const W = 384;
const H = 240;

function render(name, date) {
  const page = loadPage({ config: { name, hypnotist: 'auto' }, query: '?seed=7', date });
  for (let i = 1; i <= 3; i++) page.frame(i * 17);
  const img = page.canvas.puts[0];
  if (!img || img.width !== W || img.height !== H) throw new Error('the page presented no picture');
  return img.data;
}

// The framebuffer pixels that carry the name, with their colour for `name`
// and for another name.
function nameMarks(name, other, date = Date.now()) {
  const a = render(name, date);
  const b = render(other, date);
  const marks = [];
  for (let i = 0; i < W * H; i++) {
    const o = i * 4;
    if (a[o] !== b[o] || a[o + 1] !== b[o + 1] || a[o + 2] !== b[o + 2])
      marks.push({
        x: i % W,
        y: Math.floor(i / W),
        want: [a[o], a[o + 1], a[o + 2]],
        not: [b[o], b[o + 1], b[o + 2]],
      });
  }
  return marks;
}

// Share of marks whose screen pixel (canvas scaled by a whole number and
// centred on a width x height screen) has the wanted colour, and share that
// has the other name's colour.
function matchMarks(rgb, width, height, marks) {
  const k = Math.max(1, Math.floor(Math.min(width / W, height / H)));
  const ox = Math.floor((width - W * k) / 2);
  const oy = Math.floor((height - H * k) / 2);
  const near = (p, c) =>
    Math.abs(p[0] - c[0]) <= 2 && Math.abs(p[1] - c[1]) <= 2 && Math.abs(p[2] - c[2]) <= 2;
  let want = 0;
  let not = 0;
  for (const m of marks) {
    const sx = ox + m.x * k + (k >> 1);
    const sy = oy + m.y * k + (k >> 1);
    const o = (sy * width + sx) * 3;
    const p = [rgb[o], rgb[o + 1], rgb[o + 2]];
    if (near(p, m.want)) want++;
    if (near(p, m.not)) not++;
  }
  return { want: want / marks.length, not: not / marks.length };
}

// Takes screenshots of session x until the poster shows name rather than
// other (a guest may stand in front of it), for up to ms; the last match.
async function posterMatch(x, until, name, other, ms) {
  const marks = nameMarks(name, other);
  let seen = { want: 0, not: 0, marks: marks.length };
  await until(
    async () => {
      seen = { ...matchMarks(await x.shot(), x.width, x.height, marks), marks: marks.length };
      return seen.want >= 0.9;
    },
    ms,
    700,
  );
  return seen;
}

module.exports = { nameMarks, matchMarks, posterMatch };

'use strict';
// What a window of a given size shows of the picture: on a window shorter
// than the picture (16:9 screens) the rows the place on screen can spare go,
// as the page places its canvas. For the picture tools' --window WxH.
const W = 384;
const H = 240;

// "1920x1080" → { w: 1920, h: 1080 }; anything else → null.
function parseWindow(text) {
  const m = /^(\d{2,5})x(\d{2,5})$/.exec(String(text || ''));
  return m ? { w: Number(m[1]), h: Number(m[2]) } : null;
}

// The picture rows the window shows, [first, count], for a place losing
// cropTop rows of LU.ROWS_LOST at the top (the page's own placement).
function shownRows(LU, size, cropTop) {
  const p = LU.placement(size.w, size.h, cropTop);
  const first = Math.max(0, Math.round(-p.top / p.scale));
  return [first, Math.min(H - first, Math.round(size.h / p.scale))];
}

// words (a whole W x H picture) cut to the rows the window shows: { words, h }.
function windowed(LU, words, size, cropTop) {
  if (!size) return { words, h: H };
  const [first, count] = shownRows(LU, size, cropTop);
  return { words: words.subarray(first * W, (first + count) * W), h: count };
}

module.exports = { parseWindow, shownRows, windowed };

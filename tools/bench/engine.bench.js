'use strict';
// The pixel engine's hot paths against the bare colour-table loop.
module.exports = async (b) => {
  const page = b.loadPage({ upTo: 'js/config.js' });
  const { LU } = page;
  for (let i = 0; i < LU.idx.length; i++) {
    LU.idx[i] = (i * 7) & 31;
    LU.lay[i] = i % 3;
  }
  const present = () => LU.present(2);
  b.report('present, no zoom, nothing changed', present);
  let flip = 0;
  b.report('present, every pixel changed (shift alternates)', () => LU.present((flip ^= 1) + 1));
  LU.zoom = { x: 96, y: 60 };
  const zoomed = () => LU.present(2);
  b.report('present, zoomed 2×', zoomed);
  LU.zoom = null;
  b.report('rect over the whole framebuffer', () => LU.rect(0, 0, 384, 240, 3));
  const sprite = { w: 16, h: 32, data: new Uint8Array(16 * 32) };
  for (let i = 0; i < sprite.data.length; i++) sprite.data[i] = i % 5 === 0 ? LU.CLEAR : i & 31;
  const blits = () => {
    for (let k = 0; k < 100; k++)
      LU.blit(sprite, (k * 37) % 384, 40 + ((k * 13) % 200), k & 1, 1, k % 3 ? 0 : 6);
  };
  b.report('100 sprite blits (16 × 32, some mirrored, leaning)', blits);
  b.report('speech bubble', () => LU.bubble('SOV GODT!', 200, 120));
  const frame = () => {
    blits();
    LU.bubble('SOV!', 100, 150);
    present();
  };
  const bytes = b.allocPerCall(frame);
  b.print(
    `bytes allocated per frame (blits, bubble, present): ${Number.isNaN(bytes) ? 'run with --expose-gc' : bytes.toFixed(1)}`,
  );
};

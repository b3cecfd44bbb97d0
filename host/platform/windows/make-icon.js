'use strict';
// Makes verod-lunara.ico from the show's own pixels: the hypnotist's room
// of the preview picture (host/assets/preview.png, a frame at double size),
// cut at the frame's own resolution, at 48, 32 and 16 pixels, and at 256
// pixels (64 frame pixels, each 4 x 4, as Explorer's large views and the
// Screen Saver settings show it), stored as PNG as Windows expects there.
//   node host/platform/windows/make-icon.js
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { encode } = require('../../../tools/png.js');

// An 8-bit RGBA, non-interlaced PNG as {width, height, rgba}.
function decodePng(file) {
  const data = fs.readFileSync(file);
  let width = 0;
  let height = 0;
  const idat = [];
  for (let at = 8; at < data.length; ) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0) throw new Error('not 8-bit RGBA');
    } else if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const rgba = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 4 ? rgba[y * stride + x - 4] : 0;
      const b = y > 0 ? rgba[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? rgba[(y - 1) * stride + x - 4] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const e = a + b - c;
        const [pa, pb, pc] = [Math.abs(e - a), Math.abs(e - b), Math.abs(e - c)];
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgba[y * stride + x] = (v + p) & 0xff;
    }
  }
  return { width, height, rgba };
}

// size x size frame pixels centred on frame pixel (cx, cy), every step-th.
function cut(img, cx, cy, size, step) {
  const out = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const px = (cx - (size * step) / 2 + x * step) * 2;
      const py = (cy - (size * step) / 2 + y * step) * 2;
      img.rgba.copy(out, (y * size + x) * 4, (py * img.width + px) * 4, (py * img.width + px) * 4 + 4);
    }
  return out;
}

// One icon image: a 32-bit bottom-up DIB (BGRA) and an all-clear AND mask.
function dib(rgba, size) {
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(size, 4);
  header.writeInt32LE(size * 2, 8);
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  const pixels = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const s = (y * size + x) * 4;
      const d = ((size - 1 - y) * size + x) * 4;
      pixels[d] = rgba[s + 2];
      pixels[d + 1] = rgba[s + 1];
      pixels[d + 2] = rgba[s];
      pixels[d + 3] = 255;
    }
  const mask = Buffer.alloc(Math.ceil(size / 32) * 4 * size);
  return Buffer.concat([header, pixels, mask]);
}

const img = decodePng(path.join(__dirname, '..', '..', 'assets', 'preview.png'));
// The ring around the hypnotist and the cook, top right room.
const [cx, cy] = [289, 46];
const images = [
  // 64 frame pixels, each 4 x 4: the pixel art stays sharp.
  [256, encode(new Uint32Array(cut(img, cx, cy, 64, 1).buffer), 64, 64, 4)],
  [48, dib(cut(img, cx, cy, 48, 1), 48)],
  [32, dib(cut(img, cx, cy, 32, 1), 32)],
  [16, dib(cut(img, cx, cy, 16, 2), 16)],
];
const dir = Buffer.alloc(6 + 16 * images.length);
dir.writeUInt16LE(1, 2);
dir.writeUInt16LE(images.length, 4);
let offset = dir.length;
images.forEach(([size, data], i) => {
  const e = 6 + 16 * i;
  // 0 stands for 256.
  dir[e] = size & 0xff;
  dir[e + 1] = size & 0xff;
  dir.writeUInt16LE(1, e + 4);
  dir.writeUInt16LE(32, e + 6);
  dir.writeUInt32LE(data.length, e + 8);
  dir.writeUInt32LE(offset, e + 12);
  offset += data.length;
});
fs.writeFileSync(path.join(__dirname, 'verod-lunara.ico'), Buffer.concat([dir, ...images.map((i) => i[1])]));

'use strict';
// A tiny PNG writer for the debug pictures: 8-bit RGBA, no filtering, zlib from
// node. Takes the canvas's pixels as 32-bit words (R, G, B, A bytes in memory,
// as `page.lastImage()` returns them) and an optional whole-number scale.
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const CRC = new Int32Array(256);
for (let n = 0; n < 256; n++) {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  CRC[n] = c;
}
function crc32(buf) {
  let c = -1;
  for (let i = 0; i < buf.length; i++) c = CRC[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// words: Uint32Array of w × h pixels; returns the PNG file's bytes.
function encode(words, w, h, scale = 1) {
  const bytes = new Uint8Array(words.buffer, words.byteOffset, w * h * 4);
  const W = w * scale;
  const H = h * scale;
  const raw = Buffer.alloc(H * (W * 4 + 1));
  for (let y = 0; y < H; y++) {
    const row = y * (W * 4 + 1);
    raw[row] = 0; // filter: none
    const sy = Math.floor(y / scale);
    for (let x = 0; x < W; x++) {
      const s = (sy * w + Math.floor(x / scale)) * 4;
      const d = row + 1 + x * 4;
      raw[d] = bytes[s];
      raw[d + 1] = bytes[s + 1];
      raw[d + 2] = bytes[s + 2];
      raw[d + 3] = bytes[s + 3];
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(W, 0);
  ihdr.writeUInt32BE(H, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The folder is made if it is missing (a fresh clone, a new --out folder).
function writePNG(file, words, w, h, scale = 1) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, encode(words, w, h, scale));
}

module.exports = { encode, writePNG, crc32 };

// Skin pictures for the page tests, made by the test: PNG files of 8-bit RGBA, a face whose every
// texel has a colour of its own under a hat of one alpha, and what a viewer sees of that face.
import { crc32, deflateSync } from "node:zlib";

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG of `width` x `height` from row-major RGBA bytes. */
export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; y++) {
    raw[y * (1 + width * 4)] = 0;
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (1 + width * 4) + 1);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

const faceColour = (x, y) => [20 + x * 25, 200 - y * 20, 90 + ((x * 7 + y * 3) % 8) * 15, 255];
const hatColour = (x, y, alpha) => [250 - x * 10, 30 + y * 25, 240, alpha];

/** A skin of width x height (64 x 64 or the old 64 x 32) with the body in one grey. */
export function skinPixels(width, height, hatAlpha) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 16; y < height; y++) for (let x = 0; x < 56; x++) rgba.set([120, 120, 130, 255], (y * width + x) * 4);
  for (let y = 0; y < 8; y++)
    for (let x = 0; x < 8; x++) {
      rgba.set(faceColour(x, y), ((8 + y) * width + 8 + x) * 4);
      rgba.set(hatColour(x, y, hatAlpha), ((8 + y) * width + 40 + x) * 4);
    }
  return rgba;
}

export const skinPng = (width, height, hatAlpha) => encodePng(width, height, skinPixels(width, height, hatAlpha));
export const dataUrl = (png) => `data:image/png;base64,${png.toString("base64")}`;

/** The face texel (x, y) with the hat drawn over it. */
export function seenFace(x, y, hatAlpha) {
  const f = faceColour(x, y);
  const h = hatColour(x, y, hatAlpha);
  const a = hatAlpha / 255;
  return [0, 1, 2].map((i) => Math.round(h[i] * a + f[i] * (1 - a))).concat(255);
}

/**
 * Compares a square face picture's pixels (RGBA rows) with the face it shows: pixel (x, y) is
 * face texel (x div (size / 8), y div (size / 8)), within `tolerance` per channel.
 */
export function faceMismatches(pixels, size, hatAlpha, tolerance) {
  const bad = [];
  const step = size / 8;
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const want = seenFace(Math.floor(x / step), Math.floor(y / step), hatAlpha);
      const got = pixels.slice((y * size + x) * 4, (y * size + x) * 4 + 4);
      if (want.some((v, i) => Math.abs(v - got[i]) > tolerance)) bad.push(`(${x},${y}) ${got} != ${want}`);
    }
  return bad;
}

// Skin pictures as pixels: fetched without the browser cache, decoded to straight (not premultiplied)
// RGBA, and the face cut out in code so that the result does not depend on a canvas's smoothing.
export interface RgbaImage {
  width: number;
  height: number;
  /** Row-major RGBA, 4 bytes per pixel, straight alpha. */
  data: Uint8ClampedArray;
}

/** What the page needs of the browser's image handling; tests without a canvas put their own. */
export interface ImageCodec {
  decode(blob: Blob): Promise<RgbaImage>;
  encodePng(image: RgbaImage): string;
}

function canvasOf(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("No 2-D canvas");
  ctx.imageSmoothingEnabled = false;
  return ctx;
}

export const browserCodec: ImageCodec = {
  async decode(blob) {
    const bitmap = await createImageBitmap(blob, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
    try {
      const ctx = context2d(canvasOf(bitmap.width, bitmap.height));
      ctx.drawImage(bitmap, 0, 0);
      const pixels = ctx.getImageData(0, 0, bitmap.width, bitmap.height);
      return { width: bitmap.width, height: bitmap.height, data: pixels.data };
    } finally {
      bitmap.close();
    }
  },
  encodePng(image) {
    const canvas = canvasOf(image.width, image.height);
    const ctx = context2d(canvas);
    const data = ctx.createImageData(image.width, image.height);
    data.data.set(image.data);
    ctx.putImageData(data, 0, 0);
    return canvas.toDataURL("image/png");
  },
};

let codec: ImageCodec = browserCodec;

export function imageCodec(): ImageCodec {
  return codec;
}

/** For tests: another decoder and encoder, or null for the browser's. */
export function setImageCodecForTests(c: ImageCodec | null): void {
  codec = c ?? browserCodec;
}

/** Fetches a picture past the browser cache; an HTTP failure raises `<what> request failed: <status>`. */
export async function fetchPicture(url: string, what = "Skin"): Promise<Blob> {
  const res = await fetch(url, { cache: "no-store" });
  if (!res.ok) throw new Error(`${what} request failed: ${res.status}`);
  return res.blob();
}

/** `top` drawn over `bottom` (source-over), both straight RGBA; the result rounded to bytes. */
function over(top: ArrayLike<number>, ti: number, bottom: ArrayLike<number>, bi: number, out: Uint8ClampedArray, oi: number) {
  const at = top[ti + 3]! / 255;
  const ab = bottom[bi + 3]! / 255;
  const a = at + ab * (1 - at);
  if (a <= 0) {
    out[oi] = out[oi + 1] = out[oi + 2] = out[oi + 3] = 0;
    return;
  }
  for (let c = 0; c < 3; c++) out[oi + c] = (top[ti + c]! * at + bottom[bi + c]! * ab * (1 - at)) / a;
  out[oi + 3] = a * 255;
}

/**
 * The head as a size x size picture: the face square (8, 8) with the hat square (40, 8) over it,
 * each texel scaled up as a block. Skins narrower than 64 or lower than 16 are refused.
 */
export function skinFacePixels(skin: RgbaImage, size = 64): RgbaImage {
  if (skin.width < 64 || skin.height < 16) throw new Error(`Unexpected skin size ${skin.width}x${skin.height}`);
  const face = new Uint8ClampedArray(8 * 8 * 4);
  for (let y = 0; y < 8; y++) {
    for (let x = 0; x < 8; x++) {
      const fi = ((8 + y) * skin.width + 8 + x) * 4;
      const hi = ((8 + y) * skin.width + 40 + x) * 4;
      over(skin.data, hi, skin.data, fi, face, (y * 8 + x) * 4);
    }
  }
  const side = Math.max(1, Math.floor(size));
  const data = new Uint8ClampedArray(side * side * 4);
  for (let y = 0; y < side; y++) {
    const sy = Math.floor((y * 8) / side);
    for (let x = 0; x < side; x++) {
      const si = (sy * 8 + Math.floor((x * 8) / side)) * 4;
      data.set(face.subarray(si, si + 4), (y * side + x) * 4);
    }
  }
  return { width: side, height: side, data };
}

/** The face of the skin at `url` as a PNG data address of size x size. */
export async function cropSkinFace(url: string, size = 64): Promise<string> {
  const skin = await imageCodec().decode(await fetchPicture(url));
  return imageCodec().encodePng(skinFacePixels(skin, size));
}

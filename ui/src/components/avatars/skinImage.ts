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

// The front faces of a skin's parts, as (texture x, texture y, width, height) in 64-texel units,
// and where each sits in the front view (16 x 32 texels): the player faces the viewer, so the
// right arm and leg are on the picture's left. Slim arms are 3 texels wide, beside the body.
type FrontPart = { inner: [number, number]; outer: [number, number] | null; w: number; h: number; at: [number, number]; mirror?: boolean };
function frontParts(slim: boolean, legacy: boolean): FrontPart[] {
  const arm = slim ? 3 : 4;
  return [
    { inner: [8, 8], outer: [40, 8], w: 8, h: 8, at: [4, 0] },
    { inner: [20, 20], outer: legacy ? null : [20, 36], w: 8, h: 12, at: [4, 8] },
    { inner: [44, 20], outer: legacy ? null : [44, 36], w: arm, h: 12, at: [4 - arm, 8] },
    // A 64 x 32 skin has one arm and one leg; the other side shows them mirrored.
    { inner: legacy ? [44, 20] : [36, 52], outer: legacy ? null : [52, 52], w: arm, h: 12, at: [12, 8], mirror: legacy },
    { inner: [4, 20], outer: legacy ? null : [4, 36], w: 4, h: 12, at: [4, 20] },
    { inner: legacy ? [4, 20] : [20, 52], outer: legacy ? null : [4, 52], w: 4, h: 12, at: [8, 20], mirror: legacy },
  ];
}

/**
 * Whether a 64 x 64 skin has the slim model: the texels beyond a 3-wide arm's faces hold nothing
 * (transparent, or filled with black by some editors).
 */
export function isSlimSkin(skin: RgbaImage): boolean {
  if (skin.height !== skin.width || skin.width < 64) return false;
  const r = Math.max(1, Math.round(skin.width / 64));
  let transparent = true;
  let black = true;
  for (let y = 20 * r; y < 32 * r; y++) {
    for (let x = 54 * r; x < 56 * r; x++) {
      const i = (y * skin.width + x) * 4;
      if (skin.data[i + 3] !== 0) transparent = false;
      if (skin.data[i] !== 0 || skin.data[i + 1] !== 0 || skin.data[i + 2] !== 0 || skin.data[i + 3] !== 255) black = false;
    }
  }
  return transparent || black;
}

/**
 * The skin seen from the front, flat: head, body, arms and legs with their outer layer over them,
 * 16 x 32 texels at the skin's own resolution (an HD skin keeps its detail). The picture the skins
 * panel shows where no 3-D view can be drawn. Skins narrower than 64 or lower than 32 are refused.
 */
export function skinFrontPixels(skin: RgbaImage, slim = isSlimSkin(skin)): RgbaImage {
  if (skin.width < 64 || skin.height < 32) throw new Error(`Unexpected skin size ${skin.width}x${skin.height}`);
  const r = Math.max(1, Math.round(skin.width / 64));
  const legacy = skin.height * 2 === skin.width;
  const width = 16 * r;
  const height = 32 * r;
  const data = new Uint8ClampedArray(width * height * 4);
  for (const part of frontParts(slim, legacy)) {
    for (let y = 0; y < part.h * r; y++) {
      for (let x = 0; x < part.w * r; x++) {
        const inner = ((part.inner[1] * r + y) * skin.width + part.inner[0] * r + x) * 4;
        const tx = part.mirror ? part.w * r - 1 - x : x;
        const oi = ((part.at[1] * r + y) * width + part.at[0] * r + tx) * 4;
        if (part.outer) over(skin.data, ((part.outer[1] * r + y) * skin.width + part.outer[0] * r + x) * 4, skin.data, inner, data, oi);
        else data.set(skin.data.subarray(inner, inner + 4), oi);
      }
    }
  }
  return { width, height, data };
}

/** The face of the skin at `url` as a PNG data address of size x size. */
export async function cropSkinFace(url: string, size = 64): Promise<string> {
  const skin = await imageCodec().decode(await fetchPicture(url));
  return imageCodec().encodePng(skinFacePixels(skin, size));
}

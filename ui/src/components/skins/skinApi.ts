// The signed-in Microsoft account's skins and capes, through the back end's commands. Lists come
// back normalised: a variant is "SLIM" or "CLASSIC", a state "ACTIVE" or "INACTIVE".
import { invoke } from "../../bridge";
import type { McAuthCape, McAuthSkin } from "../../bridge/generated";
import { fetchPicture } from "../avatars";
import { loadImage } from "./loadImage";

export type { McAuthCape, McAuthSkin } from "../../bridge/generated";

/** A failure of the panel's own operations (a null answer), as opposed to a command's refusal text. */
export class SkinChangeError extends Error {
  override name = "SkinChangeError";
}

const state = (s: unknown) => (s === "ACTIVE" ? "ACTIVE" : "INACTIVE");

export function normaliseSkins(list: readonly McAuthSkin[]): McAuthSkin[] {
  return list.map((s) => ({ ...s, variant: s.variant === "SLIM" ? "SLIM" : "CLASSIC", state: state(s.state) }));
}

export function normaliseCapes(list: readonly McAuthCape[]): McAuthCape[] {
  return list.map((c) => ({ ...c, state: state(c.state) }));
}

export async function fetchMcSkins(): Promise<McAuthSkin[]> {
  return normaliseSkins(await invoke("list_mc_skins"));
}

export async function selectMcSkin(skinId: string): Promise<string> {
  const texture = await invoke("set_mc_active_skin", { skinId });
  if (!texture) throw new SkinChangeError("Failed to apply skin");
  return texture;
}

export async function uploadMcSkin(filePath: string, variant: "classic" | "slim"): Promise<string> {
  const texture = await invoke("upload_mc_skin", { filePath, variant });
  if (!texture) throw new SkinChangeError("Failed to upload skin");
  return texture;
}

export const findActiveMcSkin = (skins: readonly McAuthSkin[]): McAuthSkin | null => skins.find((s) => s.state === "ACTIVE") ?? null;

/** A texture of the game services as a data address; null for a blank address or a failure. */
export async function fetchMcTextureDataUrl(url: string | null | undefined): Promise<string | null> {
  const address = (url ?? "").trim();
  if (!address) return null;
  try {
    return await invoke("get_mc_texture_data_url", { url: address });
  } catch (e) {
    console.debug("[texture] failed to fetch", address, e);
    return null;
  }
}

export async function listCapes(): Promise<McAuthCape[]> {
  return normaliseCapes(await invoke("list_mc_capes"));
}

/** Shows the cape with this id, or hides the cape with null; answers the new list. */
export async function selectCape(capeId: string | null): Promise<McAuthCape[]> {
  return normaliseCapes(await invoke("set_mc_active_cape", { capeId }));
}

export const findActiveCape = (capes: readonly McAuthCape[]): McAuthCape | null => capes.find((c) => c.state === "ACTIVE") ?? null;

const thumbnails = new Map<string, string>();

/** Where a cape texture goes on the 56 x 32 thumbnail: a source rectangle and its place. */
export type ThumbnailDraw = { sx: number; sy: number; sw: number; sh: number; dx: number; dy: number; dw: number; dh: number };

/**
 * A standard 64 x 32 cape shows its top edge above its front, scaled up together; any other
 * texture is drawn whole, scaled to fit. Both are centred.
 */
export function capeThumbnailLayout(width: number, height: number): ThumbnailDraw[] {
  if (width === 64 && height === 32) {
    const s = Math.min(56 / 10, 32 / 17);
    const w = 10 * s;
    const x = (56 - w) / 2;
    const y = (32 - 17 * s) / 2;
    return [
      { sx: 1, sy: 0, sw: 10, sh: 1, dx: x, dy: y, dw: w, dh: s },
      { sx: 1, sy: 1, sw: 10, sh: 16, dx: x, dy: y + s, dw: w, dh: 16 * s },
    ];
  }
  const s = Math.min(56 / width, 32 / height);
  return [{ sx: 0, sy: 0, sw: width, sh: height, dx: (56 - width * s) / 2, dy: (32 - height * s) / 2, dw: width * s, dh: height * s }];
}

/** The cape menu's picture of a cape, made once per address and page. */
export async function capeThumbnail(url: string): Promise<string> {
  const key = `${url}@assembled-v2`;
  const cached = thumbnails.get(key);
  if (cached) return cached;
  let source = await fetchMcTextureDataUrl(url);
  let objectUrl: string | null = null;
  if (!source) {
    objectUrl = URL.createObjectURL(await fetchPicture(url, "Cape"));
    source = objectUrl;
  }
  try {
    const img = await loadImage(source);
    const canvas = document.createElement("canvas");
    canvas.width = 56;
    canvas.height = 32;
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("No 2-D canvas");
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = "#0a0a0f";
    ctx.fillRect(0, 0, 56, 32);
    for (const d of capeThumbnailLayout(img.naturalWidth, img.naturalHeight)) ctx.drawImage(img, d.sx, d.sy, d.sw, d.sh, d.dx, d.dy, d.dw, d.dh);
    const png = canvas.toDataURL("image/png");
    thumbnails.set(key, png);
    return png;
  } finally {
    if (objectUrl) URL.revokeObjectURL(objectUrl);
  }
}

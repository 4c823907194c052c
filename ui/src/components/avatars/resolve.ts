// From a player identity to pictures: the back end's texture commands first, then the public skin
// files cropped in the page, and always a fallback. Nothing here shows an error; failures are logged
// at debug level and end in the placeholder, the default skin or its face.
import { invoke } from "../../bridge";
import { loadPageOrigins } from "../../bridge/origins";
import { elyCacheKey, mcCacheKey, readAvatarCache, writeAvatarCache } from "./cache";
import { isEmptyIdentity, trimmedText, type AvatarIdentity } from "./identity";
import { letterAvatar } from "./letter";
import { cropSkinFace, fetchPicture } from "./skinImage";

export const DEFAULT_SKIN = "/launcher-assets/steve.png";

/** A failure of this module's own (as opposed to a command's refusal, which arrives as its text). */
export class SkinOperationError extends Error {
  override name = "SkinOperationError";
}

const debug = (tag: "[avatar]" | "[skin]", what: string, e?: unknown) => console.debug(`${tag} ${what}`, e ?? "");

const defaultFaces = new Map<number, Promise<string>>();

/** The default skin's face; made once per size and page (forgotten again if it fails). */
export function defaultSkinFace(size = 64): Promise<string> {
  let face = defaultFaces.get(size);
  if (!face) {
    face = cropSkinFace(DEFAULT_SKIN, size);
    defaultFaces.set(size, face);
    face.catch(() => defaultFaces.delete(size));
  }
  return face;
}

/** For tests: forgets the default faces made so far. */
export function resetDefaultFacesForTests(): void {
  defaultFaces.clear();
}

async function elySkinUrl(username: string): Promise<string> {
  const origins = await loadPageOrigins();
  return `${origins.ely_skins}/skins/${encodeURIComponent(username)}.png`;
}

async function renderUrl(uuid: string): Promise<string> {
  const origins = await loadPageOrigins();
  return `${origins.skin_render}/full/512/${uuid.replace(/-/g, "")}.png`;
}

// The lookups running now, by cache key and size: whoever asks for the same head meanwhile (a
// room's row and its view, the friends tab beside the rooms tab) waits for the same answer.
const running = new Map<string, Promise<string | null>>();

function sharedLookup(key: string, size: number, look: () => Promise<string | null>): Promise<string | null> {
  const id = `${size}|${key}`;
  let lookup = running.get(id);
  if (!lookup) {
    lookup = look().finally(() => running.delete(id));
    running.set(id, lookup);
  }
  return lookup;
}

/** The head of an Ely.by player, or `fallback`. */
export async function elyHeadAvatar(username: string, fallback: string, size = 64): Promise<string> {
  const name = trimmedText(username);
  if (!name) return fallback;
  const key = elyCacheKey(name);
  const cached = readAvatarCache(key);
  if (cached) return cached;
  const picture = await sharedLookup(key, size, async () => {
    try {
      let found: string | null = null;
      try {
        found = await invoke("get_ely_avatar", { username: name });
      } catch (e) {
        debug("[avatar]", `get_ely_avatar failed for ${name}`, e);
      }
      if (!found) found = await cropSkinFace(await elySkinUrl(name), size);
      writeAvatarCache(key, found);
      return found;
    } catch (e) {
      debug("[avatar]", `no Ely.by head for ${name}`, e);
      return null;
    }
  });
  return picture ?? fallback;
}

/** The head for an identity: Ely.by first, then the Minecraft uuid; the default face when empty. */
export async function profileHeadAvatar(identity: AvatarIdentity, fallback: string, size = 64): Promise<string> {
  if (isEmptyIdentity(identity)) {
    try {
      return await defaultSkinFace(size);
    } catch (e) {
      debug("[avatar]", "default skin face failed", e);
      return fallback;
    }
  }
  const ely = trimmedText(identity.ely_username);
  if (ely) {
    const head = await elyHeadAvatar(ely, fallback, size);
    if (head !== fallback) return head;
  }
  const uuid = trimmedText(identity.mc_uuid);
  if (uuid) {
    const key = mcCacheKey(uuid);
    const cached = readAvatarCache(key);
    if (cached) return cached;
    const picture = await sharedLookup(key, 0, async () => {
      try {
        const found = await invoke("get_mc_avatar", { uuid });
        if (found) writeAvatarCache(key, found);
        return found;
      } catch (e) {
        debug("[avatar]", `get_mc_avatar failed for ${uuid}`, e);
        return null;
      }
    });
    if (picture) return picture;
  }
  return fallback;
}

/** A person known by nickname and maybe an Ely.by name or Minecraft uuid: their head, else their letter. */
export async function nicknameAvatar(
  entry: { nickname: string; ely_username?: string | null; mc_uuid?: string | null },
  size = 64,
): Promise<string> {
  const placeholder = letterAvatar(trimmedText(entry.nickname) || "?");
  if (!trimmedText(entry.ely_username) && !trimmedText(entry.mc_uuid)) return placeholder;
  const identity = { nickname: entry.nickname, ely_username: entry.ely_username ?? null, ely_uuid: null, mc_uuid: entry.mc_uuid ?? null };
  return profileHeadAvatar(identity, placeholder, size);
}

async function objectUrlOf(url: string): Promise<string> {
  return URL.createObjectURL(await fetchPicture(url));
}

/**
 * The whole skin texture for the 3-D preview. Addresses starting "blob:" were made here for a
 * fetched file: the caller releases them (URL.revokeObjectURL) when it moves on.
 */
export async function resolveSkinTexture(identity: AvatarIdentity): Promise<string> {
  if (isEmptyIdentity(identity)) return DEFAULT_SKIN;
  const ely = trimmedText(identity.ely_username);
  if (ely) {
    try {
      const skin = await invoke("get_ely_skin", { username: ely });
      if (skin) return skin;
    } catch (e) {
      debug("[skin]", `get_ely_skin failed for ${ely}`, e);
    }
  }
  const uuid = trimmedText(identity.mc_uuid);
  if (uuid) {
    let skin: string | null = null;
    try {
      skin = await invoke("get_mc_skin", { uuid });
    } catch (e) {
      debug("[skin]", `get_mc_skin failed for ${uuid}`, e);
    }
    if (skin) return skin;
    try {
      return await objectUrlOf(await renderUrl(uuid));
    } catch (e) {
      debug("[skin]", `render fallback failed for ${uuid}`, e);
    }
  }
  if (ely) return objectUrlOf(await elySkinUrl(ely));
  return DEFAULT_SKIN;
}

/**
 * Puts another player's skin on the signed-in Microsoft account and answers its texture. A blank
 * name and an unknown player are this module's own failures; a refusal of the command stays the
 * command's text.
 */
export async function applySkinByUsername(username: string): Promise<string> {
  const name = username.trim();
  if (!name) throw new SkinOperationError("Username is empty");
  const skin = await invoke("apply_mc_skin_by_username", { username: name });
  if (skin === null) throw new SkinOperationError("Player not found");
  return skin;
}

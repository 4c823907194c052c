// Head pictures remembered for a day: a map for the life of the page over the page's local storage,
// which keeps them across restarts. An entry is fresh up to and including its expiry moment.
import { storageArea } from "../../state/storage";
const STORAGE_PREFIX = "ely_avatar_cache_v1:";
export const AVATAR_CACHE_LIFETIME_MS = 86_400_000;

interface Entry {
  src: string;
  expiresAt: number;
}

const memory = new Map<string, Entry>();

const storage = () => storageArea();

/** The cache key of an Ely.by user name: the trimmed name in lower case. */
export const elyCacheKey = (username: string): string => username.trim().toLowerCase();
/** The cache key of a Minecraft uuid: "mc:" and the trimmed uuid in lower case, dashes kept. */
export const mcCacheKey = (uuid: string): string => `mc:${uuid.trim().toLowerCase()}`;

function parseEntry(text: string | null): Entry | null {
  if (text === null) return null;
  try {
    const v = JSON.parse(text) as unknown;
    if (typeof v !== "object" || v === null) return null;
    const { src, expiresAt } = v as Record<string, unknown>;
    if (typeof src !== "string" || typeof expiresAt !== "number" || !Number.isFinite(expiresAt)) return null;
    return { src, expiresAt };
  } catch {
    return null;
  }
}

export function readAvatarCache(key: string): string | null {
  const now = Date.now();
  const held = memory.get(key);
  if (held) {
    if (now <= held.expiresAt) return held.src;
    memory.delete(key);
  }
  const store = storage();
  if (!store) return null;
  try {
    const stored = parseEntry(store.getItem(STORAGE_PREFIX + key));
    if (!stored) return null;
    if (now > stored.expiresAt) {
      store.removeItem(STORAGE_PREFIX + key);
      return null;
    }
    memory.set(key, stored);
    return stored.src;
  } catch (e) {
    console.debug("[avatar] failed to read Ely disk cache", e);
    return null;
  }
}

export function writeAvatarCache(key: string, src: string): void {
  const entry = { src, expiresAt: Date.now() + AVATAR_CACHE_LIFETIME_MS };
  memory.set(key, entry);
  try {
    storage()?.setItem(STORAGE_PREFIX + key, JSON.stringify(entry));
  } catch (e) {
    console.debug("[avatar] failed to persist Ely disk cache", e);
  }
}

/** Empties both levels (Settings' cache clearing). */
export function clearAvatarCache(): void {
  memory.clear();
  const store = storage();
  if (!store) return;
  try {
    const keys: string[] = [];
    for (let i = 0; i < store.length; i++) {
      const k = store.key(i);
      if (k !== null && k.startsWith(STORAGE_PREFIX)) keys.push(k);
    }
    for (const k of keys) store.removeItem(k);
  } catch (e) {
    console.debug("[avatar] failed to clear Ely disk cache", e);
  }
}

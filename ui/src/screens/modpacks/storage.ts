// Guarded page storage for the tab's own keys, and the shared in-memory profile list.
import { MemoryCache } from "../../components";
import type { ProfileSummary } from "../../bridge/generated";

export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // a full or blocked storage keeps the value in memory only
  }
}

export function removeLocal(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // ignored
  }
}

const PROFILES_KEY = "profiles";
const PROFILES_MAX_AGE_MS = 8000;

export const profileCache = {
  get: () => MemoryCache.get<ProfileSummary[]>(PROFILES_KEY, PROFILES_MAX_AGE_MS),
  set: (list: ProfileSummary[]) => MemoryCache.set(PROFILES_KEY, list),
};

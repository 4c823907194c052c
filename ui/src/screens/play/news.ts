// The news repository: fetching a file over its mirrors (first answer wins), the lenient reading of
// its JSON, and the banners of the Play tab with their five-minute cache.
import { MemoryCache } from "../../components/memoryCache";
import { loadPageOrigins, pageOrigins } from "../../bridge/origins";
import { abortError, isAbortError, withDeadline } from "../../state/deadline";

/** The news repository, first on the raw-content host, then on the CDN mirror (the back end's defaults). */
export const DEFAULT_NEWS_MIRROR_BASES = [
  "https://raw.githubusercontent.com/pellmore/tarnwick-news/main/",
  "https://cdn.jsdelivr.net/gh/pellmore/tarnwick-news@main/",
] as const;

const withSlash = (b: string) => (b.endsWith("/") ? b : `${b}/`);

/** The news bases in force: the back end's address table once it has answered, else the defaults. */
export function newsMirrorBases(): readonly [string, string] {
  const origins = pageOrigins();
  if (origins && origins.news && origins.news_mirror) return [withSlash(origins.news), withSlash(origins.news_mirror)];
  return DEFAULT_NEWS_MIRROR_BASES;
}

/** Waits for the address table (the defaults stay when the back end cannot tell). */
export async function newsBasesReady(): Promise<void> {
  await loadPageOrigins().catch(() => null);
}

const stripLeadingSlash = (path: string) => path.replace(/^\.?\//, "");

export function mirrorUrlsFor(path: string, now = Date.now()): string[] {
  const clean = stripLeadingSlash(path);
  return newsMirrorBases().map((base) => `${base}${clean}?t=${now}`);
}

/**
 * One file over the mirrors, in order. An attempt is the request, its body and `read` (the reading
 * of that body) under one timer of `timeoutMs`: a host that stalls before or after its head, answers
 * a status other than 2xx, or sends what `read` cannot read, hands over to the next address. Without
 * `read` the response itself is the answer (its body then read after the timer).
 */
export async function fetchFromMirrors<T = Response>(
  urls: readonly string[],
  options: RequestInit & { timeoutMs?: number; signal?: AbortSignal; read?: (response: Response) => Promise<T> } = {},
): Promise<T> {
  const { timeoutMs = 5000, signal, read = (r: Response) => Promise.resolve(r as T), ...init } = options;
  let lastError: unknown = null;
  for (const url of urls) {
    try {
      return await withDeadline(timeoutMs, signal, async (attempt) => {
        const response = await fetch(url, { cache: "no-store", ...init, signal: attempt });
        if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
        return read(response);
      });
    } catch (e) {
      if (signal?.aborted) throw isAbortError(e) ? e : abortError();
      lastError = e;
    }
  }
  throw lastError ?? new Error("All mirrors failed");
}

/**
 * JSON as people write it by hand: when the text does not parse, the commas missing between items
 * on separate lines are put in and the text is parsed again.
 */
export function parseLenientJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    const repaired = text
      .replace(/(["\d]|\btrue|\bfalse|\bnull)(\s*\n\s*)(?=")/g, "$1,$2")
      .replace(/\}(\s*\n\s*)(?=\{)/g, "},$1")
      .replace(/\](\s*\n\s*)(?=\[)/g, "],$1");
    return JSON.parse(repaired);
  }
}

/** One banner of "banner.json"; every key of the file's entry is kept. */
export interface NewsBanner {
  imageUrl: string;
  title?: string;
  subtitle?: string;
  link?: string;
  type?: string;
  ip?: string;
  [key: string]: unknown;
}

const SCHEME = /^https?:\/\//i;

/** Host and port of a banner's server, from the first of its address keys that gives one. */
export function extractServerAddress(banner: Record<string, unknown>): string {
  for (const key of ["ip", "IP", "Ip", "serverIp"]) {
    const value = banner[key];
    if (typeof value !== "string") continue;
    const address = value.trim().replace(SCHEME, "").split(/[/?#]/)[0].trim();
    if (address) return address;
  }
  return "";
}

export function normalizeBanners(value: unknown): NewsBanner[] {
  let list: unknown[] = [];
  if (Array.isArray(value)) list = value;
  else if (value && typeof value === "object") {
    const record = value as Record<string, unknown>;
    if (Array.isArray(record.banners)) list = record.banners;
    else if ("imageUrl" in record) list = [record];
  }
  return list
    .filter((e): e is Record<string, unknown> => !!e && typeof e === "object" && typeof (e as { imageUrl?: unknown }).imageUrl === "string" && ((e as { imageUrl: string }).imageUrl.trim() !== ""))
    .map((entry) => {
      const copy: Record<string, unknown> = { ...entry };
      if (typeof entry.type === "string" && entry.type.trim()) copy.type = entry.type.trim();
      const ip = extractServerAddress(entry);
      if (ip) copy.ip = ip;
      return copy as NewsBanner;
    });
}

export const BANNERS_CACHE_KEY = "play-banners";
export const BANNERS_MAX_AGE_MS = 300_000;

const isPopup = (b: NewsBanner) => typeof b.type === "string" && b.type.trim().toLowerCase() === "popup";

/** The banners of one "banner.json" text; fails when it does not parse or holds no usable banner. */
export function readBanners(text: string): NewsBanner[] {
  let list: NewsBanner[];
  try {
    list = normalizeBanners(parseLenientJson(text));
  } catch (first) {
    // Two strings on separate lines without the comma between them, anywhere in the text.
    const second = normalizeBanners(JSON.parse(text.replace(/"(\s*\n\s*)"/g, '",$1"')));
    if (second.length === 0) throw first;
    list = second;
  }
  if (list.length === 0) throw new Error("Invalid banner format");
  return list;
}

/** Fetches, reads and caches the banners; a mirror whose file does not read gives way to the next. */
export async function loadBanners(signal?: AbortSignal): Promise<NewsBanner[]> {
  await newsBasesReady();
  const list = await fetchFromMirrors(mirrorUrlsFor("banner.json"), { signal, read: async (r) => readBanners(await r.text()) });
  MemoryCache.set(BANNERS_CACHE_KEY, list);
  return list;
}

/** The cached banners when they are younger than the limit. */
export function cachedBanners(maxAgeMs = BANNERS_MAX_AGE_MS): NewsBanner[] | undefined {
  return MemoryCache.get<NewsBanner[]>(BANNERS_CACHE_KEY, maxAgeMs);
}

export function firstPopupBanner(list: readonly NewsBanner[]): NewsBanner | undefined {
  return list.find(isPopup);
}

/** The banners the Play tab's strip shows: all but the update announcement. */
export function stripBanners(list: readonly NewsBanner[]): NewsBanner[] {
  return list.filter((b) => !isPopup(b));
}

/** A banner picture's address: full addresses as they are, paths under the raw-content base. */
export function resolveNewsAsset(path: string): string {
  if (!path) return path;
  const trimmed = path.trim();
  if (SCHEME.test(trimmed)) return trimmed;
  return newsMirrorBases()[0] + stripLeadingSlash(trimmed);
}

// Fetching a file of the news repository over its mirrors, first answer wins.
import { NEWS_MIRROR_BASES } from "./buildConfig";

export function mirrorUrlsFor(path: string, now = Date.now()): string[] {
  const clean = path.replace(/^\.?\//, "");
  return NEWS_MIRROR_BASES.map((base) => `${base}${clean}?t=${now}`);
}

const abortError = () => new DOMException("Aborted", "AbortError");

export async function fetchFromMirrors(
  urls: readonly string[],
  options: RequestInit & { timeoutMs?: number; signal?: AbortSignal } = {},
): Promise<Response> {
  const { timeoutMs = 5000, signal, ...init } = options;
  let lastError: unknown = null;
  for (const url of urls) {
    if (signal?.aborted) throw abortError();
    const attempt = new AbortController();
    const timer = setTimeout(() => attempt.abort(), timeoutMs);
    const onOuterAbort = () => attempt.abort();
    signal?.addEventListener("abort", onOuterAbort);
    try {
      const response = await fetch(url, { cache: "no-store", ...init, signal: attempt.signal });
      if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
      return response;
    } catch (e) {
      if (signal?.aborted) throw e instanceof DOMException && e.name === "AbortError" ? e : abortError();
      lastError = e;
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener("abort", onOuterAbort);
    }
  }
  throw lastError ?? new Error("All mirrors failed");
}

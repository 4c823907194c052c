// Values kept in memory for this page, each with the time it was stored.

const entries = new Map<string, { value: unknown; storedAt: number }>();

export const MemoryCache = {
  get<T>(key: string, maxAgeMs: number): T | undefined {
    const entry = entries.get(key);
    if (!entry || Date.now() - entry.storedAt >= maxAgeMs) return undefined;
    return entry.value as T;
  },
  set(key: string, value: unknown): void {
    entries.set(key, { value, storedAt: Date.now() });
  },
  clear(key?: string): void {
    if (key === undefined) entries.clear();
    else entries.delete(key);
  },
};

// Guarded page storage: a storage that is missing, full or blocked never breaks a screen.

/** The page's storage itself, for a reader that walks its keys; null when there is none. */
export function storageArea(kind: "local" | "session" = "local"): Storage | null {
  try {
    return (kind === "local" ? globalThis.localStorage : globalThis.sessionStorage) ?? null;
  } catch {
    return null;
  }
}

export function readStored(key: string, kind: "local" | "session" = "local"): string | null {
  try {
    return storageArea(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string, kind: "local" | "session" = "local"): void {
  try {
    storageArea(kind)?.setItem(key, value);
  } catch {
    // ignored: the default applies next time
  }
}

export function removeStored(key: string, kind: "local" | "session" = "local"): void {
  try {
    storageArea(kind)?.removeItem(key);
  } catch {
    // ignored
  }
}

/** A stored JSON value, or the fallback when it is missing or malformed. */
export function readStoredJson<T>(key: string, fallback: T, valid: (v: unknown) => v is T): T {
  const raw = readStored(key);
  if (raw === null) return fallback;
  try {
    const value: unknown = JSON.parse(raw);
    return valid(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

export const STORAGE_KEYS = {
  onboardingCompleted: "mctarnwick:onboarding_completed",
  forceOnboarding: "mctarnwick:force_onboarding",
  productTourCompleted: "mctarnwick:product_tour_completed",
  forceProductTour: "mctarnwick:force_product_tour",
  socialPromptLaunches: "mctarnwick:socialPromptLaunches",
  socialPromptLastShownAt: "mctarnwick:socialPromptLastShownAt",
  sidebarOrder: "sidebar_order",
  sidebarPins: "modpacks_sidebar_pins",
} as const;

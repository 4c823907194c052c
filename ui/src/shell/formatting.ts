// Small display helpers of the shell.

/** Elapsed play time of the title bar's card: H:MM:SS from one hour on, else MM:SS. */
export function formatElapsed(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  const two = (n: number) => String(n).padStart(2, "0");
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${two(m)}:${two(s % 60)}`;
}

const LOADER_NAMES: Record<string, string> = {
  vanilla: "Vanilla",
  forge: "Forge",
  fabric: "Fabric",
  quilt: "Quilt",
  neoforge: "NeoForge",
};

/** A loader's display name, compared without case; unknown loaders stay as given. */
export function loaderDisplayName(loader: string | null | undefined): string {
  const raw = loader ?? "";
  return LOADER_NAMES[raw.toLowerCase()] ?? raw;
}

/** A seconds-since-epoch time as a long date with a short time, or "—". */
export function formatProfileDate(seconds: unknown, locale: string): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "—";
  try {
    return new Date(seconds * 1000).toLocaleString(locale, { dateStyle: "long", timeStyle: "short" });
  } catch {
    return "—";
  }
}

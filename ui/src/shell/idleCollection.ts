// A collection of the page's garbage once the screens have been left alone for a while.
//
// The script engine collects fully only when its heap grows past a limit it sets itself, and a
// launcher's page grows slowly: the elements, layout and listeners of every screen that was left stay
// in memory until then, tens of MiB after a session of screen changes. The window's own start-up
// flags make a collection available to the page (`gc`); where it is missing (a plain browser) nothing
// is done.

type Collect = (options?: object) => unknown;

export const QUIET_MS = 10_000;

// The engine's collection, asked to give the freed memory back as well.
export function engineCollection(): (() => void) | null {
  const gc = (globalThis as { gc?: Collect }).gc;
  if (typeof gc !== "function") return null;
  return () => {
    try {
      gc({ type: "major", execution: "sync", flavor: "last-resort" });
    } catch {
      // a refused collection changes nothing the player sees
    }
  };
}

let pending: ReturnType<typeof setTimeout> | null = null;

/** Called on a screen change: one collection `quietMs` after the last of a run of changes. */
export function collectWhenQuiet(collect: (() => void) | null = engineCollection(), quietMs = QUIET_MS): void {
  if (!collect) return;
  if (pending !== null) clearTimeout(pending);
  pending = setTimeout(() => {
    pending = null;
    collect();
  }, quietMs);
}

// Which profiles' icons changed during this run. Every tile of a profile (the Modpacks tab, the
// sidebar, the title bar, the information dialog) reads its revision, so one change redraws them all,
// also when the new picture lands under the same file name as the old one.
import { useSyncExternalStore } from "react";

let revisions: Readonly<Record<string, number>> = {};
const listeners = new Set<() => void>();

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

/** Tells every tile of the profile that its icon changed. */
export function noteProfileIconChanged(profileId: string): void {
  revisions = { ...revisions, [profileId]: (revisions[profileId] ?? 0) + 1 };
  for (const listener of listeners) listener();
}

/** The icon revisions of all profiles (0 for a profile whose icon did not change). */
export function useProfileIconRevisions(): Readonly<Record<string, number>> {
  return useSyncExternalStore(subscribe, () => revisions);
}

/** The icon revision of one profile. */
export function useProfileIconRevision(profileId: string): number {
  return useSyncExternalStore(subscribe, () => revisions[profileId] ?? 0);
}

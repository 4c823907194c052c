// What is installed changed: an install ended (or a version was removed) on some screen. Every view
// that shows installed signs reads the installed versions again; none keeps its own guess.
const listeners = new Set<() => void>();

export function installedVersionsChanged(): void {
  for (const l of [...listeners]) l();
}

export function onInstalledVersionsChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

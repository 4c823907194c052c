// The game session's rules that need no screen: the loaders' own commands and answers, the texts of
// a failed list load, and the install's idle state.
import type { InstallState } from "../screens/play/playSession";
import type { Loader } from "../screens/play/playRules";

export type LaunchContext = { kind: "modpack"; startedAt: string } | { kind: "server"; serverAddress: string; startedAt: string } | Record<string, unknown>;

export const IDLE_INSTALL: InstallState = { installing: false, paused: false, jobId: null };
export const OFFLINE_JOIN_REFUSED = "Войти в мир друга нельзя в офлайн-режиме. Войдите через Microsoft или Ely на вкладке Аккаунты.";

/** The `version` of a loader list's first entry, or none. */
export function firstLoaderVersion(list: unknown): string | null {
  const first: unknown = Array.isArray(list) ? list[0] : undefined;
  const v = first && typeof first === "object" ? (first as { version?: unknown }).version : undefined;
  return typeof v === "string" && v ? v : null;
}

/** The command that lists the game versions a Fabric or Quilt loader is installed for; none for other loaders. */
export function installedLoaderGamesCommand(loader: Loader) {
  if (loader !== "fabric" && loader !== "quilt") return null;
  return loader === "fabric" ? "list_installed_fabric_game_versions" : "list_installed_quilt_game_versions";
}

export function versionsLoadErrorKey(loader: Loader): string {
  return loader === "forge" ? "app.errors.forgeVersionsLoadFailed" : loader === "neoforge" ? "app.errors.neoforgeVersionsLoadFailed" : "app.errors.versionsLoadFailed";
}

// The Modrinth API as the page calls it: plain GETs at the origin of the back end's address table,
// every request abortable, any status but 2xx a failure "Modrinth HTTP <status>".
import { loadPageOrigins, pageOrigins } from "../../bridge/origins";
import { modrinthSearchParams, modrinthVersionParams, type CatalogQuery, type ContentType, type LoaderFilter } from "./catalogModel";

export const DEFAULT_MODRINTH_API = "https://api.modrinth.com";

async function apiBase(): Promise<string> {
  await loadPageOrigins().catch(() => null);
  const origin = pageOrigins()?.modrinth_api || DEFAULT_MODRINTH_API;
  return origin.replace(/\/+$/, "");
}

/** A Modrinth answer with a status other than 2xx. */
export class ModrinthHttpError extends Error {
  constructor(readonly status: number) {
    super(`Modrinth HTTP ${status}`);
  }
}

export async function modrinthGet<T = unknown>(path: string, params: URLSearchParams | null, signal?: AbortSignal): Promise<T> {
  const query = params && [...params.keys()].length ? `?${params.toString()}` : "";
  const response = await fetch(`${await apiBase()}${path}${query}`, { signal });
  if (!response.ok) throw new ModrinthHttpError(response.status);
  return (await response.json()) as T;
}

const projectPath = (id: string) => `/v2/project/${encodeURIComponent(id)}`;

export async function searchModrinth(q: CatalogQuery, signal?: AbortSignal): Promise<{ hits: Record<string, unknown>[]; total: number }> {
  const answer = await modrinthGet<{ hits?: unknown; total_hits?: unknown }>("/v2/search", modrinthSearchParams(q), signal);
  const hits = Array.isArray(answer.hits) ? (answer.hits as Record<string, unknown>[]) : [];
  return { hits, total: typeof answer.total_hits === "number" ? answer.total_hits : hits.length };
}

export const modrinthProject = (id: string, signal?: AbortSignal) => modrinthGet<Record<string, unknown>>(projectPath(id), null, signal);

export async function modrinthProjectVersions(
  id: string,
  filter: { gameVersion: string; loader: LoaderFilter; type: ContentType } | null,
  signal?: AbortSignal,
): Promise<Record<string, unknown>[]> {
  const params = filter ? modrinthVersionParams(filter.gameVersion, filter.loader, filter.type) : null;
  const list = await modrinthGet<unknown>(`${projectPath(id)}/version`, params, signal);
  return Array.isArray(list) ? (list as Record<string, unknown>[]) : [];
}

export async function modrinthTags<T>(kind: "game_version" | "category", signal?: AbortSignal): Promise<T[]> {
  const list = await modrinthGet<unknown>(`/v2/tag/${kind}`, null, signal);
  return Array.isArray(list) ? (list as T[]) : [];
}

/** Every file name of every version (installed detection). */
export function versionFileNames(versions: readonly Record<string, unknown>[]): string[] {
  return versions.flatMap((v) => (Array.isArray(v.files) ? (v.files as { filename?: unknown }[]) : []).flatMap((f) => (typeof f.filename === "string" ? [f.filename] : [])));
}

// The content catalog's names: providers, content types, filters and the list's records.
export type Provider = "modrinth" | "curseforge";
export type ContentType = "mod" | "resourcepack" | "shader" | "modpack";
export type SortId = "relevance" | "downloads" | "popularity" | "updated" | "newest";
export type Environment = "any" | "required" | "optional" | "unsupported";
export type LoaderFilter = "any" | "forge" | "fabric" | "quilt" | "neoforge";
export type Source = "catalog" | "recent";
export type Layout = "list" | "grid";

export const PROVIDERS: readonly Provider[] = ["modrinth", "curseforge"];
export const CONTENT_TYPES: readonly ContentType[] = ["mod", "resourcepack", "shader", "modpack"];
export const CONTENT_TAB_KEYS: Record<ContentType, string> = {
  mod: "mods.tab.mods",
  resourcepack: "mods.tab.resources",
  shader: "mods.tab.shaders",
  modpack: "mods.tab.modpacks",
};
export const SORTS: readonly SortId[] = ["relevance", "downloads", "popularity", "updated", "newest"];
export const ENVIRONMENTS: readonly Environment[] = ["any", "required", "optional", "unsupported"];
export const LOADER_CHOICES: readonly { value: LoaderFilter; label: string | null }[] = [
  { value: "forge", label: "Forge" },
  { value: "fabric", label: "Fabric" },
  { value: "quilt", label: "Quilt" },
  { value: "neoforge", label: "NeoForge" },
  { value: "any", label: null },
];
export const PAGE_SIZE = 30;
export const RECENT_LIMIT = 20;

/** The profile folder a content type's files go to; a modpack has none. */
export function folderFor(type: ContentType): string {
  return type === "mod" ? "mods" : type === "resourcepack" ? "resourcepacks" : type === "shader" ? "shaderpacks" : "";
}

export interface CatalogQuery {
  provider: Provider;
  contentType: ContentType;
  query: string;
  gameVersion: string;
  loader: LoaderFilter;
  page: number;
  sort: SortId;
  categories: readonly string[];
  client: Environment;
  server: Environment;
}

export interface CatalogCategory {
  id: string;
  name: string;
  slug: string;
}

export interface CatalogProject {
  key: string;
  slug: string;
  title: string;
  description: string;
  icon_url: string | null;
  downloads: number;
  follows: number;
  author: string;
  project_type: string;
}

export interface RecentProject {
  provider: Provider;
  id: string;
  slug: string;
  title: string;
  iconUrl: string | null;
  contentType: ContentType;
  savedAt: number;
}

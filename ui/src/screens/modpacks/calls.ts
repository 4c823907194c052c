// The Modpacks tab's readers that turn loose answers into records, the item metadata by file name,
// and the shell's file dialog.
import { dialogs } from "../../bridge";
import type { ProfileItemMetadata } from "../../bridge/generated";
import type { LoaderVersionEntry } from "./logic";

type Loose = Record<string, unknown>;
const isObject = (v: unknown): v is Loose => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The shell's open dialog; answers the chosen paths (none when cancelled). */
export async function chooseFiles(options: { multiple?: boolean; directory?: boolean; filters?: FileFilter[] }): Promise<string[]> {
  const answer = await dialogs.open({ multiple: options.multiple ?? false, directory: options.directory ?? false, filters: options.filters ?? [] });
  const list = Array.isArray(answer) ? answer : [answer];
  return list.filter((p): p is string => typeof p === "string" && p.trim() !== "");
}

export const IMAGE_FILTER: FileFilter = { name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] };

export function readLoaderVersions(answer: unknown): LoaderVersionEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((e) => {
    if (typeof e === "string") return [{ version: e, channel: null }];
    if (!isObject(e)) return [];
    const version = text(e.version) ?? text(e.id);
    return version ? [{ version, channel: text(e.channel) }] : [];
  });
}

export interface ForgeBuild {
  id: string | null;
  mc_version: string | null;
  forge_build: string | null;
  installer_url: string | null;
}

export function readForgeBuilds(answer: unknown): ForgeBuild[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(isObject).map((e) => ({
    id: text(e.id),
    mc_version: text(e.mc_version),
    forge_build: text(e.forge_build),
    installer_url: text(e.installer_url),
  }));
}

export interface ImportProgress {
  phase: string;
  current: number | null;
  total: number | null;
  message: string | null;
}

export function readProgress(p: Loose): ImportProgress {
  return { phase: text(p.phase) ?? "", current: num(p.current), total: num(p.total), message: text(p.message) };
}

/** The answer of `resolve_profile_item_metadata` keyed by file name, as the rows look it up. */
export function metadataByName(answer: ProfileItemMetadata[]): Map<string, ProfileItemMetadata> {
  return new Map(answer.map((item) => [item.filename, item]));
}

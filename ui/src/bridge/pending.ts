// Commands and events the page already uses but the back end does not declare yet.
//
// Until a name lands in the back end it answers "Command … not found"; callers log that and go on.
// When the back end declares a command or event, move its name out of these lists, call it through
// the typed `invoke`/`listen` of index.ts, and replace the record and reader below by the generated
// type. A test fails while a name here is also declared by the back end.
import { invokeRaw, listenRaw } from "./raw";
import type { Unlisten } from "./transport";

export const PENDING_COMMANDS = [
  "resolve_profile_item_metadata",
  "download_curseforge_modpack_and_import",
  "check_profile_incompatible_content",
] as const;

export type PendingCommand = (typeof PENDING_COMMANDS)[number];

export const PENDING_EVENTS = [
] as const;

export type PendingEvent = (typeof PENDING_EVENTS)[number];

/** Calls a command whose answer the back end does not declare yet; narrow it with a reader below. */
export function invokePending(name: PendingCommand, args: Record<string, unknown> = {}): Promise<unknown> {
  return invokeRaw(name, args);
}

/** Receives an event whose payload the back end does not declare yet. */
export function listenPending(event: PendingEvent, handler: (payload: unknown) => void): Unlisten {
  return listenRaw(event, (payload) => handler(payload));
}

/** `download_curseforge_modpack_and_import`'s answer: the new profile. */
export function readImportedProfile(value: unknown): import("./generated").ProfileSummary {
  const v = value as { id?: unknown } | null;
  if (!v || typeof v !== "object" || typeof v.id !== "string") throw new Error("The modpack import gave no profile");
  return v as import("./generated").ProfileSummary;
}

/** One mod of `check_profile_incompatible_content`'s answer: no release for the profile's game version. */
export interface IncompatibleContentItem {
  filename: string;
  enabled: boolean;
  title: string;
  projectId: string;
}

export function readIncompatibleItems(value: unknown): IncompatibleContentItem[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((v) =>
    v && typeof v === "object" && typeof v.filename === "string"
      ? [{ filename: v.filename, enabled: v.enabled !== false, title: typeof v.title === "string" ? v.title : "", projectId: typeof v.projectId === "string" ? v.projectId : "" }]
      : [],
  );
}

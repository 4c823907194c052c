// Commands and events the page already uses but the back end does not declare yet.
//
// Until a name lands in the back end it answers "Command … not found"; callers log that and go on.
// When the back end declares a command or event, move its name out of these lists, call it through
// the typed `invoke`/`listen` of index.ts, and replace the record and reader below by the generated
// type. A test fails while a name here is also declared by the back end.
import { invokeRaw, listenRaw } from "./raw";
import type { Unlisten } from "./transport";

export const PENDING_COMMANDS = [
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

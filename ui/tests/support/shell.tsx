// An in-memory bridge for page tests: commands answer from a table (a missing entry answers as the
// back end does for a command it lacks), events are sent by the test. Rendering the whole shell on
// it: appShell.tsx.
import { act } from "react";
import { vi } from "vitest";
import type { EventHandler, Transport } from "../../src/bridge";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export type Answer = { ok: unknown } | { err: unknown } | { hold: true };
export function fakeBridge(table: Record<string, Answer>) {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const handlers = new Map<string, Set<EventHandler>>();
  const transport: Transport = {
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const answer = table[cmd];
      if (!answer) return Promise.reject(`Command ${cmd} not found`);
      if ("hold" in answer) return new Promise(() => undefined);
      return "err" in answer ? Promise.reject(answer.err) : Promise.resolve(structuredClone(answer.ok));
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h(payload, event));
  return { transport, calls, emit };
}

export const BASE: Record<string, Answer> = {
  get_settings: { ok: { interface_language: "en", onboarding_completed: true } },
  set_settings: { ok: null },
  get_system_memory_gb: { ok: 16 },
  get_profiles: { ok: [] },
  get_selected_profile: { ok: null },
  take_pending_profile_launch: { ok: null },
  take_pending_mrpack_open: { ok: null },
  discord_presence_update: { ok: null },
  reset_download_cancel: { ok: null },
  "plugin:app|version": { ok: "3.2.12" },
};

export async function flush() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

/** Before each test: no outside address answers, and the expected console lines stay quiet. */
export function quietPage() {
  // Nothing leaves the machine: the remote notifications fail at once.
  vi.stubGlobal("fetch", vi.fn(() => Promise.reject(new TypeError("offline"))));
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
}

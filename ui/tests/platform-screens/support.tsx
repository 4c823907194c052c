// A scripted platform for the platform screens' tests: each "METHOD /path" answers from a queue (the
// last answer repeats), every request is logged, and a session can be stored before mounting.
import { act, type ReactNode } from "react";
import { afterEach, beforeEach, vi } from "vitest";
import { setTransportForTests, type Transport } from "../../src/bridge";
import { resetPageOriginsForTests } from "../../src/bridge/origins";
import { translatorFor } from "../../src/i18n";
import { setFetcherForTests } from "../../src/platform/apiClient";
import { resetAuthForTests, storeSessionTokens } from "../../src/platform/auth";
import { WS_EVENT } from "../../src/platform/socket";
import { LanguageProvider } from "../../src/state/contexts";
import { render } from "../support/render";

export const BASE = "http://127.0.0.1:7100";

function b64url(text: string) {
  return btoa(String.fromCharCode(...new TextEncoder().encode(text))).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}
export const jwt = (payload: Record<string, unknown>) => `${b64url('{"alg":"none"}')}.${b64url(JSON.stringify(payload))}.`;
export const freshToken = (sub = "u1") => jwt({ exp: Math.floor(Date.now() / 1000) + 3600, sub });

export type Reply = { status: number; body?: unknown } | Error | { hold: true };
export interface Sent {
  method: string;
  path: string;
  auth: string | null;
  body: unknown;
}

export let sent: Sent[] = [];
let routes: Record<string, Reply[]> = {};

/** Sets the answers; a request without one gets 404. */
export function answer(table: Record<string, Reply | Reply[]>) {
  for (const [k, v] of Object.entries(table)) routes[k] = Array.isArray(v) ? [...v] : [v];
}
export const requests = (method: string, path: string) => sent.filter((r) => r.method === method && r.path === path);

export type Invoked = { cmd: string; args: unknown };
export let invoked: Invoked[] = [];
let commands: Record<string, { ok: unknown } | { err: unknown }> = {};
/** The back-end commands the screens call (get_profile, the opener). */
export function commandAnswers(table: Record<string, { ok: unknown } | { err: unknown }>) {
  commands = { ...commands, ...table };
}

beforeEach(() => {
  localStorage.clear();
  resetAuthForTests();
  resetPageOriginsForTests();
  sent = [];
  invoked = [];
  routes = {
    "GET /auth/email/status": [{ status: 200, body: { required: false } }],
    "GET /auth/discord/status": [{ status: 200, body: { enabled: false } }],
  };
  commands = {};
  const transport: Transport = {
    invoke: async (cmd, args) => {
      invoked.push({ cmd, args });
      if (cmd === "get_page_origins") return { platform_api: BASE };
      const c = commands[cmd];
      if (!c) throw `Command ${cmd} not found`;
      if ("err" in c) throw c.err;
      return structuredClone(c.ok);
    },
    listen: () => () => undefined,
  };
  setTransportForTests(transport);
  setFetcherForTests(async (url, init) => {
    const path = url.slice(BASE.length);
    const method = init.method ?? "GET";
    const headers = new Headers(init.headers);
    sent.push({ method, path, auth: headers.get("Authorization"), body: init.body ? JSON.parse(String(init.body)) : null });
    const queue = routes[`${method} ${path}`];
    if (!queue) return new Response('{"error":"no route"}', { status: 404, statusText: "Not Found" });
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    if (next instanceof Error) throw next;
    if ("hold" in next) return new Promise<Response>(() => undefined);
    if (next.status === 204) return new Response(null, { status: 204 });
    return new Response(JSON.stringify(next.body ?? {}), { status: next.status, statusText: "Status" });
  });
});
afterEach(() => {
  vi.useRealTimers();
  setFetcherForTests(null);
  setTransportForTests(null);
});

/** Stores a signed-in session (fresh access token, a refresh token). */
export function signIn(sub = "u1") {
  storeSessionTokens(freshToken(sub), "refresh-1");
}

export function mount(node: ReactNode, language = "en"): HTMLElement {
  const t = translatorFor(language);
  return render(<LanguageProvider value={{ language: language as "en", setLanguage: () => undefined, t }}>{node}</LanguageProvider>);
}

/** Lets the scripted answers and the renders they cause settle. */
export async function settle(rounds = 20) {
  await act(async () => {
    for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
  });
}

export async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 200; i++) {
    if (check()) return;
    await settle(2);
  }
  throw new Error(`never happened: ${what}`);
}

export function socketMessage(type: string, payload: Record<string, unknown>) {
  act(() => {
    window.dispatchEvent(new CustomEvent(WS_EVENT, { detail: { type, payload } }));
  });
}

export const byTestId = (root: ParentNode, id: string) => root.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;

/** Types into a controlled input the way React sees it. */
export function type(input: HTMLElement | null, value: string) {
  if (!input) throw new Error("no input");
  act(() => {
    const el = input as HTMLInputElement;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export function click(el: HTMLElement | null) {
  if (!el) throw new Error("nothing to click");
  act(() => el.click());
}

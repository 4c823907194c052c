// A fake platform for the rooms modules: a page-origins bridge, a signed-in session and a fetcher that
// answers from a route table and logs every request.
import { setTransportForTests } from "../../src/bridge";
import { resetPageOriginsForTests } from "../../src/bridge/origins";
import { setFetcherForTests } from "../../src/platform/apiClient";
import { resetAuthForTests, storeSessionTokens } from "../../src/platform/auth";

export const BASE = "http://platform.test/api";

export interface Logged {
  method: string;
  path: string;
  auth: string | null;
  body: unknown;
  keepalive: boolean;
}
export type Answer = { status: number; body?: unknown } | Error;

export const tokenFor = (sub: string) => `e30.${btoa(JSON.stringify({ exp: Date.now() / 1000 + 3600, sub })).replace(/=+$/, "")}.`;

/** The page origins the bridge answers; `extra` is laid over the platform address. */
export function originsBridge(extra: Record<string, unknown> = {}) {
  resetPageOriginsForTests();
  setTransportForTests({
    invoke: async (cmd) => {
      if (cmd === "get_page_origins") return { platform_api: BASE, ...extra };
      throw `Command ${cmd} not found`;
    },
    listen: () => () => undefined,
  });
}

export function signIn(sub = "me") {
  resetAuthForTests();
  storeSessionTokens(tokenFor(sub), "refresh");
}

/** Routes keyed "METHOD /path"; a route's last answer repeats. */
export function fakeFetch(routes: Record<string, Answer[]>): Logged[] {
  const log: Logged[] = [];
  setFetcherForTests(async (url, init) => {
    const path = url.slice(BASE.length);
    const method = init.method ?? "GET";
    const headers = new Headers(init.headers);
    log.push({ method, path, auth: headers.get("Authorization"), body: init.body ? JSON.parse(String(init.body)) : null, keepalive: init.keepalive === true });
    const queue = routes[`${method} ${path}`];
    if (!queue) return new Response('{"error":"no route"}', { status: 404 });
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    if (next instanceof Error) throw next;
    if (next.status === 204) return new Response(null, { status: 204 });
    return new Response(JSON.stringify(next.body ?? {}), { status: next.status });
  });
  return log;
}

export function resetFakePlatform() {
  setFetcherForTests(null);
  setTransportForTests(null);
  resetPageOriginsForTests();
  localStorage.clear();
}

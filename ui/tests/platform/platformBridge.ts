// Test stand-ins for the platform modules. A fake bridge: the page origins name the platform at `base`; the
// application version answers when given; every other command is unknown.
import { setTransportForTests } from "../../src/bridge";
import { resetPageOriginsForTests } from "../../src/bridge/origins";
import { setFetcherForTests } from "../../src/platform/apiClient";

export function platformBridgeAt(base: string, version?: string) {
  resetPageOriginsForTests();
  setTransportForTests({
    invoke: async (cmd) => {
      if (cmd === "get_page_origins") return { platform_api: base };
      if (cmd === "plugin:app|version" && version) return version;
      throw `Command ${cmd} not found`;
    },
    listen: () => () => undefined,
  });
}

export function b64url(text: string) {
  return btoa(String.fromCharCode(...new TextEncoder().encode(text))).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}
/** An unsigned token with the given payload, as the fake platform hands out. */
export function unsignedJwt(payload: Record<string, unknown>) {
  return `${b64url('{"alg":"none"}')}.${b64url(JSON.stringify(payload))}.`;
}

export type Answer = { status: number; body?: unknown } | Error;
export type LoggedRequest = { method: string; path: string; auth: string | null; body: unknown };

/** A platform at `base` that answers each path from a queue (the last answer repeats) and logs each request. */
export function routePlatform(base: string, routes: Record<string, Answer[]>): LoggedRequest[] {
  const log: LoggedRequest[] = [];
  setFetcherForTests(async (url, init) => {
    const path = url.slice(base.length);
    const headers = new Headers(init.headers);
    log.push({ method: init.method ?? "GET", path, auth: headers.get("Authorization"), body: init.body ? JSON.parse(String(init.body)) : null });
    const queue = routes[path];
    if (!queue) return new Response('{"error":"no route"}', { status: 404 });
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    if (next instanceof Error) throw next;
    if (next.status === 204) return new Response(null, { status: 204 });
    return new Response(typeof next.body === "string" ? next.body : JSON.stringify(next.body ?? {}), { status: next.status, statusText: "Status" });
  });
  return log;
}

import { afterEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { base64ToBytes, bytesToBase64, holdForClose, releaseHeldForClose, shellFetch } from "../../src/bridge/http";

// A back end that answers one scripted request: its head, then the body pieces in order.
function scriptedBackEnd(script: { status?: number; headers?: [string, string][]; pieces?: string[]; sendError?: string }) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const pieces = [...(script.pieces ?? [])];
  setTransportForTests({
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      switch (cmd) {
        case "plugin:http|fetch":
          return 7;
        case "plugin:http|fetch_send":
          if (script.sendError) throw script.sendError;
          return { status: script.status ?? 200, statusText: "OK", url: "", headers: script.headers ?? [], rid: 7 };
        case "plugin:http|fetch_read_body": {
          const data = pieces.shift() ?? "";
          return { data: bytesToBase64(new TextEncoder().encode(data)), done: pieces.length === 0 };
        }
        default:
          return null;
      }
    },
    listen: () => () => undefined,
  });
  return calls;
}

describe("the page's HTTP client", () => {
  afterEach(() => setTransportForTests(null));

  it("sends method, headers and body and reads the answer in pieces", async () => {
    const calls = scriptedBackEnd({ status: 201, headers: [["content-type", "application/json"]], pieces: ['{"a":', "1}"] });
    const res = await shellFetch("http://127.0.0.1:9/x", {
      method: "post",
      headers: { Authorization: "Bearer t", "Content-Type": "application/json" },
      body: '{"n":"é"}',
    });
    expect(res.status).toBe(201);
    expect(res.headers.get("content-type")).toBe("application/json");
    expect(await res.json()).toEqual({ a: 1 });
    const config = calls[0][1].clientConfig as { method: string; headers: [string, string][]; data: string };
    expect(config.method).toBe("POST");
    expect(config.headers.map(([n, v]) => [n.toLowerCase(), v])).toEqual([
      ["authorization", "Bearer t"],
      ["content-type", "application/json"],
    ]);
    expect(new TextDecoder().decode(base64ToBytes(config.data))).toBe('{"n":"é"}');
    expect(calls.filter(([c]) => c === "plugin:http|fetch_read_body")).toHaveLength(2);
  });

  it("rejects with the back end's text as an Error, and a 204 has no body to read", async () => {
    scriptedBackEnd({ sendError: "error sending request for url (http://127.0.0.1:9/x): connection refused (x)" });
    await expect(shellFetch("http://127.0.0.1:9/x")).rejects.toThrow(/error sending request .* connection refused/);
    const calls = scriptedBackEnd({ status: 204 });
    const res = await shellFetch("http://127.0.0.1:9/x", { method: "POST" });
    expect(res.status).toBe(204);
    expect(await res.text()).toBe("");
    expect(calls.map(([c]) => c)).toContain("plugin:http|fetch_cancel_body");
    expect(calls.map(([c]) => c)).not.toContain("plugin:http|fetch_read_body");
  });

  it("an abort cancels the request in the back end", async () => {
    const calls = scriptedBackEnd({ pieces: ["a", "b"] });
    const ctrl = new AbortController();
    ctrl.abort();
    await expect(shellFetch("http://127.0.0.1:9/x", { signal: ctrl.signal })).rejects.toMatchObject({ name: "AbortError" });
    expect(calls).toHaveLength(0);
    const later = new AbortController();
    const res = await shellFetch("http://127.0.0.1:9/x", { signal: later.signal });
    later.abort();
    await Promise.resolve();
    expect(calls.map(([c]) => c)).toContain("plugin:http|fetch_cancel");
    void res.body?.cancel();
  });

  it("hands keepalive on, holds a request for the close under its slot and takes it back by its id", async () => {
    const calls = scriptedBackEnd({ status: 204 });
    await shellFetch("http://127.0.0.1:9/presence/offline", { method: "POST", keepalive: true });
    holdForClose("room-leave", "http://127.0.0.1:9/rooms/leave", { method: "POST", headers: { Authorization: "Bearer t" }, body: "{}" });
    releaseHeldForClose("room-leave");
    releaseHeldForClose("room-leave"); // nothing held any more
    await new Promise((r) => setTimeout(r, 0));
    const configs = calls.filter(([c]) => c === "plugin:http|fetch").map(([, a]) => a.clientConfig as Record<string, unknown>);
    expect(configs.map((c) => [c.url, c.keepalive, c.sendOnClose])).toEqual([
      ["http://127.0.0.1:9/presence/offline", true, null],
      ["http://127.0.0.1:9/rooms/leave", null, "room-leave"],
    ]);
    expect(configs[1]).toMatchObject({ method: "POST", headers: [["Authorization", "Bearer t"]], data: bytesToBase64(new TextEncoder().encode("{}")) });
    expect(calls.filter(([c]) => c === "plugin:http|fetch_cancel")).toEqual([["plugin:http|fetch_cancel", { rid: 7 }]]);
  });

  it("base64 round-trips every byte value", () => {
    const all = new Uint8Array(256).map((_, i) => i);
    expect(base64ToBytes(bytesToBase64(all))).toEqual(all);
  });
});

import { afterEach, describe, expect, it } from "vitest";
import { invoke, listen, setTransportForTests, toAssetUrl } from "../../src/bridge";
import { findKey, socketUrl, windowLabel } from "../../src/bridge/transport";

function fakeWindow(hash: string, extra: Record<string, unknown> = {}): Window {
  return { location: { hash, host: "127.0.0.1:5000", protocol: "http:" }, ...extra } as unknown as Window;
}

describe("bridge", () => {
  afterEach(() => {
    delete window.__TARNWICK_FAKE_BRIDGE__;
    setTransportForTests(null);
  });

  it("finds the key injected by the shell or given in the address", () => {
    expect(findKey(fakeWindow("#key=abc123"))).toBe("abc123");
    expect(findKey(fakeWindow("#x=1&key=ff00"))).toBe("ff00");
    expect(findKey(fakeWindow("#key=abc", { __TARNWICK_KEY__: "def" }))).toBe("def");
    expect(findKey(fakeWindow(""))).toBe("");
    expect(windowLabel(fakeWindow("", { __TARNWICK_LABEL__: "game-console" }))).toBe("game-console");
    expect(socketUrl(fakeWindow("#key=ab"))).toBe("ws://127.0.0.1:5000/ipc?key=ab&label=main");
  });

  it("uses a fake bridge installed before the first call", async () => {
    const calls: Array<[string, unknown]> = [];
    const handlers: Record<string, (p: unknown, e: string) => void> = {};
    window.__TARNWICK_FAKE_BRIDGE__ = {
      invoke: async (cmd, args) => {
        calls.push([cmd, args]);
        if (cmd === "boom") throw "Ошибка";
        return 42;
      },
      listen: (event, cb) => {
        handlers[event] = cb;
        return () => delete handlers[event];
      },
    };
    expect(await invoke("get_settings")).toBe(42);
    await expect(invoke("boom")).rejects.toBe("Ошибка");
    expect(calls).toEqual([
      ["get_settings", {}],
      ["boom", {}],
    ]);
    const seen: unknown[] = [];
    const stop = listen("download-progress", (p) => seen.push(p));
    handlers["download-progress"]({ percent: 5 }, "download-progress");
    stop();
    expect(seen).toEqual([{ percent: 5 }]);
    expect(handlers["download-progress"]).toBeUndefined();
  });

  it("builds asset addresses with the path encoded", () => {
    expect(toAssetUrl("/home/p/a b#.png")).toMatch(/\/asset\/%2Fhome%2Fp%2Fa%20b%23\.png\?key=/);
  });
});

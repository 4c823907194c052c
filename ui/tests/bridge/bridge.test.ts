import { afterEach, describe, expect, it } from "vitest";
import { invoke, isCancellation, listen, setTransportForTests, toAssetUrl } from "../../src/bridge";
import { findKey, socketUrl, windowLabel } from "../../src/bridge/transport";
import { FALLBACK_SETTINGS } from "../../src/state/settings";

function fakeWindow(hash: string, extra: Record<string, unknown> = {}): Window {
  return { location: { hash, host: "127.0.0.1:5000", protocol: "http:" }, ...extra } as unknown as Window;
}

describe("a cancelled job's text", () => {
  it.each([
    ["Загрузка отменена пользователем", undefined, true],
    ["Task Cancelled", undefined, true],
    ["Download CANCELED", undefined, true],
    ["network down", undefined, false],
    // An import also knows the word of the interface language, beside the two spellings.
    ["Импорт отменён", "отменён", true],
    ["Download CANCELED", "отменён", true],
    ["Загрузка отменена пользователем", "abgebrochen", false],
    ["disk full", "", false],
  ] as const)("%s (%s)", (text, word, cancelled) => {
    expect(isCancellation(text, word)).toBe(cancelled);
  });
});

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
        if (cmd === "set_settings") throw "Ошибка";
        return 42;
      },
      listen: (event, cb) => {
        handlers[event] = cb;
        return () => delete handlers[event];
      },
    };
    expect(await invoke("get_settings")).toBe(42);
    await expect(invoke("set_settings", { settings: FALLBACK_SETTINGS })).rejects.toBe("Ошибка");
    expect(calls).toEqual([
      ["get_settings", {}],
      ["set_settings", { settings: FALLBACK_SETTINGS }],
    ]);
    const seen: unknown[] = [];
    const stop = listen("mrpack-open-request", (p) => seen.push(p));
    handlers["mrpack-open-request"]({ path: "/a.mrpack" }, "mrpack-open-request");
    stop();
    expect(seen).toEqual([{ path: "/a.mrpack" }]);
    expect(handlers["mrpack-open-request"]).toBeUndefined();
  });

  it("removes a handler whose registration finishes later, also when removed before that", async () => {
    const registered: string[] = [];
    const removed: string[] = [];
    let finish: () => void = () => undefined;
    setTransportForTests({
      invoke: async () => null,
      listen: (event) =>
        new Promise((resolve) => {
          finish = () => {
            registered.push(event);
            resolve(() => removed.push(event));
          };
        }),
    });
    const early = listen("mrpack-open-request", () => undefined);
    early();
    finish();
    await Promise.resolve();
    const late = listen("profile-launch-request", () => undefined);
    finish();
    await Promise.resolve();
    late();
    expect(registered).toEqual(["mrpack-open-request", "profile-launch-request"]);
    expect(removed).toEqual(["mrpack-open-request", "profile-launch-request"]);
  });

  it("builds asset addresses with the path encoded", () => {
    expect(toAssetUrl("/home/p/a b#.png")).toMatch(/\/asset\/%2Fhome%2Fp%2Fa%20b%23\.png\?key=/);
  });
});

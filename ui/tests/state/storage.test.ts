import { afterEach, describe, expect, it, vi } from "vitest";
import { readStored, readStoredJson, removeStored, storageArea, writeStored } from "../../src/state/storage";

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
});

const isList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");

describe("guarded page storage", () => {
  it("reads, writes and removes in the local or the session area", () => {
    writeStored("k", "local");
    writeStored("k", "session", "session");
    expect([readStored("k"), readStored("k", "session"), localStorage.getItem("k"), storageArea("session")?.getItem("k")]).toEqual(["local", "session", "local", "session"]);
    removeStored("k", "session");
    expect([readStored("k"), readStored("k", "session")]).toEqual(["local", null]);
  });

  it("treats a failing storage as nothing stored and never throws", () => {
    for (const method of ["getItem", "setItem", "removeItem"] as const) {
      vi.spyOn(Storage.prototype, method).mockImplementation(() => {
        throw new Error("denied");
      });
    }
    expect(readStored("k")).toBeNull();
    expect(() => writeStored("k", "v")).not.toThrow();
    expect(() => removeStored("k")).not.toThrow();
    expect(readStoredJson("k", ["fallback"], isList)).toEqual(["fallback"]);
  });

  it.each([
    ["missing", null, ["fallback"]],
    ["malformed", "{", ["fallback"]],
    ["of another shape", '{"a":1}', ["fallback"]],
    ["valid", '["a","b"]', ["a", "b"]],
  ])("a stored JSON value %s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("k", stored);
    expect(readStoredJson("k", ["fallback"], isList)).toEqual(expected);
  });
});

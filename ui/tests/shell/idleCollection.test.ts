import { afterEach, describe, expect, it, vi } from "vitest";
import { collectWhenQuiet, engineCollection, QUIET_MS } from "../../src/shell/idleCollection";

describe("the collection after screen changes", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("collects once, a quiet while after the last of a run of changes", () => {
    vi.useFakeTimers();
    const collect = vi.fn();
    for (let i = 0; i < 5; i++) {
      collectWhenQuiet(collect);
      vi.advanceTimersByTime(QUIET_MS - 1);
    }
    expect(collect).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(collect).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10 * QUIET_MS);
    expect(collect).toHaveBeenCalledTimes(1);
  });

  it("asks the engine for a full collection that gives memory back, and does nothing without one", () => {
    expect(engineCollection()).toBeNull();
    const gc = vi.fn(() => {
      throw new Error("refused");
    });
    vi.stubGlobal("gc", gc);
    const collect = engineCollection();
    expect(() => collect?.()).not.toThrow();
    expect(gc).toHaveBeenCalledWith({ type: "major", execution: "sync", flavor: "last-resort" });
  });
});

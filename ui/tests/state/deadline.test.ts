import { afterEach, describe, expect, it, vi } from "vitest";
import { isAbortError, isTimeoutError, withDeadline } from "../../src/state/deadline";

afterEach(() => vi.useRealTimers());

/** Work that never ends and never looks at its signal (a body that stalls). */
const deaf = () => new Promise<never>(() => {});

describe("a bounded wait", () => {
  it("answers what the work answers, and fails as it fails", async () => {
    await expect(withDeadline(1_000, undefined, async () => 7)).resolves.toBe(7);
    await expect(withDeadline(1_000, undefined, async () => Promise.reject(new TypeError("Failed to fetch")))).rejects.toThrow(TypeError);
  });

  it("ends at its time even when the work does not listen, and aborts the work's signal", async () => {
    vi.useFakeTimers();
    let seen: AbortSignal | null = null;
    const done = withDeadline(5_000, undefined, (signal) => ((seen = signal), deaf()));
    const failed = done.catch((e) => e);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(seen!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(isTimeoutError(await failed)).toBe(true);
    expect(seen!.aborted).toBe(true);
  });

  it("fails with an abort error when the caller aborts, before or during the work", async () => {
    const before = new AbortController();
    before.abort();
    const work = vi.fn(deaf);
    expect(isAbortError(await withDeadline(1_000, before.signal, work).catch((e) => e))).toBe(true);
    expect(work).not.toHaveBeenCalled();
    const during = new AbortController();
    const done = withDeadline(60_000, during.signal, deaf).catch((e) => e);
    during.abort();
    expect(isAbortError(await done)).toBe(true);
  });
});

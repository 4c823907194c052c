// A bounded wait: work that takes an abort signal runs under one timer. The work's signal aborts when
// the time is up or when the caller's own signal aborts, and the wait ends then even if the work does
// not listen. The caller's abort fails with an AbortError, the time running out with a TimeoutError.

export const abortError = () => new DOMException("Aborted", "AbortError");
export const isAbortError = (e: unknown) => e instanceof DOMException && e.name === "AbortError";
export const isTimeoutError = (e: unknown) => e instanceof DOMException && e.name === "TimeoutError";

export async function withDeadline<T>(ms: number, outer: AbortSignal | undefined, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  if (outer?.aborted) throw abortError();
  const attempt = new AbortController();
  let timedOut = false;
  let stop: (e: unknown) => void = () => {};
  const stopped = new Promise<never>((_, reject) => (stop = reject));
  const timer = setTimeout(() => {
    timedOut = true;
    attempt.abort();
    stop(new DOMException(`No answer within ${ms} ms`, "TimeoutError"));
  }, ms);
  const onOuterAbort = () => {
    attempt.abort();
    stop(abortError());
  };
  outer?.addEventListener("abort", onOuterAbort);
  try {
    return await Promise.race([work(attempt.signal), stopped]);
  } catch (e) {
    if (outer?.aborted) throw isAbortError(e) ? e : abortError();
    if (timedOut) throw isTimeoutError(e) ? e : new DOMException(`No answer within ${ms} ms`, "TimeoutError");
    throw e;
  } finally {
    clearTimeout(timer);
    outer?.removeEventListener("abort", onOuterAbort);
  }
}

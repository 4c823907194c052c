import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetConsoleContext } from "../../src/screens/console/consoleLineFilter";
import {
  ConsoleStore,
  LIMITS,
  OLD_PERSIST_KEY,
  PERSIST_KEY,
  VERSION_INSTALL_KEY,
  loadHistory,
  saveHistory,
  type ConsoleBucket,
} from "../../src/screens/console/consoleStore";

// A local storage that refuses writes longer than `limit` characters, as a full one does.
function memoryStorage(limit = Infinity, entries: Record<string, string> = {}): Storage {
  const data = new Map(Object.entries(entries));
  return {
    get length() {
      return data.size;
    },
    clear: () => data.clear(),
    key: (i) => [...data.keys()][i] ?? null,
    getItem: (k) => data.get(k) ?? null,
    removeItem: (k) => void data.delete(k),
    setItem: (k, v) => {
      if (v.length > limit) throw new DOMException("full", "QuotaExceededError");
      data.set(k, v);
    },
  };
}

function makeStore(storage: Storage = memoryStorage()) {
  let now = 1_000_000;
  const store = new ConsoleStore({
    storage: () => storage,
    now: () => now,
    random: () => 0.5,
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  });
  return { store, storage, tick: (ms: number) => (now += ms) };
}

const bucket = (store: ConsoleStore, key: string) => store.getSnapshot().buckets.get(key);
const texts = (b: ConsoleBucket | undefined) => (b?.lines ?? []).map((l) => l.line);

describe("ConsoleStore", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetConsoleContext();
  });

  it.each<[string, string | null, string | null, string | null]>([
    // line, selected profile, console profile → bucket
    ["[Vanilla] Загрузка", null, null, VERSION_INSTALL_KEY],
    ["[Vanilla] Загрузка", "p1", null, "p1"],
    ["[Fabric] step", "p1", "p2", "p2"],
    // A launch of a version alone: the game's lines go to the console the Play tab shows then.
    ["game says hi", null, null, VERSION_INSTALL_KEY],
    ["game says hi", "p1", null, "p1"],
  ])("%j with selected %s and console profile %s lands in %s", (line, selected, consoleProfile, expected) => {
    const { store } = makeStore();
    store.setContext({ selectedProfileId: selected });
    store.setConsoleProfile(consoleProfile);
    store.receive({ line, source: "stdout" });
    store.flush();
    const keys = [...store.getSnapshot().buckets.keys()];
    expect(keys).toEqual(expected ? [expected] : []);
    if (expected) expect(texts(bucket(store, expected))).toEqual([line]);
  });

  it("reads text payloads and object payloads, drops empty and filtered lines, and keeps the last raw line", () => {
    const { store } = makeStore();
    store.setContext({ selectedProfileId: "p1" });
    store.receive("plain text");
    store.receive({ line: "boom", source: "stderr" });
    store.receive({ line: 5, source: "stderr" });
    store.receive({ line: "SLF4J: noise" });
    store.flush();
    expect(bucket(store, "p1")?.lines.map((l) => [l.line, l.source])).toEqual([["plain text", "stdout"], ["boom", "stderr"]]);
    expect(store.lastLine).toBe("SLF4J: noise");
  });

  it("batches lines: they reach the bucket 150 ms after the first, with one change", () => {
    const { store } = makeStore();
    store.setContext({ selectedProfileId: "p1" });
    const seen = vi.fn();
    store.subscribe(seen);
    for (let i = 0; i < 50; i++) store.receive(`line ${i}`);
    expect(bucket(store, "p1")).toBeUndefined();
    vi.advanceTimersByTime(LIMITS.flushMs);
    expect(bucket(store, "p1")?.lines).toHaveLength(50);
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it("holds at most 500 lines while the game runs unseen and adds them when the console is shown", () => {
    const { store } = makeStore();
    store.setContext({ selectedProfileId: "p1", gameStatus: "running" });
    for (let i = 0; i < 800; i++) store.receive(`line ${i}`);
    vi.advanceTimersByTime(1000);
    expect(bucket(store, "p1")).toBeUndefined();
    expect(store.hiddenCount("p1")).toBe(LIMITS.hidden);
    store.setContext({ consoleShown: true });
    const lines = texts(bucket(store, "p1"));
    expect(lines).toHaveLength(500);
    expect(lines[0]).toBe("line 300");
  });

  it("a version-only run's lines, held while no console is on screen, reach the console shown for no profile", () => {
    for (const release of ["exit", "shown"] as const) {
      const { store } = makeStore();
      store.receive("[Vanilla] Начало установки версии 1.20.1");
      store.setContext({ gameStatus: "running" });
      store.receive({ line: "java.lang.IllegalStateException: broken", source: "stderr" });
      expect(store.hiddenCount(VERSION_INSTALL_KEY)).toBe(1);
      if (release === "exit") store.releaseHidden(store.runKey());
      else store.setContext({ consoleShown: true });
      expect(store.shownKey()).toBe(VERSION_INSTALL_KEY);
      expect(texts(bucket(store, VERSION_INSTALL_KEY)).at(-1)).toBe("java.lang.IllegalStateException: broken");
      expect(store.shownLines().at(-1)?.line).toBe("java.lang.IllegalStateException: broken");
    }
  });

  it("a run archives the whole console and empties it; the 26th run pushes out the oldest", () => {
    const { store, tick } = makeStore();
    store.setContext({ selectedProfileId: "p1" });
    for (let i = 0; i < LIMITS.lines + 10; i++) store.append("p1", `l${i}`, "stdout");
    store.flush();
    expect(bucket(store, "p1")?.lines).toHaveLength(LIMITS.lines);
    store.startRun("p1");
    const first = bucket(store, "p1")!;
    expect(first.lines).toEqual([]);
    expect(first.sessions[0].lines).toHaveLength(LIMITS.lines);
    expect(first.sessions[0].lines[0].line).toBe("l10");
    expect(first.sessions[0].id).toMatch(/^1000000-[0-9a-z]{7}$/);
    // An empty console starts no run.
    store.startRun("p1");
    expect(bucket(store, "p1")?.sessions).toHaveLength(1);
    for (let r = 0; r < LIMITS.runs; r++) {
      tick(1);
      store.append("p1", `run ${r}`, "stdout");
      store.flush();
      store.startRun("p1");
    }
    const runs = bucket(store, "p1")!.sessions;
    expect(runs).toHaveLength(LIMITS.runs);
    expect(runs[0].lines[0].line).toBe("run 24");
    expect(runs.at(-1)!.lines[0].line).toBe("run 0");
  });

  it("clearing empties the shown console, keeps its runs and ends the error context at once", () => {
    const { store } = makeStore();
    store.setContext({ selectedProfileId: "p1" });
    store.append("p1", "old", "stdout");
    store.flush();
    store.startRun("p1");
    store.receive("java.lang.RuntimeException: boom");
    store.clearShown();
    store.receive("[12:00:00] [main/INFO]: quiet");
    store.flush();
    expect(bucket(store, "p1")?.lines).toEqual([]);
    expect(bucket(store, "p1")?.sessions).toHaveLength(1);
    expect(store.prepareInstallConsole()).toBe("p1");
    store.setContext({ selectedProfileId: null });
    expect(store.prepareInstallConsole()).toBe(VERSION_INSTALL_KEY);
  });

  it("saves 2.5 s after the last change, never while a game runs, and reads it back", () => {
    const { store, storage } = makeStore();
    store.setContext({ selectedProfileId: "p1" });
    store.append("p1", "kept", "stderr");
    vi.advanceTimersByTime(LIMITS.flushMs + LIMITS.saveMs - 1);
    expect(storage.getItem(PERSIST_KEY)).toBeNull();
    vi.advanceTimersByTime(1);
    expect(JSON.parse(storage.getItem(PERSIST_KEY)!).byProfile.p1.lines[0]).toMatchObject({ line: "kept", source: "stderr" });

    storage.removeItem(PERSIST_KEY);
    store.setContext({ gameStatus: "running", consoleShown: true });
    store.append("p1", "during the game", "stdout");
    vi.advanceTimersByTime(10_000);
    expect(storage.getItem(PERSIST_KEY)).toBeNull();
    store.setContext({ gameStatus: "stopped" });
    vi.advanceTimersByTime(LIMITS.saveMs);
    const again = makeStore(storage).store;
    // A line the page wrote before the history was read (a taken-back game's note) follows it.
    again.append("p1", "written first", "stdout");
    again.flush();
    again.load();
    expect(texts(bucket(again, "p1"))).toEqual(["kept", "during the game", "written first"]);
  });
});

describe("stored history", () => {
  const line = (i: number) => ({ id: i, line: `line ${i} ${"x".repeat(40)}`, source: "stdout" as const });
  const big: Map<string, ConsoleBucket> = new Map([
    ["p1", { lines: Array.from({ length: 2000 }, (_, i) => line(i)), sessions: Array.from({ length: 5 }, (_, r) => ({ id: `r${r}`, startedAt: r, lines: Array.from({ length: 500 }, (_, i) => line(i)) })) }],
  ]);

  it("a history too large is written with 200 lines and 3 runs of 100 lines; failing that both keys go", () => {
    const storage = memoryStorage(200_000, { [OLD_PERSIST_KEY]: "{}" });
    expect(saveHistory(storage, big)).toBe("reduced");
    const saved = JSON.parse(storage.getItem(PERSIST_KEY)!).byProfile.p1;
    expect(saved.lines).toHaveLength(200);
    expect(saved.lines[0].id).toBe(1800);
    expect(saved.sessions.map((s: { id: string; lines: unknown[] }) => [s.id, s.lines.length])).toEqual([["r0", 100], ["r1", 100], ["r2", 100]]);

    const tiny = memoryStorage(10, { [PERSIST_KEY]: "x", [OLD_PERSIST_KEY]: "y" });
    expect(saveHistory(tiny, big)).toBe("removed");
    expect([tiny.getItem(PERSIST_KEY), tiny.getItem(OLD_PERSIST_KEY)]).toEqual([null, null]);
  });

  it.each<[string, Record<string, string>, Record<string, string[]>]>([
    ["the current key", { [PERSIST_KEY]: JSON.stringify({ byProfile: { p1: { lines: [{ id: 1, line: "a" }] }, " ": { lines: [{ line: "b" }] } } }) }, { p1: ["a"] }],
    ["the older key with a stored profile", { [OLD_PERSIST_KEY]: JSON.stringify({ lines: [{ line: "old" }] }), modpacks_selected_profile_id: " p7 " }, { p7: ["old"] }],
    ["the older key without a stored profile", { [OLD_PERSIST_KEY]: JSON.stringify({ lines: [{ line: "old" }] }) }, {}],
    ["the older key ignored beside the current one", { [PERSIST_KEY]: JSON.stringify({ byProfile: {} }), [OLD_PERSIST_KEY]: JSON.stringify({ lines: [{ line: "old" }] }), modpacks_selected_profile_id: "p7" }, {}],
    ["unreadable text", { [PERSIST_KEY]: "{not json" }, {}],
    ["no byProfile", { [PERSIST_KEY]: JSON.stringify({ lines: [] }) }, {}],
  ])("reads %s", (_what, entries, expected) => {
    const buckets = loadHistory(memoryStorage(Infinity, entries), 5000, () => 0.25);
    expect(Object.fromEntries([...buckets].map(([k, b]) => [k, b.lines.map((l) => l.line)]))).toEqual(expected);
  });

  it("normalises stored lines and runs", () => {
    const raw = {
      byProfile: {
        p1: {
          lines: [{ id: 3, line: "ok", source: "stderr" }, "junk", { id: "x", line: 4, source: "weird" }],
          sessions: [{ startedAt: "no", endedAt: 9, lines: [{ line: "r" }] }, 7, { id: "keep", startedAt: 2, endedAt: "no" }],
        },
        p2: "not a bucket",
      },
    };
    const buckets = loadHistory(memoryStorage(Infinity, { [PERSIST_KEY]: JSON.stringify(raw) }), 5000, () => 0.25);
    expect(buckets.get("p1")).toEqual({
      lines: [
        { id: 3, line: "ok", source: "stderr" },
        { id: 5002.25, line: "", source: "stdout" },
      ],
      sessions: [
        { id: "5000-0", startedAt: 5000, endedAt: 9, lines: [{ id: 5000.25, line: "r", source: "stdout" }] },
        { id: "keep", startedAt: 2, lines: [] },
      ],
    });
    expect(buckets.get("p2")).toEqual({ lines: [], sessions: [] });
  });
});

// The console history of the main window: per profile, the current console and the consoles of the
// earlier runs, fed by "game-console-line" and kept across restarts in local storage. One store per
// page; the console window never touches it (it asks the main window through events).
import { storageArea } from "../../state/storage";
import { consoleLineFilter, resetConsoleContext, type ConsoleSource } from "./consoleLineFilter";

export interface ConsoleLine {
  id: number;
  line: string;
  source: ConsoleSource;
}
export interface ConsoleRun {
  id: string;
  startedAt: number;
  endedAt?: number;
  lines: ConsoleLine[];
}
export interface ConsoleBucket {
  lines: ConsoleLine[];
  sessions: ConsoleRun[];
}

export type ConsoleGameStatus = "idle" | "running" | "stopped" | "crashed" | (string & {});

export const VERSION_INSTALL_KEY = "__version_install__";
export const PERSIST_KEY = "game_console_persist_v2";
export const OLD_PERSIST_KEY = "game_console_persist_v1";
export const MODPACKS_SELECTED_PROFILE_KEY = "modpacks_selected_profile_id";
export const LIMITS = { lines: 2000, runs: 25, hidden: 500, flushMs: 150, saveMs: 2500 } as const;
// What a save writes when the whole history does not fit.
const REDUCED = { lines: 200, runs: 3, runLines: 100 } as const;

/** What the shell tells the store about the page around it. */
export interface ConsoleContext {
  selectedProfileId: string | null;
  gameStatus: ConsoleGameStatus;
  launching: boolean;
  consoleShown: boolean;
  detached: boolean;
  expandedInProfileView: boolean;
}

export interface ConsoleSnapshot extends ConsoleContext {
  buckets: ReadonlyMap<string, ConsoleBucket>;
  consoleProfile: string | null;
}

export interface ConsoleStoreDeps {
  storage: () => Storage | null;
  now: () => number;
  random: () => number;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

const emptyBucket = (): ConsoleBucket => ({ lines: [], sessions: [] });
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// ---- reading stored history -----------------------------------------------------------------------

function normaliseLines(raw: unknown, base: number, now: number, random: () => number): ConsoleLine[] {
  if (!Array.isArray(raw)) return [];
  const out: ConsoleLine[] = [];
  raw.forEach((l, i) => {
    if (!isObject(l)) return;
    out.push({
      id: finite(l.id) ? l.id : now + base + i + random(),
      line: typeof l.line === "string" ? l.line : "",
      source: l.source === "stderr" ? "stderr" : "stdout",
    });
  });
  return out.slice(-LIMITS.lines);
}

function normaliseRuns(raw: unknown, now: number, random: () => number): ConsoleRun[] {
  if (!Array.isArray(raw)) return [];
  const out: ConsoleRun[] = [];
  raw.forEach((r, i) => {
    if (!isObject(r)) return;
    const run: ConsoleRun = {
      id: typeof r.id === "string" ? r.id : `${now}-${i}`,
      startedAt: finite(r.startedAt) ? r.startedAt : now,
      lines: normaliseLines(r.lines, i * 1000, now, random),
    };
    if (finite(r.endedAt)) run.endedAt = r.endedAt;
    out.push(run);
  });
  return out.slice(0, LIMITS.runs);
}

export function normaliseBucket(raw: unknown, now: number, random: () => number = Math.random): ConsoleBucket {
  if (!isObject(raw)) return emptyBucket();
  return { lines: normaliseLines(raw.lines, 0, now, random), sessions: normaliseRuns(raw.sessions, now, random) };
}

/** The stored history; anything unreadable gives an empty one. */
export function loadHistory(storage: Storage | null, now: number, random: () => number = Math.random): Map<string, ConsoleBucket> {
  const buckets = new Map<string, ConsoleBucket>();
  if (!storage) return buckets;
  try {
    const current = storage.getItem(PERSIST_KEY);
    if (current) {
      const parsed: unknown = JSON.parse(current);
      const byProfile = isObject(parsed) ? parsed.byProfile : undefined;
      if (!isObject(byProfile)) return buckets;
      for (const [key, value] of Object.entries(byProfile)) {
        if (key.trim() !== "") buckets.set(key, normaliseBucket(value, now, random));
      }
      return buckets;
    }
    const old = storage.getItem(OLD_PERSIST_KEY);
    if (old === null) return buckets;
    const bucket = normaliseBucket(JSON.parse(old), now, random);
    if (bucket.lines.length === 0 && bucket.sessions.length === 0) return buckets;
    const profile = storage.getItem(MODPACKS_SELECTED_PROFILE_KEY)?.trim();
    if (profile) buckets.set(profile, bucket);
  } catch {
    buckets.clear();
  }
  return buckets;
}

/** Writes the history; a copy cut down to fit when the whole does not, or nothing at all. */
export function saveHistory(storage: Storage | null, buckets: ReadonlyMap<string, ConsoleBucket>): "full" | "reduced" | "removed" {
  if (!storage) return "removed";
  const write = (map: (b: ConsoleBucket) => ConsoleBucket) => {
    const byProfile: Record<string, ConsoleBucket> = {};
    for (const [key, bucket] of buckets) byProfile[key] = map(bucket);
    storage.setItem(PERSIST_KEY, JSON.stringify({ byProfile }));
  };
  try {
    write((b) => b);
    return "full";
  } catch {
    /* storage full: try the reduced copy */
  }
  try {
    write((b) => ({
      lines: b.lines.slice(-REDUCED.lines),
      sessions: b.sessions.slice(0, REDUCED.runs).map((r) => ({ ...r, lines: r.lines.slice(-REDUCED.runLines) })),
    }));
    return "reduced";
  } catch {
    try {
      storage.removeItem(PERSIST_KEY);
      storage.removeItem(OLD_PERSIST_KEY);
    } catch {
      /* nothing more to do */
    }
    return "removed";
  }
}

// ---- the store -----------------------------------------------------------------------------------

const RUN_ID_CHARS = "0123456789abcdefghijklmnopqrstuvwxyz";

export class ConsoleStore {
  private buckets = new Map<string, ConsoleBucket>();
  private pending = new Map<string, ConsoleLine[]>();
  private hidden = new Map<string, ConsoleLine[]>();
  private nextId: number;
  private flushTimer: unknown = null;
  private saveTimer: unknown = null;
  private listeners = new Set<() => void>();
  private snapshot: ConsoleSnapshot;
  private ctx: ConsoleContext = {
    selectedProfileId: null,
    gameStatus: "idle",
    launching: false,
    consoleShown: false,
    detached: false,
    expandedInProfileView: false,
  };
  private profile: string | null = null;
  /** The last line received, before any filter. */
  lastLine = "";

  constructor(private readonly deps: ConsoleStoreDeps) {
    this.nextId = deps.now();
    this.snapshot = this.makeSnapshot();
  }

  // ---- reading ----
  subscribe = (fn: () => void) => {
    this.listeners.add(fn);
    return () => void this.listeners.delete(fn);
  };
  getSnapshot = () => this.snapshot;

  get consoleProfile() {
    return this.profile;
  }
  get context(): Readonly<ConsoleContext> {
    return this.ctx;
  }
  get onScreen() {
    const c = this.ctx;
    return c.consoleShown || c.detached || c.expandedInProfileView || c.launching;
  }
  hiddenCount(key: string) {
    return this.hidden.get(key)?.length ?? 0;
  }

  // ---- the page's lines ----

  /** One "game-console-line" payload: a text, or {line, source}. */
  receive(payload: unknown) {
    let line: string;
    let source: ConsoleSource = "stdout";
    if (typeof payload === "string") line = payload;
    else if (isObject(payload)) {
      line = typeof payload.line === "string" ? payload.line : "";
      if (payload.source === "stderr") source = "stderr";
    } else return;
    if (line === "") return;
    this.lastLine = line;
    if (!consoleLineFilter(line, source)) return;
    const key = this.runKey();
    if (this.ctx.gameStatus === "running" && !this.ctx.launching && !this.onScreen) {
      const list = this.hidden.get(key) ?? [];
      list.push({ id: this.nextId++, line, source });
      if (list.length > LIMITS.hidden) list.splice(0, list.length - LIMITS.hidden);
      this.hidden.set(key, list);
      return;
    }
    this.append(key, line, source);
  }

  append(key: string, line: string, source: ConsoleSource) {
    const list = this.pending.get(key) ?? [];
    list.push({ id: this.nextId++, line, source });
    this.pending.set(key, list);
    if (this.flushTimer === null) this.flushTimer = this.deps.setTimer(() => this.flush(), LIMITS.flushMs);
  }

  flush() {
    if (this.flushTimer !== null) {
      this.deps.clearTimer(this.flushTimer);
      this.flushTimer = null;
    }
    let changed = false;
    for (const [key, lines] of this.pending) {
      if (lines.length === 0) continue;
      const bucket = this.buckets.get(key) ?? emptyBucket();
      this.buckets.set(key, { ...bucket, lines: [...bucket.lines, ...lines].slice(-LIMITS.lines) });
      changed = true;
    }
    this.pending.clear();
    if (changed) this.changed(true);
  }

  releaseHidden(key: string) {
    const lines = this.hidden.get(key);
    this.hidden.delete(key);
    if (lines?.length) this.pending.set(key, [...(this.pending.get(key) ?? []), ...lines]);
    this.flush();
  }

  // ---- runs and clearing ----

  /** A launch of the profile: its current console becomes the newest earlier run. */
  startRun(key: string) {
    resetConsoleContext();
    this.pending.delete(key);
    this.hidden.delete(key);
    const bucket = this.buckets.get(key);
    if (!bucket || bucket.lines.length === 0) return;
    const now = this.deps.now();
    let suffix = "";
    for (let i = 0; i < 7; i++) suffix += RUN_ID_CHARS[Math.floor(this.deps.random() * RUN_ID_CHARS.length) % RUN_ID_CHARS.length];
    const run: ConsoleRun = { id: `${now}-${suffix}`, startedAt: now, endedAt: now, lines: bucket.lines.slice(-LIMITS.lines) };
    this.buckets.set(key, { lines: [], sessions: [run, ...bucket.sessions].slice(0, LIMITS.runs) });
    this.changed(true);
  }

  private clearBucket(key: string) {
    resetConsoleContext();
    this.pending.delete(key);
    this.hidden.delete(key);
    const bucket = this.buckets.get(key);
    if (bucket && bucket.lines.length > 0) {
      this.buckets.set(key, { ...bucket, lines: [] });
      this.changed(true);
    }
  }

  clearShown() {
    this.clearBucket(this.shownKey());
  }

  /** Empties the console an install is about to write to; answers its key. */
  prepareInstallConsole(key?: string | null): string {
    const target = key || this.ctx.selectedProfileId || VERSION_INSTALL_KEY;
    this.clearBucket(target);
    return target;
  }

  setConsoleProfile(id: string | null) {
    if (id === this.profile) return;
    this.profile = id;
    this.changed(false);
  }

  // ---- what is shown ----

  /**
   * The console the lines of the current run go to: the launched profile's, else the selected
   * profile's, else the version console, which takes what belongs to no profile (a version's
   * install, and a launch of a version alone).
   */
  runKey(): string {
    return this.profile ?? this.ctx.selectedProfileId ?? VERSION_INSTALL_KEY;
  }
  /** The console a screen shows: the selected profile's, else the run's (the same rule, looked at from the screen). */
  shownKey(snapshot: Pick<ConsoleSnapshot, "selectedProfileId" | "consoleProfile"> = this.snapshot): string {
    return snapshot.selectedProfileId ?? snapshot.consoleProfile ?? VERSION_INSTALL_KEY;
  }
  shownLines(snapshot: ConsoleSnapshot = this.snapshot): ConsoleLine[] {
    return snapshot.buckets.get(this.shownKey(snapshot))?.lines ?? [];
  }
  shownRuns(snapshot: ConsoleSnapshot = this.snapshot): ConsoleRun[] {
    const key = snapshot.selectedProfileId ?? snapshot.consoleProfile;
    return (key ? snapshot.buckets.get(key)?.sessions : undefined) ?? [];
  }

  /** The shell's state around the console; releases held lines once a console is on screen. */
  setContext(patch: Partial<ConsoleContext>) {
    const before = this.ctx;
    const next = { ...before, ...patch };
    if ((Object.keys(next) as (keyof ConsoleContext)[]).every((k) => next[k] === before[k])) return;
    this.ctx = next;
    const screenInputs: (keyof ConsoleContext)[] = ["consoleShown", "detached", "launching", "selectedProfileId", "expandedInProfileView"];
    if (screenInputs.some((k) => next[k] !== before[k]) && this.onScreen) {
      const key = this.shownKey({ ...next, consoleProfile: this.profile });
      if (this.hidden.has(key)) this.releaseHidden(key);
    }
    this.changed(next.gameStatus !== before.gameStatus || next.launching !== before.launching);
  }

  // ---- persistence ----

  /** Reads the kept history; lines the page wrote before (a taken-back game's note) follow it. */
  load() {
    const earlier = this.buckets;
    this.buckets = loadHistory(this.deps.storage(), this.deps.now(), this.deps.random);
    for (const [key, bucket] of earlier) {
      if (bucket.lines.length === 0) continue;
      const kept = this.buckets.get(key) ?? emptyBucket();
      this.buckets.set(key, { ...kept, lines: [...kept.lines, ...bucket.lines].slice(-LIMITS.lines) });
    }
    this.changed(false);
  }

  save() {
    this.flush();
    return saveHistory(this.deps.storage(), this.buckets);
  }

  /** The page goes away: pending lines reach their buckets (nothing is written). */
  dispose() {
    this.flush();
    if (this.saveTimer !== null) this.deps.clearTimer(this.saveTimer);
    this.saveTimer = null;
  }

  private scheduleSave() {
    if (this.saveTimer !== null) this.deps.clearTimer(this.saveTimer);
    this.saveTimer = null;
    if (this.ctx.launching || this.ctx.gameStatus === "running") return;
    this.saveTimer = this.deps.setTimer(() => {
      this.saveTimer = null;
      this.save();
    }, LIMITS.saveMs);
  }

  private makeSnapshot(): ConsoleSnapshot {
    return { ...this.ctx, buckets: new Map(this.buckets), consoleProfile: this.profile };
  }

  private changed(persist: boolean) {
    this.snapshot = this.makeSnapshot();
    if (persist) this.scheduleSave();
    for (const fn of [...this.listeners]) fn();
  }
}

/** The main window's console store. */
export const consoleStore = new ConsoleStore({
  storage: () => storageArea(),
  now: () => Date.now(),
  random: Math.random,
  setTimer: (fn, ms) => window.setTimeout(fn, ms),
  clearTimer: (h) => window.clearTimeout(h as number),
});

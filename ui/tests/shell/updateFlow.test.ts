import { describe, expect, it } from "vitest";
import type { UpdateDownloadProgress, UpdateInfo } from "../../src/bridge/generated";
import type { NewsBanner } from "../../src/screens/play/news";
import { badgeOf, createUpdateFlow, SAMPLE_POPUP_BANNER, UPDATE_KEYS, type UpdateFlowDeps, type UpdateSettingsView } from "../../src/shell/updateFlow";

const FOUND: UpdateInfo = { version: "3.3.0", current_version: "3.2.12", date: null, body: null };
const POPUP: NewsBanner = { type: " Popup ", imageUrl: "3.3.0.png", title: "New!" };

// A fake world for the flow: a manual clock, two storage areas and a record of what it did.
function world(o: {
  check?: () => Promise<UpdateInfo | null>;
  progress?: UpdateDownloadProgress[];
  install?: () => Promise<void>;
  banners?: NewsBanner[] | Error;
  cached?: NewsBanner[];
  settings?: UpdateSettingsView;
  gameRunning?: boolean;
  stored?: Record<string, string>;
} = {}) {
  const local = new Map<string, string>(Object.entries(o.stored ?? {}).filter(([k]) => k !== UPDATE_KEYS.lastBadge));
  const session = new Map<string, string>(Object.entries(o.stored ?? {}).filter(([k]) => k === UPDATE_KEYS.lastBadge));
  const notes: string[] = [];
  const log: string[] = [];
  const percents: (number | null)[] = [];
  const did: string[] = [];
  let now = 0;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let nextId = 1;
  const settings = { current: o.settings ?? {} };
  const deps: UpdateFlowDeps = {
    check: o.check ?? (async () => FOUND),
    async download(onProgress) {
      did.push("download");
      for (const p of o.progress ?? []) onProgress(p);
    },
    install: async () => {
      did.push("install");
      await o.install?.();
    },
    restart: async () => void did.push("restart"),
    cachedBanners: () => o.cached,
    loadBanners: async () => {
      did.push("loadBanners");
      if (o.banners instanceof Error) throw o.banners;
      return o.banners ?? [];
    },
    settings: () => settings.current,
    gameRunning: () => o.gameRunning ?? false,
    notify: (kind, key, params) => notes.push(`${kind} ${key}${params ? " " + JSON.stringify(params) : ""}`),
    storage: {
      get: (k, a) => (a === "local" ? local : session).get(k) ?? null,
      set: (k, v, a) => void (a === "local" ? local : session).set(k, v),
      remove: (k, a) => void (a === "local" ? local : session).delete(k),
    },
    setTimeout: (fn, ms) => {
      const id = nextId++;
      timers.push({ at: now + ms, fn, id });
      return id;
    },
    clearTimeout: (h) => void (timers = timers.filter((t) => t.id !== h)),
    log: (m) => log.push(m),
  };
  const flow = createUpdateFlow(deps);
  flow.subscribe(() => {
    const p = flow.getSnapshot().percent;
    if (percents.at(-1) !== p) percents.push(p);
  });
  const advance = async (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      timers = timers.filter((t) => t !== due);
      now = due.at;
      due.fn();
      await new Promise((r) => setTimeout(r, 0));
    }
    now = end;
    await new Promise((r) => setTimeout(r, 0));
  };
  return { flow, notes, log, percents, did, local, session, settings, advance, pending: () => timers.length };
}

describe("update check", () => {
  it("at start-up with the version already shown: nothing shown, the badge outdated", async () => {
    const w = world({ stored: { [UPDATE_KEYS.lastShownVersion]: "3.3.0" }, banners: [POPUP] });
    await w.flow.check({ silent: true, source: "startup" });
    expect(w.notes).toEqual([]);
    expect(w.flow.getSnapshot().popup).toBeNull();
    expect(badgeOf(w.flow.getSnapshot())).toBe("outdated");
    expect(w.session.get(UPDATE_KEYS.lastBadge)).toBe("outdated");
  });

  it("at start-up without a popup banner: the released toast once, stored for the next start", async () => {
    const first = world({ banners: [{ imageUrl: "a.png", type: "news" }] });
    await first.flow.check({ silent: true, source: "startup" });
    expect(first.notes).toEqual(['info settings.updates.released {"version":"3.3.0"}']);
    expect(first.local.get(UPDATE_KEYS.lastShownVersion)).toBe("3.3.0");
    const next = world({ stored: Object.fromEntries(first.local), banners: [] });
    await next.flow.check({ silent: true, source: "startup" });
    expect(next.notes).toEqual([]);
  });

  it("a popup banner from the cache is shown at start-up (trimmed, any case) without a fetch", async () => {
    const w = world({ cached: [{ imageUrl: "x.png" }, POPUP] });
    await w.flow.check({ silent: true, source: "startup" });
    expect(w.flow.getSnapshot().popup).toEqual(POPUP);
    expect(w.did).not.toContain("loadBanners");
    expect(w.local.get(UPDATE_KEYS.lastShownVersion)).toBe("3.3.0");
  });

  it("a manual check shows the popup again for a version already shown; without a banner the available toast", async () => {
    const w = world({ stored: { [UPDATE_KEYS.lastShownVersion]: "3.3.0" }, banners: [POPUP] });
    await w.flow.check({ silent: false, source: "manual" });
    expect(w.flow.getSnapshot().popup).toEqual(POPUP);
    const bare = world({ banners: new Error("offline") });
    await bare.flow.check({ silent: false, source: "manual" });
    expect(bare.notes).toEqual(['info settings.updates.available {"version":"3.3.0"}']);
    expect(bare.log).toEqual(["Failed to load update popup banner:"]);
  });

  it("notifications off: a manual check only changes the status and the badge", async () => {
    const w = world({ settings: { notify_new_update: false }, banners: [POPUP] });
    await w.flow.check({ silent: false, source: "manual" });
    expect(w.notes).toEqual([]);
    expect(w.flow.getSnapshot()).toMatchObject({ status: "available", version: "3.3.0", popup: null });
  });

  it("auto-install: downloaded, installed and restarted at once with only the final toast", async () => {
    const w = world({ settings: { auto_install_updates: true }, banners: [POPUP] });
    await w.flow.check({ silent: true, source: "startup" });
    expect(w.did).toEqual(["download", "install", "restart"]);
    expect(w.notes).toEqual(["success settings.updates.installedRestart"]);
    expect(w.flow.getSnapshot().popup).toBeNull();
  });

  it.each([
    ["startup", true, []],
    ["manual", false, ["info settings.updates.checkFailed"]],
  ] as const)("a failed %s check: status error and %j", async (source, silent, notes) => {
    const w = world({ check: async () => Promise.reject("no network") });
    await w.flow.check({ silent, source });
    expect(w.notes).toEqual(notes);
    expect(w.log).toEqual(["Update check failed:"]);
    expect(w.flow.getSnapshot().status).toBe("error");
  });

  it("none found: up to date, popup closed, the latest badge kept over a reload of the page", async () => {
    const w = world({ check: async () => null });
    await w.flow.preview();
    await w.flow.check({ silent: false, source: "manual" });
    expect(w.notes).toEqual(["info settings.updates.noneFound"]);
    expect(w.flow.getSnapshot().popup).toBeNull();
    // A new page of the same run starts idle but shows the last check's badge.
    const reloaded = world({ stored: { [UPDATE_KEYS.lastBadge]: "latest" } });
    expect(reloaded.flow.getSnapshot().status).toBe("idle");
    expect(badgeOf(reloaded.flow.getSnapshot())).toBe("latest");
    expect(badgeOf(world().flow.getSnapshot())).toBe("unknown");
  });
});

describe("update install", () => {
  const chunks = (total: number | null, ...sizes: number[]): UpdateDownloadProgress[] => [
    { kind: "started", content_length: total, chunk_length: null },
    ...sizes.map((s) => ({ kind: "progress", content_length: null, chunk_length: s })),
    { kind: "finished", content_length: null, chunk_length: null },
  ];

  it.each([
    ["1,000 bytes in chunks of 400", chunks(1000, 400, 400, 200), [null, 0, 40, 80, 99, 100]],
    ["no total length", chunks(null, 400, 400), [null, 0, 100]],
  ])("%s", async (_, progress, percents) => {
    const w = world({ progress });
    await w.flow.check({ silent: true, source: "manual" });
    await w.flow.install();
    expect(w.percents).toEqual(percents);
    expect(w.did).toEqual(["download", "install", "restart"]);
  });

  it("asks the updater again first; when nothing is found any more the update stays available", async () => {
    let answers: (UpdateInfo | null)[] = [FOUND, null];
    const w = world({ check: async () => answers.shift() ?? null });
    await w.flow.check({ silent: true, source: "manual" });
    await w.flow.install();
    expect(w.did).toEqual([]);
    expect(w.flow.getSnapshot().status).toBe("available");
    // Without a known version the install does nothing at all.
    answers = [FOUND];
    const fresh = world({ check: async () => answers.shift() ?? null });
    await fresh.flow.install();
    expect(fresh.flow.getSnapshot().status).toBe("idle");
    expect(answers).toHaveLength(1);
  });

  it("a failed install leaves the update available for another try", async () => {
    const w = world({ install: async () => Promise.reject("signature refused"), progress: chunks(10, 10) });
    await w.flow.check({ silent: true, source: "manual" });
    await w.flow.install();
    expect(w.flow.getSnapshot()).toMatchObject({ status: "available", percent: null });
    expect(w.notes).toEqual(["error settings.updates.checkFailed"]);
    expect(w.log).toEqual(["Update install failed:"]);
    expect(w.did).toEqual(["download", "install"]);
  });

  it("with a game running the file is installed but the launcher does not restart", async () => {
    const w = world({ gameRunning: true });
    await w.flow.check({ silent: true, source: "manual" });
    await w.flow.install();
    expect(w.did).toEqual(["download", "install"]);
    expect(w.notes).toEqual(["info settings.updates.availableNextStart"]);
  });
});

describe("start-up check and preview", () => {
  it("runs once, 2,000 ms after the first settings; a change of the setting restarts the wait", async () => {
    let checks = 0;
    const w = world({ check: async () => (checks++, null) });
    w.flow.settingsChanged({ check_updates_on_start: true });
    await w.advance(1500);
    w.flow.settingsChanged({ check_updates_on_start: false });
    await w.advance(5000);
    expect(checks).toBe(0);
    w.flow.settingsChanged({ check_updates_on_start: true });
    await w.advance(1999);
    expect(checks).toBe(0);
    await w.advance(1);
    expect(checks).toBe(1);
    expect(w.notes).toEqual([]);
    w.flow.settingsChanged({ check_updates_on_start: false });
    w.flow.settingsChanged({ check_updates_on_start: true });
    await w.advance(10_000);
    expect(checks).toBe(1);
    // An unrelated change of the settings record does not restart the wait.
    const other = world({ check: async () => (checks++, null) });
    other.flow.settingsChanged({ check_updates_on_start: true });
    await other.advance(1500);
    other.flow.settingsChanged({ check_updates_on_start: true, notify_new_update: false });
    await other.advance(500);
    expect(checks).toBe(2);
  });

  it("the forced preview runs 800 ms after mount with the sample banner and the version \"preview\"", async () => {
    const w = world({ stored: { [UPDATE_KEYS.forcePopup]: "1" }, banners: new Error("offline") });
    w.flow.mounted();
    expect(w.local.has(UPDATE_KEYS.forcePopup)).toBe(false);
    await w.advance(799);
    expect(w.flow.getSnapshot().popup).toBeNull();
    await w.advance(1);
    expect(w.flow.getSnapshot()).toMatchObject({ popup: SAMPLE_POPUP_BANNER, version: "preview" });
    expect(w.log).toEqual(["Failed to fetch banners for popup preview:"]);
    const none = world();
    none.flow.mounted();
    expect(none.pending()).toBe(0);
  });
});

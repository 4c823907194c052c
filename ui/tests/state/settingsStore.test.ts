import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSettingsStore, type SettingsBackend } from "../../src/state/settingsStore";
import { FALLBACK_SETTINGS, type Settings } from "../../src/state/settings";

/** A back end whose answers the test settles by hand, one call at a time. */
function fakeBackend(loaded: Partial<Settings> = { interface_language: "en", onboarding_completed: true }) {
  type Call = { cmd: string; args: unknown; resolve: (v: unknown) => void; reject: (e: unknown) => void };
  const calls: Call[] = [];
  const record = (cmd: string, args: unknown) =>
    new Promise<unknown>((resolve, reject) => calls.push({ cmd, args, resolve, reject }));
  const backend: SettingsBackend = {
    getSettings: () => record("get_settings", {}),
    getEffectiveSettings: (profileId) => record("get_effective_settings", { profileId }),
    setSettings: (settings) => record("set_settings", { settings }),
    updateProfileSettings: (id, patch) => record("update_profile_settings", { id, patch }),
  };
  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  return { backend, calls, of, loaded };
}

async function settled() {
  // Lets the promise callbacks of settled calls run.
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

function storeWith(fake: ReturnType<typeof fakeBackend>, stored: "ru" | "en" | "de" | "es" | null = null) {
  const onSaved = vi.fn();
  const store = createSettingsStore({ backend: fake.backend, onSaved, storedLanguage: () => stored });
  return { store, onSaved };
}

async function loaded(fake: ReturnType<typeof fakeBackend>, stored: "ru" | "en" | "de" | "es" | null = null) {
  const made = storeWith(fake, stored);
  const loading = made.store.load();
  fake.of("get_settings")[0].resolve(fake.loaded);
  await loading;
  return made;
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.useFakeTimers();
  errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  errors.mockRestore();
});

describe("settings store: loading", () => {
  it("fills missing keys from the fallback and tells subscribers", async () => {
    const fake = fakeBackend({ interface_language: "en", ram_mb: 3072 });
    const { store } = storeWith(fake);
    const seen = vi.fn();
    store.subscribe(seen);
    expect(store.getSnapshot()).toBeNull();
    const loading = store.load();
    fake.of("get_settings")[0].resolve(fake.loaded);
    await loading;
    expect(store.getSnapshot()).toEqual({ ...FALLBACK_SETTINGS, interface_language: "en", ram_mb: 3072 });
    expect(seen).toHaveBeenCalledTimes(1);
    expect(fake.of("set_settings")).toHaveLength(0);
  });

  it("writes a different language chosen on this machine back at once", async () => {
    const fake = fakeBackend({ interface_language: "ru" });
    const { store } = await loaded(fake, "de");
    expect(store.getSnapshot()?.interface_language).toBe("de");
    expect(fake.of("set_settings").map((c) => (c.args as { settings: Settings }).settings.interface_language)).toEqual(["de"]);
  });

  it("shows the fallback record when the settings cannot be read", async () => {
    const fake = fakeBackend();
    const { store } = storeWith(fake);
    const loading = store.load();
    fake.of("get_settings")[0].reject("нет доступа");
    await loading;
    expect(store.getSnapshot()).toEqual(FALLBACK_SETTINGS);
    expect(errors).toHaveBeenCalledWith("Не удалось загрузить настройки:", "нет доступа");
  });

  it("asks for a profile's effective settings with its id", async () => {
    const fake = fakeBackend();
    const { store } = storeWith(fake);
    void store.load("p1");
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([["get_effective_settings", { profileId: "p1" }]]);
  });
});

describe("settings store: saving", () => {
  it("collapses changes less than 200 ms apart into one write and one saved note", async () => {
    const fake = fakeBackend();
    const { store, onSaved } = await loaded(fake);
    const first = store.update({ ui_sounds_enabled: false });
    expect(store.getSnapshot()?.ui_sounds_enabled).toBe(false);
    await vi.advanceTimersByTimeAsync(120);
    const second = store.update({ notify_new_message: false });
    await vi.advanceTimersByTimeAsync(150);
    expect(fake.of("set_settings")).toHaveLength(0);
    await first; // the replaced wait ends without a write of its own
    await vi.advanceTimersByTimeAsync(50);
    const writes = fake.of("set_settings");
    expect(writes).toHaveLength(1);
    expect((writes[0].args as { settings: Settings }).settings).toMatchObject({ ui_sounds_enabled: false, notify_new_message: false });
    expect(Object.keys((writes[0].args as { settings: Settings }).settings)).toHaveLength(32);
    writes[0].resolve(null);
    await second;
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(store.isSaving()).toBe(false);
  });

  it("logs a failed save, keeps the change on screen, and the next save still works", async () => {
    const fake = fakeBackend();
    const { store, onSaved } = await loaded(fake);
    const failing = store.update({ ui_sounds_enabled: false });
    await vi.advanceTimersByTimeAsync(200);
    fake.of("set_settings")[0].reject("диск полон");
    await failing;
    expect(errors).toHaveBeenCalledWith("Не удалось сохранить настройки:", "диск полон");
    expect(onSaved).not.toHaveBeenCalled();
    expect(store.getSnapshot()?.ui_sounds_enabled).toBe(false);
    expect(store.isSaving()).toBe(false);

    const next = store.update({ notify_new_message: false });
    await vi.advanceTimersByTimeAsync(200);
    const retry = fake.of("set_settings")[1];
    expect((retry.args as { settings: Settings }).settings).toMatchObject({ ui_sounds_enabled: false, notify_new_message: false });
    retry.resolve(null);
    await next;
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it("a refused game folder goes back to the folder in use and the error reaches the caller", async () => {
    const fake = fakeBackend({ interface_language: "en", game_directory: "/games" });
    const onFailed = vi.fn();
    const store = createSettingsStore({ backend: fake.backend, onFailed, storedLanguage: () => null });
    const loading = store.load();
    fake.of("get_settings")[0].resolve(fake.loaded);
    await loading;
    const failing = store.update({ game_directory: "/games/inside" });
    expect(store.getSnapshot()?.game_directory).toBe("/games/inside");
    await vi.advanceTimersByTimeAsync(200);
    fake.of("set_settings")[0].reject("Новая папка игры находится внутри старой");
    await failing;
    expect(store.getSnapshot()?.game_directory).toBe("/games");
    expect(onFailed).toHaveBeenCalledWith("Новая папка игры находится внутри старой");
  });

  it("a change during a running write is written after it, and only the last write ends the save", async () => {
    const fake = fakeBackend();
    const { store, onSaved } = await loaded(fake);
    const first = store.update({ ui_sounds_enabled: false });
    await vi.advanceTimersByTimeAsync(200);
    expect(fake.of("set_settings")).toHaveLength(1);

    const second = store.update({ notify_new_message: false });
    fake.of("set_settings")[0].resolve(null);
    await first;
    // The first write ended, but a later one is still to come: loads must not overwrite the record.
    expect(store.isSaving()).toBe(true);
    await store.load();
    expect(fake.of("get_settings")).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(200);
    const last = fake.of("set_settings")[1];
    expect((last.args as { settings: Settings }).settings).toMatchObject({ ui_sounds_enabled: false, notify_new_message: false });
    last.resolve(null);
    await second;
    expect(store.isSaving()).toBe(false);
    expect(onSaved).toHaveBeenCalledTimes(2);
  });

  it("drops a load answer that arrives after a save began", async () => {
    const fake = fakeBackend();
    const { store } = await loaded(fake);
    const loading = store.load();
    void store.update({ ui_sounds_enabled: false });
    fake.of("get_settings")[1].resolve({ ui_sounds_enabled: true });
    await loading;
    expect(store.getSnapshot()?.ui_sounds_enabled).toBe(false);
  });

  it("saves a language-only change after the pause without a saved note", async () => {
    const fake = fakeBackend();
    const { store, onSaved } = await loaded(fake);
    const saving = store.update({ interface_language: "de" });
    await vi.advanceTimersByTimeAsync(200);
    fake.of("set_settings")[0].resolve(null);
    await saving;
    expect(onSaved).not.toHaveBeenCalled();
    expect((fake.of("set_settings")[0].args as { settings: Settings }).settings.interface_language).toBe("de");
  });

  it.each([
    ["a profile-level key alone", { ram_mb: 2048 }, [["update_profile_settings", { id: "p1", patch: { ram_mb: 2048 } }]]],
    [
      "profile-level and launcher keys",
      { ram_mb: 2048, ui_sounds_enabled: false },
      [
        ["update_profile_settings", { id: "p1", patch: { ram_mb: 2048 } }],
        ["set_settings", "whole record"],
      ],
    ],
  ])("with a profile selected, %s go to the profile at once", async (_what, patch, want) => {
    const fake = fakeBackend();
    const { store, onSaved } = await loaded(fake);
    fake.calls.length = 0;
    const saving = store.update(patch, "p1");
    fake.calls[0].resolve(null);
    await settled();
    // No pause on this path: the launcher write, if any, has already gone out.
    fake.calls[1]?.resolve(null);
    await saving;
    expect(fake.calls.map((c) => [c.cmd, c.cmd === "set_settings" ? "whole record" : c.args])).toEqual(want);
    if (fake.calls[1]) expect((fake.calls[1].args as { settings: Settings }).settings).toMatchObject(patch);
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(store.isSaving()).toBe(false);
  });

  it("a launcher-level change with a profile selected still waits for the pause", async () => {
    const fake = fakeBackend();
    const { store } = await loaded(fake);
    void store.update({ ui_sounds_enabled: false }, "p1");
    expect(fake.of("set_settings")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(200);
    expect(fake.of("set_settings")).toHaveLength(1);
    expect(fake.of("update_profile_settings")).toHaveLength(0);
  });
});

// The shell's account state and actions, driven through a small host component over a fake bridge.
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { translatorFor } from "../../src/i18n";
import { displayedNickname, newAccountName, normaliseNickname, switcherLabel, EMPTY_PROFILE, type AccountSession } from "../../src/screens/accounts/accountModel";
import { useAccountSession } from "../../src/screens/accounts/useAccountSession";
import type { TabId } from "../../src/screens/host";
import { fakeBridge, flush, type Answer } from "../support/shell";

const ACCOUNTS = [
  { id: "a1", label: "Alex", kind: "offline", is_active: true },
  { id: "a2", label: "Steve", kind: "microsoft", is_active: false },
  { id: "a3", label: "Ely", kind: "ely", is_active: false },
];

let root: Root | null = null;
let session: AccountSession;
let goTo: (tab: TabId) => void;
const toasts: Array<[string, string]> = [];

function Host() {
  const [tab, setTab] = useState<TabId>("play");
  goTo = setTab;
  session = useAccountSession({
    showNotification: (kind, message) => toasts.push([kind, message]),
    translator: () => translatorFor("en"),
    language: "en",
    activeTab: tab,
  });
  return null;
}

async function start(table: Record<string, Answer>) {
  const bridge = fakeBridge(table);
  setTransportForTests(bridge.transport);
  root = createRoot(document.createElement("div"));
  await act(async () => root!.render(<Host />));
  await act(async () => session.reload());
  return bridge;
}
const sent = (bridge: ReturnType<typeof fakeBridge>, cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

beforeEach(() => {
  toasts.length = 0;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  setTransportForTests(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("account values", () => {
  it.each([
    [{ ely_username: " ely ", mc_username: "mc", nickname: "nick" }, "ely"],
    [{ ely_username: "  ", mc_username: " mc ", nickname: "nick" }, "mc"],
    [{ ely_username: null, mc_username: null, nickname: "  nick " }, "nick"],
    [{ ely_username: null, mc_username: null, nickname: "" }, ""],
  ])("shows the first non-blank of the Ely.by name, the Minecraft name and the nickname", (fields, shown) => {
    const profile = { ...EMPTY_PROFILE, ...fields };
    expect(displayedNickname(profile)).toBe(shown);
    expect(switcherLabel([], profile)).toBe(shown || "—");
    expect(switcherLabel(ACCOUNTS, profile)).toBe("Alex");
  });

  it("names a new account after the saved ones and normalises nicknames for the hidden sound", () => {
    expect(newAccountName("Player", 3)).toBe("Player 4");
    expect(normaliseNickname("  NECO \t  Arc ")).toBe("neco arc");
  });
});

describe("account actions", () => {
  it("adds an account named after the three saved ones, reloads and confirms", async () => {
    const bridge = await start({
      get_profile: { ok: { ...EMPTY_PROFILE, nickname: "Alex" } },
      list_launcher_accounts: { ok: ACCOUNTS },
      add_launcher_account: { ok: null },
    });
    await act(async () => session.onAddAccount());
    await flush();
    expect(sent(bridge, "add_launcher_account")).toEqual([{ nickname: "Player 4" }]);
    expect(sent(bridge, "get_profile").length).toBe(2);
    expect(toasts).toEqual([["success", "Account added."]]);
    expect(session.addingAccount).toBe(false);
  });

  it("shows the back end's text when switching, adding or removing fails, and clears the adding mark", async () => {
    await start({
      list_launcher_accounts: { ok: ACCOUNTS },
      switch_launcher_account: { err: "Аккаунт не найден" },
      add_launcher_account: { err: "disk full" },
      remove_launcher_account: { err: "locked" },
    });
    await act(async () => session.onSwitchAccount("a2"));
    await act(async () => session.onAddAccount());
    await act(async () => session.onRemoveAccount("a2"));
    await flush();
    expect(toasts).toEqual([
      ["error", "Аккаунт не найден"],
      ["error", "disk full"],
      ["error", "locked"],
    ]);
    expect(session.addingAccount).toBe(false);
  });

  it("removes from the switcher only after the confirmation, and closes the dropdown first", async () => {
    const bridge = await start({ list_launcher_accounts: { ok: ACCOUNTS }, remove_launcher_account: { ok: null } });
    act(() => session.setSwitcherOpen(true));
    act(() => session.askRemoval("a3"));
    expect(session.switcherOpen).toBe(false);
    expect(session.pendingRemovalId).toBe("a3");
    act(() => session.cancelRemoval());
    expect(sent(bridge, "remove_launcher_account")).toEqual([]);
    act(() => session.askRemoval("a3"));
    await act(async () => session.confirmRemoval());
    await flush();
    expect(sent(bridge, "remove_launcher_account")).toEqual([{ accountId: "a3" }]);
    expect(toasts).toEqual([["info", "Account removed."]]);
  });

  it("plays the hidden sound once for a nickname that normalises to the secret, and not on a load", async () => {
    const played: string[] = [];
    vi.stubGlobal(
      "Audio",
      class {
        volume = 1;
        constructor(readonly src: string) {}
        play() {
          played.push(`${this.src}@${this.volume}`);
          return Promise.resolve();
        }
      },
    );
    await start({ get_profile: { ok: { ...EMPTY_PROFILE, nickname: "Neco Arc" } }, list_launcher_accounts: { ok: [] }, set_profile: { ok: null } });
    await act(async () => session.onSaveNickname("  NECO   arc "));
    await flush();
    expect(played, "the loaded nickname already was the secret").toEqual([]);

    await act(async () => session.onSaveNickname("Alex"));
    await act(async () => session.onSaveNickname("  NECO   arc "));
    await act(async () => session.onSaveNickname("neco arc"));
    await flush();
    expect(played).toEqual(["/launcher-assets/sounds/secret%20(shhh...).mp3@0.05"]);
  });

  it("saves an offline nickname 700 ms after the last change, never while signed in, and on leaving the tab", async () => {
    vi.useFakeTimers();
    const bridge = await start({ get_profile: { ok: { ...EMPTY_PROFILE, nickname: "Alex" } }, list_launcher_accounts: { ok: [] }, set_profile: { ok: null } });
    await act(async () => vi.advanceTimersByTime(700));
    bridge.calls.length = 0;
    act(() => session.setNicknameDraft("Al"));
    await act(async () => vi.advanceTimersByTime(500));
    act(() => session.setNicknameDraft(" Alexa "));
    await act(async () => vi.advanceTimersByTime(699));
    expect(sent(bridge, "set_profile")).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(sent(bridge, "set_profile")).toEqual([{ nickname: "Alexa" }]);

    act(() => session.setProfile({ ...EMPTY_PROFILE, nickname: "Alex", mc_username: "Steve" }));
    bridge.calls.length = 0;
    act(() => session.setNicknameDraft("Other"));
    await act(async () => vi.advanceTimersByTime(5000));
    expect(sent(bridge, "set_profile")).toEqual([]);

    act(() => goTo("accounts"));
    await act(async () => vi.advanceTimersByTime(10));
    act(() => goTo("play"));
    await flush();
    expect(sent(bridge, "get_profile").length).toBe(1);
    expect(sent(bridge, "set_profile")).toEqual([{ nickname: "Alex" }]);
  });
});

describe("the nickname's pause around account changes", () => {
  it("drops a pending save while an account is switched, so the name never lands on the other account", async () => {
    vi.useFakeTimers();
    const bridge = await start({
      get_profile: { ok: { ...EMPTY_PROFILE, nickname: "Alex" } },
      list_launcher_accounts: { ok: ACCOUNTS },
      set_profile: { ok: null },
      switch_launcher_account: { hold: true },
    });
    await act(async () => vi.advanceTimersByTime(700));
    bridge.calls.length = 0;
    act(() => session.setNicknameDraft("Typed"));
    await act(async () => session.onSwitchAccount("a2"));
    await act(async () => vi.advanceTimersByTime(2000));
    expect(sent(bridge, "set_profile")).toEqual([]);
  });
});

describe("Microsoft sign-in", () => {
  it("waits for the completion event, then reloads and confirms; a second start meanwhile is ignored", async () => {
    const bridge = await start({
      list_launcher_accounts: { ok: [] },
      get_profile: { ok: EMPTY_PROFILE },
      start_ms_oauth: { ok: "https://login.example/authorize?x=1" },
      "plugin:opener|open_url": { ok: null },
    });
    await act(async () => session.onMicrosoftLogin());
    await act(async () => session.onMicrosoftLogin());
    await flush();
    expect(sent(bridge, "start_ms_oauth")).toEqual([{ language: "en" }]);
    expect(sent(bridge, "plugin:opener|open_url")).toEqual([{ url: "https://login.example/authorize?x=1" }]);
    expect(session.msLoading).toBe(true);
    expect(session.msAuthUrl).toBe("https://login.example/authorize?x=1");

    await act(async () => bridge.emit("ms-login-complete", { ...EMPTY_PROFILE, mc_username: "Steve" }));
    await flush();
    expect(session.msLoading).toBe(false);
    expect(session.msAuthUrl).toBeNull();
    expect(toasts).toEqual([["success", "Signed in with Microsoft."]]);
    await act(async () => bridge.emit("ms-login-complete", {}));
    await flush();
    expect(toasts.length).toBe(1);
  });

  it.each([
    ["the browser cannot open", { start_ms_oauth: { ok: "https://a" } }, null, "Could not open the browser for Microsoft sign-in."],
    ["the command fails", { start_ms_oauth: { err: "port busy" } }, null, "Failed to sign in with Microsoft."],
    ["the chain fails", { start_ms_oauth: { ok: "https://a" }, "plugin:opener|open_url": { ok: null } }, "XSTS error", "Failed to sign in with Microsoft. XSTS error"],
  ] as const)("ends the wait and says why when %s", async (_, table, failure, text) => {
    const bridge = await start({ list_launcher_accounts: { ok: [] }, ...table });
    await act(async () => session.onMicrosoftLogin());
    await flush();
    if (failure) await act(async () => bridge.emit("ms-login-failed", failure));
    expect(session.msLoading).toBe(false);
    expect(toasts).toEqual([["error", text]]);
  });

  it("keeps no timer of its own: the back end's time-out event ends the wait, so a later start is possible", async () => {
    vi.useFakeTimers();
    const bridge = await start({ list_launcher_accounts: { ok: [] }, start_ms_oauth: { ok: "https://a" }, "plugin:opener|open_url": { ok: null } });
    await act(async () => session.onMicrosoftLogin());
    await act(async () => vi.advanceTimersByTime(3_600_000));
    expect(session.msLoading).toBe(true);
    expect(toasts).toEqual([]);
    await act(async () => bridge.emit("ms-login-failed", "Время ожидания истекло."));
    expect(session.msLoading).toBe(false);
    expect(toasts).toEqual([["error", "Failed to sign in with Microsoft. Время ожидания истекло."]]);
    await act(async () => session.onMicrosoftLogin());
    expect(sent(bridge, "start_ms_oauth").length).toBe(2);
  });
});

describe("Ely.by sign-in", () => {
  it("reloads the account the completion names without a toast, and shows a failure event's text", async () => {
    const table: Record<string, Answer> = {
      list_launcher_accounts: { ok: [] },
      get_profile: { ok: EMPTY_PROFILE },
      start_ely_oauth: { ok: "https://ely.example/oauth" },
      "plugin:opener|open_url": { ok: null },
    };
    const bridge = await start(table);
    await act(async () => session.onElyLogin());
    await flush();
    expect(session.elyAuthUrl).toBe("https://ely.example/oauth");
    // The event names the account only; the record (here without its tokens) comes from the back end.
    table.get_profile = { ok: { ...EMPTY_PROFILE, nickname: "x", ely_username: "Elyuser", ely_uuid: "u1" } };
    table.list_launcher_accounts = { ok: [{ id: "la_1", label: "Elyuser", kind: "ely", is_active: true }] };
    await act(async () => bridge.emit("ely-login-complete", { id: "la_1", label: "Elyuser", kind: "ely", is_active: true }));
    await flush();
    expect(session.launcherAccounts.map((a) => a.label)).toEqual(["Elyuser"]);
    expect(session.elyLoading).toBe(false);
    expect(session.profile.ely_username).toBe("Elyuser");
    expect(session.profile.mc_uuid).toBeNull();
    expect(toasts).toEqual([]);

    await act(async () => session.onElyLogin());
    await flush();
    await act(async () => bridge.emit("ely-login-failed", "Доступ запрещён"));
    expect(session.elyLoading).toBe(false);
    expect(toasts).toEqual([["error", "Доступ запрещён"]]);
  });

  it("shows the command's own text when the sign-in cannot start", async () => {
    await start({ list_launcher_accounts: { ok: [] }, start_ely_oauth: { err: "Не удалось начать вход" } });
    await act(async () => session.onElyLogin());
    await flush();
    expect(session.elyLoading).toBe(false);
    expect(session.elyAuthUrl).toBeNull();
    expect(toasts).toEqual([["error", "Не удалось начать вход"]]);
  });
});

// The accounts tab's own behaviour: what it shows from the shell's account state and which action
// it calls. The actions themselves are the shell's (accountSession.test.tsx).
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { LauncherAccountListItem, Profile } from "../../src/bridge/generated";
import { translatorFor } from "../../src/i18n";
import { EMPTY_PROFILE, displayedNickname, isSignedIn } from "../../src/screens/accounts/accountModel";
import { AccountsManager } from "../../src/screens/accounts/AccountsManager";
import type { AccountsManagerProps } from "../../src/screens/host";
import { LanguageProvider } from "../../src/state/contexts";
import { setTransportForTests } from "../../src/bridge";
import { fakeBridge, flush, type Answer } from "../support/shell";

// The skins panel loads its 3-D viewer (WebGL) on its own; here it would land after the file's
// environment is gone.
vi.mock("../../src/components/skins/preview", () => ({ createSkinPreview: () => null }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// The heads' default skin is not on this page's server; refused at once (as the shell tests do),
// not after a real connection attempt that could still be failing when the file's environment goes.
vi.stubGlobal("fetch", vi.fn(() => Promise.reject(new TypeError("offline"))));
// Those failures end in the placeholder heads and are reported at debug level; this file checks
// the tab, not them, and keeps them out of its output.
vi.spyOn(console, "debug").mockImplementation(() => undefined);

const ACCOUNTS: LauncherAccountListItem[] = [
  { id: "a1", label: "Alex", kind: "offline", is_active: true },
  { id: "a2", label: "Steve", kind: "microsoft", is_active: false },
];

let root: Root | null = null;
let host: HTMLElement;
let setAccounts: (a: LauncherAccountListItem[]) => void;
let currentProfile: () => Profile;

async function render(overrides: Partial<AccountsManagerProps> = {}, initial: Partial<Profile> = { nickname: "Alex" }) {
  const actions = {
    showNotification: vi.fn(),
    onSaveNickname: vi.fn(),
    onMicrosoftLogin: vi.fn(),
    onMicrosoftCancel: vi.fn(),
    onMicrosoftLogout: vi.fn(),
    onElyLogin: vi.fn(),
    onElyPasswordSignedIn: vi.fn(),
    onElyLogout: vi.fn(),
    onSwitchAccount: vi.fn(),
    onRemoveAccount: vi.fn(),
    onAddAccount: vi.fn(),
  };
  // The shell's state, kept as the shell keeps it.
  function Stateful() {
    const [profile, setProfile] = useState<Profile>({ ...EMPTY_PROFILE, ...initial });
    const [draft, setDraft] = useState(profile.nickname);
    const [accounts, setList] = useState(ACCOUNTS);
    setAccounts = setList;
    currentProfile = () => profile;
    const active = accounts.find((a) => a.is_active);
    const props: AccountsManagerProps = {
      profile,
      setProfile,
      launcherAccounts: accounts,
      nicknameDraft: draft,
      setNicknameDraft: setDraft,
      isAuthorized: isSignedIn(profile),
      displayedNickname: displayedNickname(profile),
      profileAvatarInput: { nickname: profile.nickname, ely_username: null, ely_uuid: null, mc_uuid: null },
      activeAccountKind: (active?.kind as "offline") ?? "offline",
      activeAccountId: active?.id ?? null,
      elyLoading: false,
      msLoading: false,
      elyAuthUrl: null,
      msAuthUrl: null,
      addingAccount: false,
      accountKindShortLabel: (k) => k,
      ...actions,
      ...overrides,
    };
    return <AccountsManager {...props} />;
  }
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  const t = translatorFor("en");
  // The skins panel looks up the profile's skin as it mounts; its answer lands inside act too, so
  // nothing of it is left pending (or logged) when the test ends.
  await act(async () =>
    root!.render(
      <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>
        <Stateful />
      </LanguageProvider>,
    ),
  );
  return actions;
}

const $ = (sel: string) => host.querySelector<HTMLElement>(sel);
const $$ = (sel: string) => [...host.querySelectorAll<HTMLElement>(sel)];
function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const key = (input: HTMLElement, k: string) => act(() => input.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

describe("accounts manager", () => {
  it("asks an Ely.by account with a second factor for its code, never shows the marker, and says when a code is refused", async () => {
    const table: Record<string, Answer> = { ely_login_with_password: { err: "ELYBY_2FA_REQUIRED" } };
    const bridge = fakeBridge(table);
    setTransportForTests(bridge.transport);
    try {
      const actions = await render();
      act(() => $('[data-testid="ely-password-open"]')!.click());
      const submit = async () => {
        await act(async () => $('[data-testid="ely-password-form"]')!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
        await flush();
      };
      type($('[data-testid="ely-password-login"]') as HTMLInputElement, " ely ");
      type($('[data-testid="ely-password-password"]') as HTMLInputElement, "pw");
      await submit();
      expect($('[data-testid="ely-password-code"]')).not.toBeNull();
      expect(host.textContent).not.toContain("ELYBY_2FA_REQUIRED");
      expect($('[data-testid="ely-password-error"]')).toBeNull();
      expect(($('[data-testid="ely-password-submit"]') as HTMLButtonElement).disabled).toBe(true);

      type($('[data-testid="ely-password-code"]') as HTMLInputElement, "111111");
      await submit();
      expect($('[data-testid="ely-password-error"]')?.textContent).toBe("The code was not accepted. Enter a new code from the app.");

      table.ely_login_with_password = { ok: null };
      type($('[data-testid="ely-password-code"]') as HTMLInputElement, " 222222 ");
      await submit();
      expect(bridge.calls.filter((c) => c.cmd === "ely_login_with_password").map((c) => c.args)).toEqual([
        { username: "ely", password: "pw", totpToken: null },
        { username: "ely", password: "pw", totpToken: "111111" },
        { username: "ely", password: "pw", totpToken: "222222" },
      ]);
      expect(actions.onElyPasswordSignedIn).toHaveBeenCalledTimes(1);
      expect($('[data-testid="ely-password-form"]')).toBeNull();

      // Another refusal shows the back end's own text; another password forgets the code asked for.
      table.ely_login_with_password = { err: "ELYBY_2FA_REQUIRED" };
      act(() => $('[data-testid="ely-password-open"]')!.click());
      type($('[data-testid="ely-password-login"]') as HTMLInputElement, "ely");
      type($('[data-testid="ely-password-password"]') as HTMLInputElement, "pw");
      await submit();
      type($('[data-testid="ely-password-password"]') as HTMLInputElement, "other");
      expect($('[data-testid="ely-password-code"]')).toBeNull();
      table.ely_login_with_password = { err: "Ошибка Ely.by: ForbiddenOperationException — Invalid credentials." };
      await submit();
      expect($('[data-testid="ely-password-error"]')?.textContent).toBe("Ошибка Ely.by: ForbiddenOperationException — Invalid credentials.");
    } finally {
      setTransportForTests(null);
    }
  });

  it("offers no nickname editing and no hint while signed in with Microsoft or Ely.by", async () => {
    for (const signedIn of [{ mc_username: "Steve" }, { ely_username: "ely" }]) {
      await render({}, { nickname: "Alex", ...signedIn });
      expect($('[data-testid="nickname-edit"]')).toBeNull();
      expect($('[data-testid="accounts-hint"]')).toBeNull();
      act(() => root?.unmount());
    }
    await render();
    expect($('[data-testid="nickname-edit"]')).not.toBeNull();
    expect($('[data-testid="accounts-hint"]')).not.toBeNull();
  });

  it("trims typed blanks when editing ends, and Escape ends it without the save action", async () => {
    const actions = await render();
    act(() => $('[data-testid="nickname-edit"]')!.click());
    const input = $('[data-testid="nickname-input"]') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    type(input, "  Alexa  ");
    expect(currentProfile().nickname).toBe("  Alexa  ");
    await act(async () => key(input, "Escape"));
    expect($('[data-testid="nickname-input"]')).toBeNull();
    expect(currentProfile().nickname).toBe("Alexa");
    expect($('[data-testid="nickname"]')!.textContent).toBe("Alexa");
    expect(actions.onSaveNickname).not.toHaveBeenCalled();

    act(() => $('[data-testid="nickname-edit"]')!.click());
    const again = $('[data-testid="nickname-input"]') as HTMLInputElement;
    type(again, " Bob ");
    await act(async () => again.blur());
    expect(currentProfile().nickname).toBe("Bob");
    expect($('[data-testid="nickname-input"]')).toBeNull();
  });

  it("switches only to another account, once per click", async () => {
    const actions = await render();
    const [active, other] = $$('[data-testid="account-switch"]') as HTMLButtonElement[];
    act(() => active.click());
    act(() => other.click());
    expect(actions.onSwitchAccount.mock.calls).toEqual([["a2"]]);
  });

  it("offers both add buttons and the empty text without saved accounts", async () => {
    const actions = await render();
    await act(async () => setAccounts([]));
    expect(host.textContent).toContain("No saved accounts.");
    act(() => $('[data-testid="account-add"]')!.click());
    act(() => $('[data-testid="account-add-empty"]')!.click());
    expect(actions.onAddAccount).toHaveBeenCalledTimes(2);
  });

  it("disables both sign-in buttons while one sign-in waits", async () => {
    await render({ msLoading: true, msAuthUrl: "https://login.example/a" });
    expect(($('[data-testid="ms-button"]') as HTMLButtonElement).disabled).toBe(true);
    expect(($('[data-testid="ely-button"]') as HTMLButtonElement).disabled).toBe(true);
    expect($('[data-testid="ms-waiting"]')!.textContent).toContain("https://login.example/a");
  });

  it("removes an account after its confirmation only", async () => {
    const actions = await render();
    act(() => $$('[data-testid="account-remove"]')[1].click());
    const cancel = [...document.querySelectorAll<HTMLElement>(".accounts-confirm button")].find((b) => b.textContent === "Cancel")!;
    act(() => cancel.click());
    expect(actions.onRemoveAccount).not.toHaveBeenCalled();
    act(() => $$('[data-testid="account-remove"]')[1].click());
    act(() => document.querySelector<HTMLElement>('[data-testid="account-remove-confirm"]')!.click());
    expect(actions.onRemoveAccount.mock.calls).toEqual([["a2"]]);
    expect(document.querySelector(".accounts-confirm")).toBeNull();
  });

  it("rebuilds the skins panel when the active account changes", async () => {
    await render();
    const before = $('[data-testid="skin-panel"]');
    await act(async () => setAccounts(ACCOUNTS.map((a) => ({ ...a, is_active: a.id === "a2" }))));
    expect($('[data-testid="skin-panel"]')).not.toBe(before);
  });

  it("opens the settings dialog on the tour's section", async () => {
    await render({ tourAccountsSection: "platform", tourForceSettingsOpen: true });
    expect(document.getElementById("account-settings-title")).not.toBeNull();
    expect(document.querySelector('[data-tour-id="tour-platform-register"]')).not.toBeNull();
  });
});

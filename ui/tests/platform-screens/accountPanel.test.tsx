// The platform account panel's flows against a scripted platform: the local checks, the e-mail code
// step, Discord, the nickname, the identity links, sign-out and deletion.
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { translatorFor } from "../../src/i18n";
import { API_ACCESS_TOKEN_KEY, API_NICKNAME_KEY, getStoredAccessToken } from "../../src/platform/auth";
import { PlatformAccountPanel, type PanelLauncherProfile } from "../../src/screens/platform/PlatformAccountPanel";
import { storeSessionTokens } from "../../src/platform/auth";
import { answer, byTestId, click, commandAnswers, freshToken, invoked, jwt, mount, requests, sent, settle, signIn, type, until } from "./support";

const t = translatorFor("en");
const NO_PROFILE: PanelLauncherProfile = { launcher_nickname: null, offline_nickname: "Steve", ely_username: null, microsoft_username: null, ely_uuid: null, mc_uuid: null };
const ME = { status: 200, body: { nickname: "Alex", is_sponsor: true } };
const tokens = (sub = "u9") => ({ status: 200, body: { access_token: freshToken(sub), refresh_token: "r-new" } });

function panel(profile: Partial<PanelLauncherProfile> = {}, extra: { providerSignInBusy?: boolean } = {}) {
  const show = vi.fn();
  const onMicrosoftLogin = vi.fn();
  const onElyLogin = vi.fn();
  const host = mount(
    <PlatformAccountPanel
      showNotification={show}
      language="en"
      launcherProfile={{ ...NO_PROFILE, ...profile }}
      onMicrosoftLogin={onMicrosoftLogin}
      onElyLogin={onElyLogin}
      providerSignInBusy={extra.providerSignInBusy ?? false}
    />,
  );
  return { host, show, onMicrosoftLogin, onElyLogin, el: (id: string) => byTestId(host, id) };
}

const lastToast = (show: ReturnType<typeof vi.fn>) => show.mock.calls.at(-1)?.slice(0, 2);
const signedIn = (host: HTMLElement) => host.querySelector(".platform-account.is-signed-in") !== null;

function fillSignup(el: (id: string) => HTMLElement | null, fields: { email?: string; nickname?: string; password?: string; consent?: boolean }) {
  click(el("platform-tab-signup"));
  if (fields.email !== undefined) type(el("platform-login"), fields.email);
  if (fields.nickname !== undefined) type(el("platform-signup-nickname"), fields.nickname);
  if (fields.password !== undefined) type(el("platform-password"), fields.password);
  if (fields.consent) click(el("platform-consent-box"));
}

describe("signing up", () => {
  it.each([
    ["no consent first, before any other check", {}, "platform.toast.acceptPrivacy"],
    ["an e-mail without @", { email: "alex", nickname: "Alex", password: "12345678", consent: true }, "platform.toast.enterEmailSignup"],
    ["a blank nickname", { email: "a@b.c", nickname: "  ", password: "12345678", consent: true }, "platform.toast.enterSignupNickname"],
    ["no password", { email: "a@b.c", nickname: "Alex", consent: true }, "platform.toast.enterPassword"],
    ["a 7-character password", { email: "a@b.c", nickname: "Alex", password: "1234567", consent: true }, "platform.toast.passwordTooShort"],
  ])("refuses %s locally", async (_name, fields, key) => {
    const { el, show, host } = panel();
    await settle();
    fillSignup(el, fields);
    click(el("platform-submit"));
    expect(lastToast(show)).toEqual(["warning", t(key)]);
    expect(sent.filter((r) => r.method !== "GET")).toEqual([]);
    if (key === "platform.toast.acceptPrivacy") {
      expect(el("platform-consent")!.className).toContain("is-highlighted");
      expect(document.activeElement).toBe(el("platform-consent-box"));
    }
    expect(signedIn(host)).toBe(false);
  });

  it("with a code required: sends the code, takes only 6 digits and registers with them", async () => {
    answer({
      "GET /auth/email/status": { status: 200, body: { required: true } },
      "POST /auth/email/send-code": [{ status: 200, body: {} }],
      "POST /auth/register": tokens(),
      "GET /me": ME,
    });
    const { el, show, host } = panel();
    await settle();
    fillSignup(el, { email: " a@b.c ", nickname: " Alex ", password: "12345678", consent: true });
    expect(el("platform-submit")!.textContent).toBe(t("platform.next"));
    click(el("platform-submit"));
    await until(() => el("platform-verify") !== null, "the code step");
    expect(requests("POST", "/auth/email/send-code")[0].body).toEqual({ email: "a@b.c" });
    expect(lastToast(show)).toEqual(["success", t("platform.toast.verificationCodeSent")]);
    await until(() => document.activeElement === el("platform-code"), "the code field's focus");

    type(el("platform-code"), "12ab3");
    expect((el("platform-code") as HTMLInputElement).value).toBe("123");
    expect((el("platform-create") as HTMLButtonElement).disabled).toBe(true);
    type(el("platform-code"), "1234567890");
    expect((el("platform-code") as HTMLInputElement).value).toBe("123456");
    expect(host.querySelectorAll(".platform-code-mark.is-filled")).toHaveLength(6);
    click(el("platform-send-code"));
    await until(() => el("platform-send-code")!.textContent === t("platform.resendVerificationCode"), "the resend label");
    expect(requests("POST", "/auth/email/send-code")).toHaveLength(2);

    click(el("platform-create"));
    await until(() => signedIn(host), "the signed-in face");
    expect(requests("POST", "/auth/register")[0].body).toEqual({ nickname: "Alex", email: "a@b.c", password: "12345678", verification_code: "123456" });
    expect(lastToast(show)).toEqual(["success", t("platform.toast.accountCreated")]);
    expect(localStorage.getItem(API_NICKNAME_KEY)).toBe("Alex");
    expect(el("platform-nickname")!.querySelector(".sponsor-badge")).not.toBeNull();
  });

  it("without a code registers at once, and a failure is mapped to the player's text", async () => {
    answer({ "POST /auth/register": { status: 409, body: { error: "Email already registered" } } });
    const { el, show, host } = panel();
    await settle();
    fillSignup(el, { email: "a@b.c", nickname: "Alex", password: "12345678", consent: true });
    expect(el("platform-submit")!.textContent).toBe(t("platform.createAccount"));
    click(el("platform-submit"));
    await until(() => show.mock.calls.length > 0, "the toast");
    expect(requests("POST", "/auth/register")[0].body).toEqual({ nickname: "Alex", email: "a@b.c", password: "12345678" });
    expect(lastToast(show)).toEqual(["error", t("platform.errors.emailTaken")]);
    expect(signedIn(host)).toBe(false);
  });
});

describe("signing in", () => {
  it.each([
    ["an empty field", "  ", "12345678", "platform.enterNicknameOrEmail"],
    ["no password", "alex", "", "platform.toast.enterPassword"],
    ["a 7-character password", "alex", "1234567", "platform.toast.passwordTooShort"],
  ])("refuses %s locally", async (_name, login, password, key) => {
    const { el, show } = panel();
    await settle();
    type(el("platform-login"), login);
    type(el("platform-password"), password);
    click(el("platform-submit"));
    expect(lastToast(show)).toEqual(["warning", t(key)]);
    expect(requests("POST", "/auth/login")).toHaveLength(0);
  });

  it("signs in on Enter with the trimmed login and shows a service text it cannot map unchanged", async () => {
    answer({ "POST /auth/login": [{ status: 404, body: { error: "User not found" } }, tokens()], "GET /me": ME });
    const { el, show, host } = panel();
    await settle();
    type(el("platform-login"), " alex ");
    type(el("platform-password"), "12345678");
    act(() => el("platform-password")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await until(() => show.mock.calls.length === 1, "the failure");
    expect(lastToast(show)).toEqual(["error", "User not found"]);
    click(el("platform-submit"));
    await until(() => signedIn(host), "the signed-in face");
    expect(requests("POST", "/auth/login").map((r) => r.body)).toEqual([
      { login: "alex", password: "12345678" },
      { login: "alex", password: "12345678" },
    ]);
    expect(lastToast(show)).toEqual(["success", t("platform.toast.signedIn")]);
    expect(el("platform-nickname")!.textContent).toBe("Alex");
    expect(el("platform-ingame")!.textContent).toBe("Steve");
  });

  it("signs a new user in through Discord in the system browser and says the account was created", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    commandAnswers({ "plugin:opener|open_url": { ok: null } });
    answer({
      "GET /auth/discord/status": { status: 200, body: { enabled: true } },
      "POST /auth/discord/start": { status: 200, body: { authorize_url: "https://discord.example/authorize?x=1", session_id: "s 1" } },
      "GET /auth/discord/poll/s%201": [{ status: 200, body: { status: "pending" } }, { status: 200, body: { ...tokens().body, is_new_user: true } }],
      "GET /me": ME,
    });
    const { el, show, host } = panel();
    await act(async () => vi.advanceTimersByTimeAsync(10));
    click(el("platform-tab-signup"));
    click(el("platform-discord"));
    expect(lastToast(show)).toEqual(["warning", t("platform.toast.acceptPrivacy")]);
    click(el("platform-consent-box"));
    click(el("platform-discord"));
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(el("platform-discord")!.textContent).toBe(t("common.loading"));
    await act(async () => vi.advanceTimersByTimeAsync(2_500));
    expect(signedIn(host)).toBe(true);
    expect(invoked.filter((c) => c.cmd === "plugin:opener|open_url").map((c) => c.args)).toEqual([{ url: "https://discord.example/authorize?x=1" }]);
    expect(requests("GET", "/auth/discord/poll/s%201")).toHaveLength(2);
    expect(lastToast(show)).toEqual(["success", t("platform.toast.accountCreated")]);
  });
});

describe("an expiring token", () => {
  it.each([
    ["renewed: the panel goes on with the new one", tokens("u1"), true],
    ["an unreachable service: the session and the face stay", new TypeError("Failed to fetch"), true],
    ["refused: the session ends", { status: 401, body: { error: "invalid refresh token" } }, false],
  ])("%s", async (_name, refresh, staysSignedIn) => {
    storeSessionTokens(jwt({ exp: Math.floor(Date.now() / 1000) + 30, sub: "u1" }), "refresh-1");
    // The profile never answers: the panel's face follows the renewal alone.
    answer({ "POST /auth/refresh": refresh, "GET /me": { hold: true } });
    const { host } = panel();
    await until(() => requests("POST", "/auth/refresh").length === 1, "the renewal");
    await settle();
    expect(signedIn(host)).toBe(staysSignedIn);
    expect(getStoredAccessToken() !== null).toBe(staysSignedIn);
    expect(requests("POST", "/auth/refresh")).toHaveLength(1);
  });
});

describe("signed in", () => {
  async function signedInPanel(profile: Partial<PanelLauncherProfile> = {}) {
    signIn();
    answer({ "GET /me": ME });
    const p = panel(profile);
    await until(() => (p.el("platform-nickname-input") as HTMLInputElement | null)?.value === "Alex", "the profile");
    return p;
  }

  it.each([
    ["", "warning", "platform.toast.enterNewNickname"],
    [" ab ", "warning", "platform.toast.nicknameTooShort"],
    [" Alex ", "info", "platform.toast.nicknameAlreadySet"],
  ])("refuses the nickname %j locally", async (entry, kind, key) => {
    const { el, show } = await signedInPanel();
    type(el("platform-nickname-input"), entry);
    click(el("platform-change-nickname"));
    expect(lastToast(show)).toEqual([kind, t(key)]);
    expect(requests("PATCH", "/me")).toHaveLength(0);
  });

  it("changes the nickname, and a 401 on the change signs out with the session-expired warning", async () => {
    const { el, show, host } = await signedInPanel();
    answer({ "PATCH /me": [{ status: 200, body: { nickname: "Alexa", is_sponsor: false } }, { status: 401, body: { error: "Unauthorized" } }], "POST /auth/logout": { status: 204 } });
    type(el("platform-nickname-input"), " Alexa ");
    click(el("platform-change-nickname"));
    await until(() => show.mock.calls.length === 1, "the change");
    expect(requests("PATCH", "/me")[0].body).toEqual({ nickname: "Alexa" });
    expect(lastToast(show)).toEqual(["success", t("platform.toast.nicknameUpdated")]);
    expect(localStorage.getItem(API_NICKNAME_KEY)).toBe("Alexa");
    type(el("platform-nickname-input"), "Other");
    click(el("platform-change-nickname"));
    await until(() => !signedIn(host), "the sign-out");
    expect(show.mock.calls.slice(1).map((c) => c.slice(0, 2))).toEqual([["warning", t("platform.toast.sessionExpired")]]);
    expect(getStoredAccessToken()).toBeNull();
  });

  it("sends a uuid with dashes and capitals as 32 lower-case hex digits with the account's tokens", async () => {
    commandAnswers({ get_profile: { ok: { nickname: "x", ely_username: "ElyName", ely_access_token: " ely-at ", ely_client_token: " ct ", mc_username: null, mc_access_token: null } } });
    const { el, show } = await signedInPanel({ ely_uuid: " 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 ", ely_username: "panel-name" });
    answer({ "POST /identities/link": { status: 200, body: {} } });
    click(el("link-ely"));
    await until(() => show.mock.calls.length === 1, "the link");
    expect(requests("POST", "/identities/link")[0].body).toEqual({
      provider: "ely",
      provider_uuid: "0a1b2c3d4e5f60718293a4b5c6d7e8f9",
      provider_username: "ElyName",
      provider_access_token: "ely-at",
      provider_client_token: "ct",
    });
    expect(lastToast(show)).toEqual(["success", t("platform.toast.elyLinked")]);
    expect(el("link-ely")!.textContent).toBe(`Ely.by · ${t("platform.linked")}`);
    expect((el("link-ely") as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["no uuid: starts the provider's sign-in", { mc_uuid: null }, { nickname: "x" }, ["info", "platform.toast.signInMicrosoftThenLink"], true],
    ["a uuid but no stored token: sends nothing", { mc_uuid: "abc" }, { nickname: "x", mc_access_token: "  " }, ["warning", "platform.toast.signInMicrosoftThenLink"], false],
  ])("linking Microsoft with %s", async (_name, profile, account, [kind, key], startsSignIn) => {
    commandAnswers({ get_profile: { ok: account } });
    const { el, show, onMicrosoftLogin } = await signedInPanel(profile);
    click(el("link-minecraft"));
    await until(() => show.mock.calls.length === 1, "the toast");
    expect(lastToast(show)).toEqual([kind, t(key)]);
    expect(onMicrosoftLogin).toHaveBeenCalledTimes(startsSignIn ? 1 : 0);
    expect(requests("POST", "/identities/link")).toHaveLength(0);
    expect(el("link-minecraft")!.textContent).toBe(`Microsoft · ${t("platform.link")}`);
  });

  it("names an identity linked elsewhere by its provider", async () => {
    commandAnswers({ get_profile: { ok: { nickname: "x", mc_username: "Mc", mc_access_token: "mc-at" } } });
    const { el, show } = await signedInPanel({ mc_uuid: "abc" });
    answer({ "POST /identities/link": { status: 409, body: { error: "Identity ALREADY LINKED to another user" } } });
    click(el("link-minecraft"));
    await until(() => show.mock.calls.length === 1, "the toast");
    expect(requests("POST", "/identities/link")[0].body).toMatchObject({ provider: "minecraft", provider_username: "Mc", provider_client_token: null });
    expect(lastToast(show)).toEqual(["error", t("platform.errors.identityAlreadyLinked", { provider: "Minecraft" })]);
  });

  it("keeps the session when the deletion's password is wrong, and signs out after a deletion", async () => {
    const { el, show, host } = await signedInPanel();
    answer({ "POST /auth/delete-account": [{ status: 401, body: { error: "Invalid password" } }, { status: 404, body: { error: "Not Found" } }, { status: 204 }] });
    click(el("platform-delete"));
    type(el("platform-delete-password"), "1234567");
    click(el("platform-delete-confirm"));
    expect(lastToast(show)).toEqual(["warning", t("platform.toast.passwordTooShort")]);
    type(el("platform-delete-password"), "wrong-password");
    click(el("platform-delete-confirm"));
    await until(() => show.mock.calls.length === 2, "the refusal");
    expect(lastToast(show)).toEqual(["error", t("platform.errors.invalidPassword")]);
    expect(signedIn(host)).toBe(true);
    expect(localStorage.getItem(API_ACCESS_TOKEN_KEY)).not.toBeNull();
    // A single 401 answer: the deletion is never repeated after a forced refresh.
    expect(requests("POST", "/auth/refresh")).toHaveLength(0);
    click(el("platform-delete-confirm"));
    await until(() => show.mock.calls.length === 3, "the missing endpoint");
    expect(lastToast(show)).toEqual(["error", t("platform.errors.deleteNotAvailable")]);
    click(el("platform-delete-confirm"));
    await until(() => !signedIn(host), "the signed-out face");
    expect(lastToast(show)).toEqual(["success", t("platform.toast.accountDeleted")]);
    expect(requests("POST", "/auth/delete-account").map((r) => r.body)).toEqual(Array(3).fill({ password: "wrong-password" }));
    expect(getStoredAccessToken()).toBeNull();
  });

  it("logs out locally when the service cannot be reached", async () => {
    const { el, show, host } = await signedInPanel();
    answer({ "POST /auth/logout": new TypeError("error sending request: connection timed out") });
    click(el("platform-logout"));
    await until(() => !signedIn(host), "the signed-out face");
    expect(lastToast(show)).toEqual(["info", t("platform.toast.loggedOut")]);
    expect(getStoredAccessToken()).toBeNull();
    expect(el("platform-tab-login")).not.toBeNull();
  });

  it("holds the account buttons while a provider sign-in runs", async () => {
    signIn();
    answer({ "GET /me": ME });
    const { el } = panel({ ely_uuid: "x" }, { providerSignInBusy: true });
    await settle();
    for (const id of ["platform-change-nickname", "platform-logout", "link-ely", "link-minecraft"]) {
      expect((el(id) as HTMLButtonElement).disabled, id).toBe(true);
    }
    expect(el("link-minecraft")!.title).toBe(t("platform.linkMicrosoftTitle"));
    expect(el("link-ely")!.title).toBe("");
  });
});

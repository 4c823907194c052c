// The friends tab and the profile card against a stubbed platform: what they load, show and send.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { translatorFor } from "../../src/i18n";
import { setFetcherForTests } from "../../src/platform/apiClient";
import { API_NICKNAME_KEY, clearStoredSession, resetAuthForTests, storeSessionTokens } from "../../src/platform/auth";
import { WS_EVENT } from "../../src/platform/socket";
import { FriendsTab } from "../../src/screens/friends/FriendsTab";
import { UserProfileCard, type ProfileSeed } from "../../src/screens/friends/UserProfileCard";
import { LanguageProvider } from "../../src/state/contexts";
import { platformBridgeAt, unsignedJwt, type LoggedRequest } from "../platform/platformBridge";
import { render } from "../support/render";

vi.mock("../../src/components/skins/preview", () => ({ createSkinPreview: () => null }));

const BASE = "http://127.0.0.1:7100";
const t = translatorFor("en");
const token = (sub = "me") => unsignedJwt({ sub, exp: Date.now() / 1000 + 3600 });

interface World {
  friends: unknown[];
  requests: unknown[];
  presence: unknown[];
  rooms: unknown[];
  /** Held, the friends list answers only when it settles (with the list as it was asked for). */
  hold?: Promise<void>;
  /** Paths answered with this status and error text. */
  fail: Record<string, [number, string]>;
}
let world: World;
let log: LoggedRequest[];

function serve() {
  log = [];
  setFetcherForTests(async (url, init) => {
    const path = url.slice(BASE.length);
    const method = init.method ?? "GET";
    log.push({ method, path, auth: new Headers(init.headers).get("Authorization"), body: init.body ? JSON.parse(String(init.body)) : null });
    const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status });
    const failure = world.fail[`${method} ${path}`];
    if (failure) return json({ error: failure[1] }, failure[0]);
    if (path === "/friends") {
      const friends = world.friends;
      await world.hold;
      return json({ friends });
    }
    if (path === "/friends/requests" && method === "GET") return json({ incoming_requests: world.requests });
    if (path === "/friends/requests") return json({ already_exists: (log.at(-1)!.body as { to_nickname: string }).to_nickname === "Known" });
    if (path === "/presence/friends") return json({ presence: world.presence });
    if (path === "/rooms/friends") return json({ rooms: world.rooms });
    if (path === "/rooms/join") return json({ room: world.rooms[0] });
    if (/^\/friends\/requests\/[^/]+\/(accept|reject)$/.test(path)) {
      world.requests = [];
      return new Response(null, { status: 204 });
    }
    if (method === "DELETE" && path.startsWith("/friends/")) {
      world.friends = world.friends.filter((f) => `/friends/${(f as { user_id: string }).user_id}` !== path);
      return new Response(null, { status: 204 });
    }
    if (path.startsWith("/users/")) return json({ nickname: "Fetched", is_sponsor: true, ely_username: null, mc_uuid: null });
    return json({ error: "no route" }, 404);
  });
}

const friend = (user_id: string, nickname: string) => ({ user_id, nickname, is_sponsor: false, ely_username: null, mc_uuid: null });
const members = (n: number) => Array.from({ length: n }, (_, i) => ({ user_id: `m${i}`, nickname: `M${i}`, role: i ? "member" : "owner" }));

beforeEach(() => {
  localStorage.clear();
  resetAuthForTests();
  platformBridgeAt(BASE);
  world = {
    friends: [friend("f1", "Alice"), friend("f2", "bob")],
    requests: [{ request_id: "q1", from_nickname: "Carol", created_at: new Date().toISOString() }],
    presence: [{ user_id: "f1", online: true, activity: null }, { user_id: "f2", online: false, last_seen: null }],
    rooms: [],
    fail: {},
  };
  serve();
});
afterEach(() => {
  setFetcherForTests(null);
  setTransportForTests(null);
  vi.unstubAllGlobals();
});

async function until(check: () => unknown, what = "condition") {
  for (let i = 0; i < 200; i++) {
    if (check()) return;
    await act(async () => {
      await new Promise((r) => setTimeout(r, 5));
    });
  }
  throw new Error(`timed out waiting for ${what}`);
}

function mount(props: { onOpenRooms?: () => void; onOpenAccounts?: () => void } = {}) {
  const notify = vi.fn();
  const host = render(
    <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>
      <FriendsTab showNotification={notify} onOpenRooms={props.onOpenRooms ?? (() => undefined)} onOpenAccounts={props.onOpenAccounts ?? (() => undefined)} />
    </LanguageProvider>,
  );
  return { host, notify };
}
const $ = (host: HTMLElement, id: string) => host.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const $$ = (host: HTMLElement, id: string) => [...host.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const calls = () => log.map((r) => `${r.method} ${r.path}`);
const LOAD = ["GET /friends", "GET /friends/requests", "GET /presence/friends", "GET /rooms/friends"];

function type(input: HTMLInputElement, value: string) {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const click = (el: HTMLElement | null) => act(() => el!.click());
const frame = (type: string, payload: Record<string, unknown>) =>
  act(() => void window.dispatchEvent(new CustomEvent(WS_EVENT, { detail: { type, payload } })));

async function signedIn(nickname = "Steve") {
  localStorage.setItem(API_NICKNAME_KEY, nickname);
  storeSessionTokens(token(), "refresh");
  const m = mount();
  await until(() => $$(m.host, "friend-row").length === 2, "the friends");
  return m;
}

describe("friends tab", () => {
  it("signed out shows the sign-in gate, sends nothing, and opens the accounts tab", () => {
    const onOpenAccounts = vi.fn();
    const { host } = mount({ onOpenAccounts });
    expect($(host, "friends-tab")!.dataset.signedIn).toBe("false");
    expect(host.textContent).toContain(t("friends.authGateTitle"));
    click(host.querySelector(".ui-signin button"));
    expect(onOpenAccounts).toHaveBeenCalledOnce();
    expect(log).toEqual([]);
  });

  it("loads the four lists with the bearer and shows presence, last seen and figures", async () => {
    const { host } = await signedIn();
    expect(calls().sort()).toEqual([...LOAD].sort());
    expect(log.every((r) => r.auth?.startsWith("Bearer "))).toBe(true);
    const [alice, bob] = $$(host, "friend-row");
    expect(alice!.querySelector('[data-testid="friend-status"]')!.textContent).toBe(t("friends.online"));
    expect(bob!.querySelector('[data-testid="friend-status"]')!.textContent).toBe(t("friends.lastSeenNever"));
    expect($(host, "friends-stat-online")!.textContent).toContain("1");
    expect($(host, "friends-stat-requests")!.textContent).toContain(t("friends.incomingCount", { count: 1 }));
  });

  it("a failing presence or rooms call leaves the friends list; a failing friends call toasts once", async () => {
    world.fail = { "GET /presence/friends": [500, "down"], "GET /rooms/friends": [500, "down"] };
    const { host } = await signedIn();
    expect($$(host, "friend-row")).toHaveLength(2);
    world.fail = { "GET /friends": [500, "Friends are down"] };
    const notify = vi.fn();
    render(
      <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>
        <FriendsTab showNotification={notify} onOpenRooms={() => undefined} onOpenAccounts={() => undefined} />
      </LanguageProvider>,
    );
    await until(() => notify.mock.calls.length > 0, "the toast");
    expect(notify.mock.calls).toEqual([["error", "Friends are down"]]);
  });

  it("warns on the own nickname with blanks and sends it in another case", async () => {
    const { host, notify } = await signedIn("Steve");
    const input = $(host, "friends-add-input") as HTMLInputElement;
    type(input, "  Steve ");
    click($(host, "friends-add"));
    expect(notify).toHaveBeenLastCalledWith("warning", t("friends.toast.cannotAddSelf"));
    expect(calls()).not.toContain("POST /friends/requests");
    type(input, "steve");
    click($(host, "friends-add"));
    await until(() => notify.mock.calls.length === 2, "the sent toast");
    expect(log.at(-1)).toMatchObject({ method: "POST", path: "/friends/requests", body: { to_nickname: "steve" } });
    expect(notify).toHaveBeenLastCalledWith("success", t("friends.toast.requestSent"));
    expect(input.value).toBe("");
    type(input, "Known");
    act(() => void input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await until(() => notify.mock.calls.length === 3, "the exists toast");
    expect(notify).toHaveBeenLastCalledWith("info", t("friends.toast.requestExists"));
  });

  it("accept reloads all four lists; decline fetches only the requests", async () => {
    const { host, notify } = await signedIn();
    log.length = 0;
    click($(host, "request-accept"));
    await until(() => log.length === 5 && !$(host, "friend-request"), "the reload");
    expect(calls()[0]).toBe("POST /friends/requests/q1/accept");
    expect(calls().slice(1).sort()).toEqual([...LOAD].sort());
    expect(notify).toHaveBeenCalledWith("success", t("friends.toast.requestAccepted"));

    world.requests = [{ request_id: "q2", from_nickname: "Dave" }];
    frame("friend_request_created", {});
    await until(() => $(host, "friend-request"), "the new request");
    log.length = 0;
    click($(host, "request-reject"));
    await until(() => log.length === 2 && !$(host, "friend-request"), "the requests");
    expect(calls()).toEqual(["POST /friends/requests/q2/reject", "GET /friends/requests"]);
    expect(notify).toHaveBeenCalledWith("info", t("friends.toast.requestRejected"));
  });

  it("shows visible friends' rooms: private ones hidden, a full one without join, four avatars and +2", async () => {
    const onOpenRooms = vi.fn();
    world.rooms = [
      { id: "r1", owner_user_id: "m0", members: members(6), max_players: 8, member_count: 6, status: "open", visibility: "public" },
      { id: "r2", owner_user_id: "f1", members: [{ user_id: "f1", nickname: "Alice", role: "owner" }], max_players: 1, member_count: 1, status: "full", visibility: "public" },
      { id: "r3", owner_user_id: "zz", members: [{ user_id: "f2", nickname: "bob", role: "member" }], max_players: 4, member_count: 1, status: "open", visibility: "private" },
    ];
    localStorage.setItem(API_NICKNAME_KEY, "Steve");
    storeSessionTokens(token(), "refresh");
    const notify = vi.fn();
    const host = render(
      <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>
        <FriendsTab showNotification={notify} onOpenRooms={onOpenRooms} onOpenAccounts={() => undefined} />
      </LanguageProvider>,
    );
    await until(() => $$(host, "friend-room-card").length === 2, "the rooms");
    expect($$(host, "friend-room-card").map((c) => c.dataset.roomId)).toEqual(["r1", "r2"]);
    expect($(host, "friends-stat-rooms")!.textContent).toContain("2");
    const [open, full] = $$(host, "friend-room-card");
    expect(open!.querySelectorAll(".friends-room-member")).toHaveLength(4);
    expect(open!.querySelector('[data-testid="room-more"]')!.textContent).toBe("+2");
    expect((full!.querySelector('[data-testid="room-join"]') as HTMLButtonElement).disabled).toBe(true);
    const [alice, bob] = $$(host, "friend-row");
    expect(alice!.querySelector('[data-testid="friend-room"]')!.textContent).toContain(t("friends.inRoom"));
    expect(alice!.querySelector('[data-testid="friend-join"]')).toBeNull();
    expect(bob!.querySelector('[data-testid="friend-room"]')).toBeNull();

    click(open!.querySelector('[data-testid="room-join"]') as HTMLElement);
    await until(() => onOpenRooms.mock.calls.length === 1, "the rooms tab");
    expect(log.at(-1)).toMatchObject({ method: "POST", path: "/rooms/join", body: { name: "r1" } });
    expect(notify).toHaveBeenCalledWith("success", t("rooms.toast.joined"));
  });

  it("follows socket frames and the sign-out", async () => {
    const { host } = await signedIn();
    const status = () => $$(host, "friend-status").map((s) => s.textContent);
    // Five and a half minutes: the tab draws against a clock renewed each second.
    frame("user_offline", { user_id: "f1", last_seen: new Date(Date.now() - 330_000).toISOString() });
    expect(status()).toContain(t("friends.lastSeenMinutes", { count: 5 }));
    frame("user_online", { user_id: "f2" });
    expect(status()[0]).toBe(t("friends.online"));
    log.length = 0;
    frame("room_updated", { room_id: "r", status: "open", member_count: 1 });
    await until(() => log.length === 1, "the rooms fetch");
    expect(calls()).toEqual(["GET /rooms/friends"]);
    act(() => clearStoredSession());
    expect($(host, "friends-tab")!.dataset.signedIn).toBe("false");
  });

  it("drops a late answer asked for by the player who signed out before it came", async () => {
    let release = () => undefined as void;
    world.hold = new Promise((r) => (release = r));
    storeSessionTokens(token("alice-id"), "refresh");
    const { host } = mount();
    await until(() => calls().includes("GET /friends"), "the first load");
    act(() => clearStoredSession());
    world.hold = undefined;
    world.friends = [friend("z", "Zed")];
    act(() => storeSessionTokens(token("zed-id"), "refresh"));
    await until(() => $$(host, "friend-row").length === 1, "the second player's friends");
    release();
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect($$(host, "friend-row").map((r) => r.dataset.userId)).toEqual(["z"]);
  });

  it("removes a friend after the confirmation and reloads", async () => {
    const { host, notify } = await signedIn();
    const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValueOnce(true);
    vi.stubGlobal("confirm", confirm);
    click($$(host, "friend-remove")[1]!);
    expect(confirm).toHaveBeenCalledWith(t("friends.removeConfirm", { nick: "bob" }));
    expect(calls()).not.toContain("DELETE /friends/f2");
    click($$(host, "friend-remove")[1]!);
    await until(() => notify.mock.calls.length === 1 && $$(host, "friend-row").length === 1, "the reload");
    expect(calls()).toContain("DELETE /friends/f2");
    expect(notify).toHaveBeenCalledWith("info", t("friends.toast.removed"));
  });
});

describe("profile card", () => {
  const seed: ProfileSeed = { user_id: "u7", nickname: "Seed", is_sponsor: false, ely_username: null, mc_uuid: null, online: null };
  function card(props: Partial<Parameters<typeof UserProfileCard>[0]> = {}) {
    const notify = vi.fn();
    const onRequestSent = vi.fn();
    const host = render(
      <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>
        <UserProfileCard seed={seed} onClose={() => undefined} showNotification={notify} onRequestSent={onRequestSent} {...props} />
      </LanguageProvider>,
    );
    return { host: document.body, notify, onRequestSent, root: host };
  }

  it("shows the fetched values and sends one request with the trimmed nickname", async () => {
    storeSessionTokens(token(), "refresh");
    world.fail = {};
    const { host, notify, onRequestSent } = card({ currentUserId: "me" });
    expect($(host, "profile-loading")).not.toBeNull();
    await until(() => host.textContent!.includes("Fetched"), "the profile");
    expect(host.querySelector(".sponsor-badge")).not.toBeNull();
    click($(host, "profile-add"));
    await until(() => onRequestSent.mock.calls.length === 1, "the request");
    expect(log.filter((r) => r.path === "/friends/requests")).toEqual([expect.objectContaining({ body: { to_nickname: "Fetched" } })]);
    expect(notify).toHaveBeenCalledWith("success", t("friends.toast.requestSent"));
    expect($(host, "profile-relation")!.textContent).toBe(t("friends.toast.requestSent"));
  });

  it("of the player themself has no add block; a failed fetch keeps the seed with the error line", async () => {
    storeSessionTokens(token(), "refresh");
    world.fail = { "GET /users/u7": [404, "user not found"] };
    const { host } = card({ currentUserId: "u7" });
    await until(() => $(host, "profile-error"), "the error");
    expect($(host, "profile-error")!.textContent).toBe("user not found");
    expect(host.textContent).toContain("Seed");
    expect($(host, "profile-relation")).toBeNull();
  });
});

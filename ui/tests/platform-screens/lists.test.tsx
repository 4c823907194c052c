// The notifications list, the live notification toasts and the achievements list against a
// scripted platform.
import { describe, expect, it, vi } from "vitest";
import { translatorFor } from "../../src/i18n";
import { clearStoredSession } from "../../src/platform/auth";
import { AchievementsPanel } from "../../src/screens/platform/AchievementsPanel";
import { NotificationToasts } from "../../src/screens/platform/NotificationToasts";
import { NotificationsPanel } from "../../src/screens/platform/NotificationsPanel";
import { act } from "react";
import { answer, byTestId, click, mount, requests, settle, signIn, socketMessage, until } from "./support";

const t = translatorFor("en");
const note = (id: string, read: boolean, payload: Record<string, unknown> = { from_nickname: "Alex" }) => ({
  id,
  type: "friend_request",
  payload,
  read_at: read ? "2026-03-01T10:00:00Z" : null,
  created_at: "2026-03-01T09:00:00Z",
});
const rows = (host: HTMLElement) => [...host.querySelectorAll("[data-notification-id]")].map((li) => li.getAttribute("data-notification-id"));

describe("notification toasts", () => {
  it("toast each notification message as info with the sound, unknown types with the system text", () => {
    const show = vi.fn();
    mount(<NotificationToasts showNotification={show} language="en" />);
    socketMessage("notification", { notification_type: "friend_request", payload: { from_nickname: "Alex" } });
    socketMessage("presence_updated", { presence: {} });
    socketMessage("notification", { notification_type: "brand_new" });
    expect(show.mock.calls).toEqual([
      ["info", t("notifications.friendRequest", { nick: "Alex" }), { sound: true }],
      ["info", t("notifications.system"), { sound: true }],
    ]);
  });
});

describe("notifications panel", () => {
  it("asks to sign in and lists nothing while signed out", async () => {
    const host = mount(<NotificationsPanel showNotification={vi.fn()} language="en" />);
    await settle();
    expect(byTestId(host, "notifications-unread")!.textContent).toBe(t("notifications.signInFirst"));
    expect(byTestId(host, "notifications-list")).toBeNull();
    expect((byTestId(host, "notifications-refresh") as HTMLButtonElement).disabled).toBe(true);
    expect(requests("GET", "/notifications")).toHaveLength(0);
  });

  it("loads on sign-in, counts the unread, reloads on a socket notification and empties on sign-out", async () => {
    signIn();
    answer({ "GET /notifications": [{ status: 200, body: { notifications: [note("1", false), note("2", true)] } }] });
    const host = mount(<NotificationsPanel showNotification={vi.fn()} language="en" />);
    await until(() => rows(host).length === 2, "the list");
    expect(byTestId(host, "notifications-unread")!.textContent).toBe(t("notifications.unread", { count: 1 }));
    expect(host.querySelector('[data-notification-id="1"]')!.className).toContain("is-unread");
    expect(host.querySelectorAll('[data-testid="notification-read"]')).toHaveLength(1);

    answer({ "GET /notifications": { status: 200, body: { notifications: [note("3", false), note("1", false), note("2", true)] } } });
    socketMessage("notification", { notification_type: "friend_request", payload: {} });
    await until(() => rows(host).length === 3, "the reload");
    expect(rows(host)).toEqual(["3", "1", "2"]);

    act(() => clearStoredSession());
    await settle();
    expect(rows(host)).toEqual([]);
    expect(byTestId(host, "notifications-unread")!.textContent).toBe(t("notifications.signInFirst"));
  });

  it("marks one and all as read, then reloads; read-all is off once nothing is unread", async () => {
    signIn();
    answer({
      "GET /notifications": [
        { status: 200, body: { notifications: [note("a/b", false), note("2", false)] } },
        { status: 200, body: { notifications: [note("a/b", true), note("2", false)] } },
        { status: 200, body: { notifications: [note("a/b", true), note("2", true)] } },
      ],
      "PATCH /notifications/a%2Fb/read": { status: 204 },
      "PATCH /notifications/read-all": { status: 204 },
    });
    const host = mount(<NotificationsPanel showNotification={vi.fn()} language="en" />);
    await until(() => rows(host).length === 2, "the list");
    click(host.querySelector('[data-notification-id="a/b"] [data-testid="notification-read"]'));
    await until(() => requests("GET", "/notifications").length === 2, "the reload after one");
    await settle();
    expect(requests("PATCH", "/notifications/a%2Fb/read")).toHaveLength(1);
    click(byTestId(host, "notifications-read-all"));
    await until(() => requests("GET", "/notifications").length === 3, "the reload after all");
    await settle();
    expect(requests("PATCH", "/notifications/read-all")).toHaveLength(1);
    expect((byTestId(host, "notifications-read-all") as HTMLButtonElement).disabled).toBe(true);
    expect(byTestId(host, "notifications-unread")!.textContent).toBe(t("notifications.unread", { count: 0 }));
  });

  it("shows a failed load or mark as one error toast and keeps the list; the socket's reload fails silently", async () => {
    signIn();
    answer({
      "GET /notifications": [
        { status: 200, body: { notifications: [note("1", false)] } },
        { status: 500, body: { error: "database down" } },
      ],
      "PATCH /notifications/read-all": { status: 503, body: {} },
    });
    const show = vi.fn();
    const host = mount(<NotificationsPanel showNotification={show} language="en" />);
    await until(() => rows(host).length === 1, "the list");
    click(byTestId(host, "notifications-refresh"));
    await until(() => show.mock.calls.length === 1, "the toast");
    expect(show).toHaveBeenCalledWith("error", "database down");
    click(byTestId(host, "notifications-read-all"));
    await until(() => show.mock.calls.length === 2, "the second toast");
    expect(show).toHaveBeenLastCalledWith("error", "Status");
    socketMessage("notification", { notification_type: "x" });
    await settle();
    expect(show).toHaveBeenCalledTimes(2);
    expect(rows(host)).toEqual(["1"]);
  });
});

describe("achievements panel", () => {
  const item = (code: string, unlocked: boolean, unlocked_at: string | null = null) => ({ code, title: `T ${code}`, description: `D ${code}`, unlocked, unlocked_at });
  const codes = (host: HTMLElement) => [...host.querySelectorAll("[data-code]")].map((li) => li.getAttribute("data-code"));

  it("shows the sign-in text while signed out and asks nothing", async () => {
    const host = mount(<AchievementsPanel language="en" />);
    await settle();
    expect(host.textContent).toContain(t("achievements.signInFirst"));
    expect(requests("GET", "/achievements")).toHaveLength(0);
  });

  it("lists the own achievements with their state and a progress that leaves out the hidden code", async () => {
    signIn();
    answer({
      "GET /achievements": {
        status: 200,
        body: { achievements: [item("welcome", true, "2026-02-03T12:00:00Z"), item("five_friends", true), item("first_room", true), item("brand_new", false)] },
      },
    });
    const host = mount(<AchievementsPanel language="en" />);
    await until(() => codes(host).length === 3, "the list");
    expect(codes(host)).toEqual(["welcome", "first_room", "brand_new"]);
    expect(byTestId(host, "achievements-progress")!.textContent).toBe(t("achievements.progress", { unlocked: 2, total: 3 }));
    const entry = (code: string) => host.querySelector(`[data-code="${code}"]`)!;
    expect(entry("welcome").className).toContain("is-unlocked");
    expect(entry("welcome").textContent).toContain(t("achievements.items.welcome.title"));
    expect(entry("welcome").textContent).toContain(t("achievements.unlockedAt", { date: new Date("2026-02-03T12:00:00Z").toLocaleDateString("en-US") }));
    // Unlocked without a date: coloured as unlocked, with the locked foot.
    expect(entry("first_room").className).toContain("is-unlocked");
    expect(entry("first_room").textContent).toContain(t("achievements.locked"));
    expect(entry("brand_new").className).toContain("is-locked");
    expect(entry("brand_new").textContent).toContain("T brand_new");
    expect(entry("brand_new").textContent).toContain("D brand_new");
  });

  it("shows only-hidden lists as empty with 0 of 0", async () => {
    signIn();
    answer({ "GET /achievements": { status: 200, body: { achievements: [item("five_friends", true)] } } });
    const host = mount(<AchievementsPanel language="en" />);
    await until(() => byTestId(host, "achievements-empty")?.textContent === t("achievements.empty"), "the empty text");
    expect(byTestId(host, "achievements-progress")!.textContent).toBe(t("achievements.progress", { unlocked: 0, total: 0 }));
  });

  it("asks another user's list by id, keeps the list on a failed reload and empties on sign-out", async () => {
    signIn();
    answer({
      "GET /users/u%2042/achievements": [
        { status: 200, body: { achievements: [item("welcome", true)] } },
        { status: 500, body: { error: "boom" } },
      ],
    });
    const host = mount(<AchievementsPanel language="en" userId="u 42" />);
    await until(() => codes(host).length === 1, "the list");
    expect(requests("GET", "/achievements")).toHaveLength(0);
    click(byTestId(host, "achievements-refresh"));
    await until(() => byTestId(host, "achievements-error") !== null, "the error");
    expect(byTestId(host, "achievements-error")!.textContent).toBe("boom");
    expect(codes(host)).toEqual(["welcome"]);
    act(() => clearStoredSession());
    await settle();
    expect(codes(host)).toEqual([]);
    expect(host.textContent).toContain(t("achievements.signInFirst"));
  });
});

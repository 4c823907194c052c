import { afterEach, describe, expect, it } from "vitest";
import { DICTIONARIES, type DictionaryTree } from "../../src/i18n";
import { achievementText, visibleAchievements } from "../../src/platform/achievements";
import { notificationText, readNotification } from "../../src/platform/notifications";

const en = (key: string) => {
  let node: unknown = DICTIONARIES.en;
  for (const part of key.split(".")) node = (node as Record<string, unknown>)[part];
  return node as string;
};

describe("notification texts", () => {
  it.each([
    ["friend_request", { from_nickname: "Alex" }, en("notifications.friendRequest").replace("{{nick}}", "Alex")],
    ["friend_accept", { friend_nickname: "Bo" }, en("notifications.friendAccept").replace("{{nick}}", "Bo")],
    ["room_invite", { from_nickname: "Cy" }, en("notifications.roomInvite").replace("{{nick}}", "Cy")],
    ["friend_request", undefined, en("notifications.friendRequest").replace("{{nick}}", "")],
    ["room_invite", { from_nickname: 42 }, en("notifications.roomInvite").replace("{{nick}}", "")],
    ["achievement", { code: "first_friend", title: "ignored" }, en("notifications.achievement").replace("{{title}}", en("achievements.items.first_friend.title"))],
    ["achievement", { code: "brand_new", title: "Shiny" }, en("notifications.achievement").replace("{{title}}", "Shiny")],
    ["achievement", { code: "brand_new" }, en("notifications.achievement").replace("{{title}}", "brand_new")],
    ["maintenance", { title: "x" }, en("notifications.system")],
    ["", null, en("notifications.system")],
  ])("%s %j", (type, payload, expected) => {
    expect(notificationText("en", type, payload)).toBe(expected);
  });

  it("reads only entries with an id", () => {
    expect(readNotification({ id: 7, type: "friend_request", payload: "x", read_at: null, created_at: "2026-01-01T00:00:00Z" })).toEqual({
      id: "7",
      type: "friend_request",
      payload: {},
      read_at: null,
      created_at: "2026-01-01T00:00:00Z",
    });
    expect([null, "x", [], {}, { id: {} }].map(readNotification)).toEqual([null, null, null, null, null]);
  });
});

describe("achievement texts", () => {
  const items = (DICTIONARIES.de as { achievements: { items: Record<string, DictionaryTree> } }).achievements.items;
  const kept = items.hour_played;
  afterEach(() => {
    items.hour_played = kept;
  });

  it("falls back to Russian, then to the service's text", () => {
    delete items.hour_played;
    const ru = (DICTIONARIES.ru as { achievements: { items: Record<string, Record<string, string>> } }).achievements.items.hour_played;
    expect(achievementText("de", "hour_played", "title", "Service")).toBe(ru.title);
    expect(achievementText("de", "hour_played", "description", "Service")).toBe(ru.description);
    expect(achievementText("de", "never_heard_of", "title", "Service title")).toBe("Service title");
    // A code is one key segment: a dotted one never walks into another part of the dictionary.
    expect(achievementText("en", "welcome.title", "title", "Fallback")).toBe("Fallback");
    expect(achievementText("en", "", "title", "Fallback")).toBe("Fallback");
  });

  it("drops the hidden code and malformed entries before anything is counted", () => {
    const answer = {
      achievements: [
        { code: "five_friends", title: "Popular", unlocked: true },
        { code: "welcome", title: "W", description: "D", unlocked: true, unlocked_at: "2026-02-01T10:00:00Z" },
        { title: "no code" },
        "junk",
        { code: "first_room", unlocked: "yes" },
      ],
    };
    expect(visibleAchievements(answer)).toEqual([
      { code: "welcome", title: "W", description: "D", unlocked: true, unlocked_at: "2026-02-01T10:00:00Z" },
      { code: "first_room", title: "", description: "", unlocked: true, unlocked_at: null },
    ]);
    expect(visibleAchievements({ achievements: { length: 3 } })).toEqual([]);
    expect(visibleAchievements(null)).toEqual([]);
  });
});

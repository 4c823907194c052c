import { describe, expect, it } from "vitest";
import type { FriendPresence, PresenceActivity } from "../../src/platform/readers";
import { lastSeenText, presenceStatusText, roomVisibilityText, sessionPlaytimeText } from "../../src/platform/socialText";

const t = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);
const activity = (a: Partial<PresenceActivity>): PresenceActivity => ({
  kind: "launcher",
  launcher_tab: null,
  modpack_name: null,
  world_name: null,
  server_name: null,
  server_address: null,
  room_id: null,
  room_name: null,
  room_member_nickname: null,
  room_peer_name: null,
  room_visibility: null,
  started_at: null,
  ...a,
});
const online = (a: Partial<PresenceActivity> | null): FriendPresence => ({ user_id: "u", online: true, last_seen: null, activity: a ? activity(a) : null });

describe("social texts", () => {
  it.each([
    [null, "friends.offline"],
    [{ ...online(null), online: false }, "friends.offline"],
    [online(null), "friends.online"],
    [online({ kind: "launcher" }), "friends.status.launcher"],
    [online({ kind: "playing_modpack", modpack_name: "Pack" }), 'friends.status.playingModpackNamed {"name":"Pack"}'],
    [online({ kind: "playing_server", server_address: "127.0.0.1:5" }), 'friends.status.playingServerNamed {"name":"LAN"}'],
    [online({ kind: "playing_server", server_address: " " }), "friends.status.playingServer"],
    [online({ kind: "playing_singleplayer_world", room_name: " R " }), 'friends.status.playingWorldNamed {"name":"R"}'],
    [online({ kind: "playing_room_world", room_peer_name: " ", room_member_nickname: "Bob", room_name: "Base" }), 'friends.status.playingRoomWorldWithNamedRoom {"world":"Base","nick":"Bob","room":"Base"}'],
    [online({ kind: "playing_room_world" }), 'friends.status.playingRoomWorld {"world":"friends.status.roomFallback"}'],
  ] as const)("presence line %#", (presence, text) => {
    expect(presenceStatusText(presence as FriendPresence | null, t)).toBe(text);
  });

  const now = Date.parse("2026-03-20T12:00:00Z");
  const ago = (min: number) => new Date(now - min * 60_000).toISOString();
  it.each([
    [null, "friends.lastSeenNever"],
    ["garbage", "friends.lastSeenNever"],
    [ago(-5), "friends.lastSeenJustNow"],
    [ago(59), 'friends.lastSeenMinutes {"count":59}'],
    [ago(60), 'friends.lastSeenHours {"count":1}'],
    [ago(13 * 1440), 'friends.lastSeenDays {"count":13}'],
    [ago(14 * 1440), "Mar 6"],
  ])("last seen %s", (time, text) => {
    expect(lastSeenText(time, "en", t, now)).toBe(text);
  });

  it.each([
    [3725, 'rooms.sessionPlaytimeHours {"h":1,"m":2}'],
    [125, 'rooms.sessionPlaytimeMinutes {"m":2,"s":5}'],
    [-3, 'rooms.sessionPlaytimeSeconds {"s":0}'],
  ])("session %s s", (s, text) => expect(sessionPlaytimeText(s, t)).toBe(text));

  it("room visibility", () => {
    expect(["private", "public", "secret", null].map((v) => roomVisibilityText(v, t))).toEqual([
      "rooms.visibility.private",
      "rooms.visibility.public",
      "rooms.visibility.unknown",
      "rooms.visibility.unknown",
    ]);
  });
});

describe("social texts in the dictionaries", () => {
  it("fill every placeholder the English and Russian texts name", async () => {
    const { translatorFor } = await import("../../src/i18n");
    const rows: Array<Partial<PresenceActivity>> = [
      { kind: "playing_modpack", modpack_name: "Pack" },
      { kind: "playing_server", server_name: "Hypixel" },
      { kind: "playing_singleplayer_world", world_name: "Isle" },
      { kind: "playing_room_world", world_name: "Isle", room_peer_name: "Bob" },
      { kind: "playing_room_world", world_name: "Isle", room_name: "Base" },
      { kind: "playing_room_world", world_name: "Isle", room_peer_name: "Bob", room_name: "Base" },
    ];
    for (const language of ["en", "ru"]) {
      const tr = translatorFor(language);
      for (const row of rows) {
        const line = presenceStatusText(online(row), tr);
        expect(line).not.toMatch(/\{\{|“”|\s$/);
        expect(line).toMatch(/Pack|Hypixel|Isle|Bob|Base/);
      }
    }
  });
});

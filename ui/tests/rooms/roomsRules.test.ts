import { describe, expect, it } from "vitest";
import type { PlatformRoom } from "../../src/platform/readers";
import {
  gameLabel,
  gameSettingsKey,
  keepChoice,
  linkLine,
  passwordAcceptable,
  shortId,
  versionOptionsOf,
  visibleFriendRooms,
  type LinkLineInput,
} from "../../src/screens/rooms/roomsRules";

const t = (key: string) => ({ "rooms.p2pReady": "ready", "rooms.p2pWaiting": "waiting for player", "rooms.p2pPeerOffline": "peer not in launcher", "rooms.p2pReconnecting": "reconnecting…", "rooms.p2pConnecting": "connecting…", "rooms.p2pTunnelEnded": "tunnel ended — join the world again" })[key] ?? key;

const room = (over: Partial<PlatformRoom>): PlatformRoom => ({
  id: "r",
  owner_user_id: "o",
  max_players: 8,
  member_count: 2,
  status: "open",
  name: null,
  visibility: "public",
  join_code: null,
  invite_only: null,
  session_started_at: null,
  world_name: null,
  game_version: null,
  loader: null,
  ...over,
});

describe("the link line", () => {
  const idle = { status: "idle", connectionType: null, channelOpen: false };
  const ready = (type: string | null) => ({ status: "connected", connectionType: type, channelOpen: true });
  const cases: Array<[string, LinkLineInput, string, string]> = [
    ["one member", { memberCount: 1, expected: 0, connected: 0, offline: 0, link: idle }, "waiting for player", "neutral"],
    ["the peer is offline", { memberCount: 2, expected: 0, connected: 0, offline: 1, link: idle }, "peer not in launcher", "amber"],
    ["one of three by relay", { memberCount: 4, expected: 3, connected: 1, offline: 0, link: ready("relay") }, "ready (1/3) · relay", "green"],
    ["one peer, direct", { memberCount: 2, expected: 1, connected: 1, offline: 0, link: ready("direct") }, "ready · direct", "green"],
    ["a tunnel of the link ended", { memberCount: 2, expected: 1, connected: 1, offline: 0, link: ready("direct"), tunnelEnded: true }, "tunnel ended — join the world again", "amber"],
    ["ready, type unknown", { memberCount: 2, expected: 1, connected: 1, offline: 0, link: ready(null) }, "ready", "green"],
    ["connected but the channel still shut", { memberCount: 2, expected: 1, connected: 0, offline: 0, link: { status: "connected", connectionType: "direct", channelOpen: false } }, "connecting…", "neutral"],
    ["all failed, none connected", { memberCount: 4, expected: 3, connected: 0, offline: 0, link: { status: "failed", connectionType: null, channelOpen: false } }, "reconnecting…", "amber"],
    ["closed with one of two up", { memberCount: 3, expected: 2, connected: 1, offline: 0, link: { status: "closed", connectionType: null, channelOpen: false } }, "reconnecting… (1/2)", "amber"],
    ["connecting with one of two up", { memberCount: 3, expected: 2, connected: 1, offline: 0, link: { status: "preparing", connectionType: null, channelOpen: false } }, "connecting… (1/2)", "neutral"],
  ];
  it.each(cases)("%s", (_name, input, text, tone) => expect(linkLine(input, t)).toMatchObject({ text, tone }));
});

describe("room labels and checks", () => {
  it.each([
    ["abc", "abc"],
    ["123456789012", "123456789012"],
    ["1234567890123", "12345678…0123"],
  ])("short id of %s", (id, short) => expect(shortId(id)).toBe(short));

  it.each([
    [{ loader: "fabric", game_version: " 1.20.1 " }, "fabric 1.20.1"],
    [{ loader: "vanilla", game_version: "1.21" }, "1.21"],
    [{ loader: null, game_version: "1.21" }, "1.21"],
    [{ loader: "forge", game_version: "  " }, null],
  ])("game label of %j", (r, label) => expect(gameLabel(r)).toBe(label));

  it.each([
    ["abc", false],
    ["  abcd  ", true],
    ["x".repeat(32), true],
    ["x".repeat(33), false],
  ])("password %j acceptable: %s", (p, ok) => expect(passwordAcceptable(p)).toBe(ok));

  it("game settings key: trimmed version, vanilla for a missing loader, none for an unknown loader or no version", () => {
    expect(gameSettingsKey(room({ game_version: " 1.20.1 " }))).toEqual({ key: "r:vanilla:1.20.1", loader: "vanilla", gameVersion: "1.20.1" });
    expect(gameSettingsKey(room({ game_version: "1.20.1", loader: "liteloader" }))).toBeNull();
    expect(gameSettingsKey(room({ game_version: "", loader: "fabric" }))).toBeNull();
  });

  it("a friend's private room shows only to its members", () => {
    const rooms = [
      room({ id: "open" }),
      room({ id: "secret", visibility: "private", members: [{ user_id: "o", nickname: "O", role: "owner", ely_username: null, mc_uuid: null }] }),
      room({ id: "mine", visibility: "private", members: [{ user_id: "me", nickname: "Me", role: "member", ely_username: null, mc_uuid: null }] }),
    ];
    expect(visibleFriendRooms(rooms, "me").map((r) => r.id)).toEqual(["open", "mine"]);
  });

  it("version options: Forge builds name their game version; a kept choice falls back to the first", () => {
    const forge = versionOptionsOf("forge", [{ id: "47.2.0", mc_version: "1.20.1" }, { id: "x" }]);
    expect(forge).toEqual([{ id: "47.2.0", label: "1.20.1 (47.2.0)" }, { id: "x", label: "x" }]);
    expect(keepChoice(forge, "x")).toBe("x");
    expect(keepChoice(forge, "gone")).toBe("47.2.0");
    expect(keepChoice([], "gone")).toBe("");
    expect(keepChoice([], "gone", "gone")).toBe("gone");
  });
});

import { describe, expect, it } from "vitest";
import { isSelfInvite, joinRequest, roomGameKeyOf } from "../../src/screens/rooms/roomFormRules";

describe("joinRequest", () => {
  it.each([
    ["", "", null],
    ["  ", " ", null],
    [" ABC123 ", "", { target: "ABC123", password: "" }],
    ["ABC123", " secret ", { target: "ABC123", password: "secret" }],
    // a private room's password alone names the room and is sent as its target
    ["", " secret ", { target: "secret", password: null }],
  ])("%j / %j -> %j", (target, password, expected) => {
    expect(joinRequest(target, password)).toEqual(expected);
  });
});

describe("roomGameKeyOf", () => {
  it("changes with the id, the loader or the version, and reads a missing one as empty", () => {
    const base = { id: "r1", loader: "fabric", game_version: "1.21.1" };
    const keys = [base, { ...base, id: "r2" }, { ...base, loader: "forge" }, { ...base, game_version: "1.20.1" }].map(roomGameKeyOf);
    expect(new Set(keys).size).toBe(4);
    expect(roomGameKeyOf({ id: "r1", loader: null, game_version: null })).toBe(roomGameKeyOf({ id: "r1", loader: "", game_version: "" }));
  });
});

describe("isSelfInvite", () => {
  it.each([
    ["Steve", "Steve", true],
    ["steve", " STEVE ", true],
    ["Alex", "Steve", false],
    ["Steve", "", false],
    ["Steve", "   ", false],
  ])("%j against own %j -> %s", (nick, own, self) => {
    expect(isSelfInvite(nick, own)).toBe(self);
  });
});

import { describe, expect, it } from "vitest";
import { accountsTabChange, savedNicknameStillCurrent, withReason } from "../../src/screens/accounts/accountSessionRules";

describe("account session rules", () => {
  it.each([
    ["Microsoft sign-in failed.", "", "Microsoft sign-in failed."],
    ["Microsoft sign-in failed.", "port 25585 is busy", "Microsoft sign-in failed. port 25585 is busy"],
  ])("%j with the reason %j reads %j", (text, reason, shown) => {
    expect(withReason(text, reason)).toBe(shown);
  });

  it.each([
    [false, true, "entered"],
    [true, false, "left"],
    [true, true, null],
    [false, false, null],
  ] as const)("from accounts %s to accounts %s is %j", (was, now, change) => {
    expect(accountsTabChange(was, now)).toBe(change);
  });

  it.each([
    ["a1", "a1", "Steve", "Steve", true],
    ["a1", "a1", " Steve ", "Steve", true],
    // another account became active while the save ran
    ["a1", "a2", "Steve", "Steve", false],
    // the player typed on since
    ["a1", "a1", "Steve2", "Steve", false],
    [null, null, "Steve", "Steve", true],
  ])("saved for %j, active %j, draft %j, saved %j: shown %s", (savedFor, active, draft, saved, shown) => {
    expect(savedNicknameStillCurrent(savedFor, active, draft, saved)).toBe(shown);
  });
});

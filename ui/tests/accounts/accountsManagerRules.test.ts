import { describe, expect, it } from "vitest";
import {
  capePickerEnabled,
  elyPasswordError,
  hasElySignIn,
  hasMicrosoftSignIn,
  kindChipKind,
  skinIdentityOf,
} from "../../src/screens/accounts/accountsManagerRules";

describe("accounts tab rules", () => {
  it.each([
    ["microsoft", "microsoft"],
    ["ely", "ely"],
    ["offline", "offline"],
    ["", "offline"],
    ["something-new", "offline"],
  ])("the kind chip of %j is %j", (kind, chip) => {
    expect(kindChipKind(kind)).toBe(chip);
  });

  it.each([
    [null, false],
    ["", false],
    ["   ", false],
    ["token", true],
  ])("a Microsoft token %j is a sign-in: %s", (token, linked) => {
    expect(hasMicrosoftSignIn({ ms_id_token: token })).toBe(linked);
  });

  it.each([
    [null, false],
    [" ", false],
    ["steve", true],
  ])("an Ely.by name %j is a sign-in: %s", (name, linked) => {
    expect(hasElySignIn({ ely_username: name })).toBe(linked);
  });

  it.each([
    ["microsoft", "0f3c", true],
    ["microsoft", "  ", false],
    ["microsoft", null, false],
    ["ely", "0f3c", false],
    ["offline", "0f3c", false],
  ])("capes for a %s account with game id %j: %s", (kind, uuid, enabled) => {
    expect(capePickerEnabled(kind, uuid)).toBe(enabled);
  });

  it("the skins panel's identity changes with the account, either sign-in and the nickname", () => {
    const profile = { ely_username: null, mc_uuid: null, nickname: "Steve" };
    const ids = [
      skinIdentityOf("a1", profile),
      skinIdentityOf("a2", profile),
      skinIdentityOf(null, profile),
      skinIdentityOf("a1", { ...profile, ely_username: "steve" }),
      skinIdentityOf("a1", { ...profile, mc_uuid: "0f3c" }),
      skinIdentityOf("a1", { ...profile, nickname: "Alex" }),
    ];
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each([
    [{ kind: "signed-in" }, null],
    [{ kind: "code-needed" }, null],
    [{ kind: "code-rejected" }, { key: "onboarding.ely.codeRejected" }],
    [{ kind: "refused", text: "Invalid credentials." }, { text: "Invalid credentials." }],
    [{ kind: "refused", text: "" }, { key: "onboarding.ely.errorGeneric" }],
  ] as const)("the Ely.by box's error for %j is %j", (outcome, error) => {
    expect(elyPasswordError(outcome)).toEqual(error);
  });
});

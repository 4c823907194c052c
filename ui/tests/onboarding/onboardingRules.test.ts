import { describe, expect, it } from "vitest";
import { elyPasswordError, importLauncherFor, progressPercent, STEP_INDEX, TOTAL, toggleChosen } from "../../src/screens/onboarding/onboardingRules";

const t = (key: string) => `<${key}>`;

describe("first-start wizard rules", () => {
  it("both sign-in steps count as one step, and the last fills the bar", () => {
    expect(STEP_INDEX["account-ely"]).toBe(STEP_INDEX["account-microsoft"]);
    expect([progressPercent(STEP_INDEX["account-select"]), progressPercent(STEP_INDEX.finish), progressPercent(TOTAL + 1)]).toEqual([50, 100, 100]);
  });

  it.each([
    [{ kind: "signed-in" }, ""],
    [{ kind: "code-needed" }, ""],
    [{ kind: "code-rejected" }, "<onboarding.ely.codeRejected>"],
    [{ kind: "refused", text: "Invalid credentials" }, "Invalid credentials"],
    [{ kind: "refused", text: "" }, "<onboarding.ely.errorGeneric>"],
  ] as const)("an Ely.by password outcome %j shows %j", (outcome, text) => {
    expect(elyPasswordError(outcome as never, t)).toBe(text);
  });

  it.each([
    ["prism_launcher", "auto", "prism_launcher"],
    ["unknown", "multi_m_c", "multi_m_c"],
    ["auto", "curse_forge", "curse_forge"],
  ] as const)("an instance found as %s with %s chosen imports as %s", (found, chosen, used) => {
    expect(importLauncherFor({ launcher_type: found } as never, chosen)).toBe(used);
  });

  it("a click switches one instance and leaves the chosen set as it was", () => {
    const chosen = new Set(["a", "b"]);
    expect([...toggleChosen(chosen, "a")]).toEqual(["b"]);
    expect([...toggleChosen(chosen, "c")]).toEqual(["a", "b", "c"]);
    expect([...chosen]).toEqual(["a", "b"]);
  });
});

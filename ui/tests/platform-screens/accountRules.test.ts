import { describe, expect, it } from "vitest";
import { linkStateKey, loginProblem, nicknameProblem, passwordProblem, providerUuid, signupProblem } from "../../src/screens/platform/platformAccountRules";

const form = { email: "alex@example.org", nickname: "Alex", password: "longenough", consent: true };

describe("platform account form rules", () => {
  it.each([
    [{}, null],
    [{ email: "" }, "platform.toast.enterEmailSignup"],
    [{ email: "alex" }, "platform.toast.enterEmailSignup"],
    [{ nickname: "   " }, "platform.toast.enterSignupNickname"],
    [{ password: "" }, "platform.toast.enterPassword"],
    [{ password: "1234567" }, "platform.toast.passwordTooShort"],
    [{ consent: false }, "consent"],
    [{ email: "", consent: false }, "platform.toast.enterEmailSignup"],
  ])("a sign-up with %j earns %s", (change, problem) => {
    expect(signupProblem({ ...form, ...change })).toBe(problem);
  });

  it.each([
    ["", "longenough", "platform.enterNicknameOrEmail"],
    ["Alex", "", "platform.toast.enterPassword"],
    ["Alex", "short", "platform.toast.passwordTooShort"],
    ["Alex", "12345678", null],
  ])("a sign-in as %j with %j earns %s", (login, password, problem) => {
    expect(loginProblem(login, password)).toBe(problem);
  });

  it.each([
    ["", "Alex", "platform.toast.enterNewNickname"],
    ["Al", "Alex", "platform.toast.nicknameTooShort"],
    ["Alex", " Alex ", "same"],
    ["Steve", "Alex", null],
    ["Steve", null, null],
  ])("a new nickname %j over %j earns %s", (next, current, problem) => {
    expect(nicknameProblem(next, current)).toBe(problem);
  });

  it("a deletion needs the whole password", () => {
    expect([passwordProblem(""), passwordProblem("1234567"), passwordProblem("12345678")]).toEqual(["platform.toast.enterPassword", "platform.toast.passwordTooShort", null]);
  });

  it("a link button reads linked, then linking, else link", () => {
    expect(linkStateKey("ely", new Set(["ely"]), "ely")).toBe("platform.linked");
    expect(linkStateKey("ely", new Set(["minecraft"]), "ely")).toBe("platform.linking");
    expect(linkStateKey("minecraft", new Set(), "ely")).toBe("platform.link");
  });

  it("a provider id is kept as 32 lower-case digits without dashes", () => {
    expect(providerUuid(" 069A79F4-44E9-4726-A5BE-FCA90E38AAF5 ")).toBe("069a79f444e94726a5befca90e38aaf5");
  });
});

import { describe, expect, it } from "vitest";

describe("test harness", () => {
  it("runs in a DOM", () => {
    document.body.innerHTML = "<p>x</p>";
    expect(document.querySelector("p")?.textContent).toBe("x");
  });
});

import { describe, expect, it } from "vitest";
import { NicknameWithBadge } from "../../src/components";
import { translatorFor } from "../../src/i18n";
import { LanguageProvider } from "../../src/state/contexts";
import { render } from "../support/render";

describe("NicknameWithBadge", () => {
  it("shows the badge only for sponsors, labelled in the interface language and not draggable", () => {
    const host = render(
      <LanguageProvider value={{ language: "ru", setLanguage: () => undefined, t: translatorFor("ru") }}>
        <NicknameWithBadge nickname="Plain" />
        <NicknameWithBadge nickname="Backer" isSponsor as="strong" />
      </LanguageProvider>,
    );
    const [plain, backer] = [...host.querySelectorAll(".nickname-with-badge")];
    expect(plain!.tagName).toBe("SPAN");
    expect(plain!.querySelector("img")).toBeNull();
    expect(backer!.tagName).toBe("STRONG");
    expect(backer!.textContent).toBe("Backer");
    const badge = backer!.querySelector("img")!;
    expect(badge.getAttribute("src")).toBe("/launcher-assets/sponsor.png");
    expect(badge.getAttribute("alt")).toBe("");
    expect(badge.getAttribute("title")).toBe(translatorFor("ru")("common.sponsor"));
    expect(badge.getAttribute("aria-label")).toBe(badge.getAttribute("title"));
    expect(badge.getAttribute("draggable")).toBe("false");
  });

  it("takes the caller's sponsor title and works outside the language provider", () => {
    const host = render(<NicknameWithBadge nickname="N" isSponsor sponsorTitle="Patron" />);
    expect(host.querySelector("img")!.getAttribute("title")).toBe("Patron");
  });
});

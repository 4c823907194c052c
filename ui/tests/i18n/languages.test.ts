import { afterEach, describe, expect, it, vi } from "vitest";
import {
  initialLanguage,
  isSupportedLanguage,
  languageFromBrowser,
  localeTagFor,
  readStoredLanguage,
  settleLanguage,
  storeLanguage,
  SUPPORTED_LANGUAGES,
} from "../../src/i18n";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("languages", () => {
  it("lists the four languages in button order and tests membership exactly", () => {
    expect(SUPPORTED_LANGUAGES).toEqual(["ru", "en", "de", "es"]);
    expect(["ru", "es", "EN", "en-US", "fr", "", null, 1].map(isSupportedLanguage)).toEqual([
      true, true, false, false, false, false, false, false,
    ]);
  });

  it.each([
    ["ru", "ru-RU"],
    ["de", "de-DE"],
    ["es", "es-ES"],
    ["en", "en-US"],
    ["fr", "en-US"],
    ["", "en-US"],
  ])("locale tag of %j is %s", (language, tag) => {
    expect(localeTagFor(language)).toBe(tag);
  });

  it.each([
    ["de-AT", "de"],
    ["ES-mx", "es"],
    ["en-GB", "en"],
    ["fr-FR", "ru"],
    ["", "ru"],
    [undefined, "ru"],
  ])("browser language %j maps to %s", (browser, expected) => {
    expect(languageFromBrowser(browser)).toBe(expected);
  });
});

describe("stored language", () => {
  it("reads only a supported stored value", () => {
    expect(readStoredLanguage()).toBeNull();
    expect(initialLanguage()).toBe("ru");
    localStorage.setItem("launcher_language", "fr");
    expect(readStoredLanguage()).toBeNull();
    storeLanguage("es");
    expect(localStorage.getItem("launcher_language")).toBe("es");
    expect(readStoredLanguage()).toBe("es");
    expect(initialLanguage()).toBe("es");
  });
});

describe("settleLanguage", () => {
  it.each([
    ["stored wins and is written back", "en", "de", "es-ES", { language: "de", writeBackToSettings: true }],
    ["stored equal to settings", "de", "de", "en", { language: "de", writeBackToSettings: false }],
    ["stored over an unsupported setting", "xx", "es", "en", { language: "es", writeBackToSettings: true }],
    ["settings when nothing stored", "en", null, "de-DE", { language: "en", writeBackToSettings: false }],
    ["browser when settings unsupported", "fr", null, "de-DE", { language: "de", writeBackToSettings: false }],
    ["browser when settings missing", undefined, null, "pt-BR", { language: "ru", writeBackToSettings: false }],
  ] as const)("%s", (_name, settings, stored, browser, expected) => {
    expect(settleLanguage(settings, stored, browser)).toEqual(expected);
  });

  it("reads local storage by default", () => {
    storeLanguage("en");
    expect(settleLanguage("ru").language).toBe("en");
  });
});

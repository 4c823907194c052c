import { describe, expect, it } from "vitest";
import { DICTIONARIES, interpolateText, lookupText, translateKey, translatorFor } from "../../src/i18n";

describe("translateKey", () => {
  it.each([
    ["current language", "en", "common.cancel", undefined, "Cancel"],
    ["Russian tree", "ru", "common.cancel", undefined, "Отмена"],
    ["unknown language reads Russian", "fr", "common.cancel", undefined, "Отмена"],
    ["empty language code reads Russian", "", "common.cancel", undefined, "Отмена"],
    ["language codes compare exactly", "EN", "common.cancel", undefined, "Отмена"],
    ["key no tree holds gives the key", "de", "common.noSuchKey", undefined, "common.noSuchKey"],
    ["key naming an object gives the key", "en", "settings.launcher", undefined, "settings.launcher"],
    ["walk through a text fails", "en", "common.cancel.more", undefined, "common.cancel.more"],
    ["prototype members are not texts", "en", "common.constructor.name", undefined, "common.constructor.name"],
    ["empty key gives itself", "en", "", undefined, ""],
    ["parameters fill placeholders", "en", "common.format.modsCount", { count: 12 }, "Mods: 12"],
    ["missing key with parameters is not filled", "en", "x.{{a}}", { a: 1 }, "x.1"],
  ])("%s", (_name, language, key, params, expected) => {
    expect(translateKey(language, key, params)).toBe(expected);
  });

  it("counted texts take the form of the language's plural rules", () => {
    const rows: [string, number, string][] = [
      ["ru", 1, "1 мод"], ["ru", 21, "21 мод"], ["ru", 2, "2 мода"], ["ru", 24, "24 мода"],
      ["ru", 5, "5 модов"], ["ru", 11, "11 модов"], ["ru", 0, "0 модов"], ["ru", 1.5, "1.5 модов"],
      ["en", 1, "1 mod"], ["en", 2, "2 mods"], ["en", 0, "0 mods"],
      ["de", 1, "1 Mod"], ["de", 3, "3 Mods"], ["es", 1, "1 mod"], ["es", 7, "7 mods"],
    ];
    for (const [language, count, text] of rows) expect(translateKey(language, "common.format.modsMeta", { count }), `${language} ${count}`).toBe(text);
    expect(translateKey("en", "mods.saveSuccessWithDeps", { filename: "a.jar", count: 1 })).toBe("a.jar was installed with 1 dependency.");
    expect(translateKey("en", "mods.saveSuccessWithDeps", { filename: "a.jar", count: 3 })).toBe("a.jar was installed with 3 dependencies.");
    expect(translateKey("ru", "app.sessionNotifications.groupHint", { count: 3 })).toBe("Повторилось 3 раза");
    // A count given as text, or no count, reads the key's own text.
    expect(translateKey("en", "common.format.modsMeta", { count: "1" })).toBe("1 mods");
  });

  it("falls back to Russian for keys that German and Spanish lack, never for English", () => {
    const key = "app.toast.gameExitedEarly";
    const ru = translateKey("ru", key, { code: 1 });
    expect(translateKey("de", key, { code: 1 })).toBe(ru);
    expect(translateKey("es", key, { code: 1 })).toBe(ru);
    expect(translateKey("en", key, { code: 1 })).toBe(
      "The game exited right after launch (code 1). Open the console for details.",
    );
    expect(translateKey("en", "friends.status.launcher")).not.toBe(translateKey("ru", "friends.status.launcher"));
    expect(translateKey("de", "friends.status.launcher")).toBe(translateKey("ru", "friends.status.launcher"));
  });

  it("shows Russian-only keys in Russian everywhere and German-only keys only in German", () => {
    const ruOnly = "modpacks.editor.duplicate";
    for (const language of ["en", "de", "es"]) {
      expect(translateKey(language, ruOnly)).toBe(translateKey("ru", ruOnly));
    }
    const deOnly = "app.accounts.publishedBuildsTitle";
    expect(translateKey("de", deOnly)).not.toBe(deOnly);
    for (const language of ["ru", "en", "es"]) expect(translateKey(language, deOnly)).toBe(deOnly);
  });

  it("keeps an empty text and does not fall back", () => {
    const key = "settings.launcher.disableThematicDecorations.hint";
    for (const language of ["ru", "en", "de"]) expect(translateKey(language, key)).toBe("");
    expect(translateKey("es", key)).not.toBe("");
  });

  it("placeholders without parameters stay, missing parameters vanish", () => {
    const key = "settings.updates.downloading";
    expect(translateKey("en", key)).toBe("Downloading update: {{percent}}%");
    expect(translateKey("en", key, {})).toBe("Downloading update: %");
    expect(translateKey("en", key, { percent: 40 })).toBe("Downloading update: 40%");
  });
});

describe("interpolateText", () => {
  it.each([
    ["no parameters leaves placeholders", "a {{x}} b", undefined, "a {{x}} b"],
    ["null parameters leave placeholders", "a {{x}} b", null, "a {{x}} b"],
    ["text without placeholders", "plain", { x: 1 }, "plain"],
    ["number and boolean turn to text", "{{n}}/{{b}}", { n: 0, b: false }, "0/false"],
    ["null and undefined give empty", "[{{a}}][{{b}}]", { a: null, b: undefined }, "[][]"],
    ["missing parameter gives empty", "x {{gone}} y", { other: 1 }, "x  y"],
    ["repeated placeholder", "{{a}}-{{a}}", { a: "z" }, "z-z"],
    ["values are not searched again", "{{a}}{{b}}", { a: "{{b}}", b: "B" }, "{{b}}B"],
    ["non-word names stay", "{{a-b}} {{ a }} {{}}", { "a-b": 1, a: 2 }, "{{a-b}} {{ a }} {{}}"],
    ["digits and underscores in names", "{{first_2}}", { first_2: "ok" }, "ok"],
    ["inherited names are not parameters", "[{{toString}}]", {}, "[]"],
    ["empty text", "", { a: 1 }, ""],
  ])("%s", (_name, text, params, expected) => {
    expect(interpolateText(text, params)).toBe(expected);
  });
});

describe("translatorFor", () => {
  it("returns the same function per language and translates through it", () => {
    expect(translatorFor("de")).toBe(translatorFor("de"));
    expect(translatorFor("de")).not.toBe(translatorFor("es"));
    expect(translatorFor("en")("mods.pageOf", { current: 2, total: 9 })).toBe("Page 2 of 9");
  });
});

describe("lookupText", () => {
  it("walks only to texts", () => {
    expect(lookupText(DICTIONARIES.ru, "common.format.playtimeZero")).toBe("0 сек.");
    expect(lookupText(DICTIONARIES.ru, "common.format")).toBeUndefined();
    expect(lookupText(DICTIONARIES.ru, "common..cancel")).toBeUndefined();
  });
});

// The texts the page's first script paints before any dictionary has arrived: each language's own
// text as the dictionaries hold it, and Russian where a language lacks one, as every lookup does.
import { describe, expect, it } from "vitest";
import { startTexts } from "../../scripts/start-texts.mjs";
import { DICTIONARIES, SUPPORTED_LANGUAGES, translateKey } from "../../src/i18n";

describe("start texts", () => {
  it("are the dictionaries' texts in every language", () => {
    const texts = startTexts();
    expect(Object.keys(texts)).toEqual([...SUPPORTED_LANGUAGES]);
    for (const language of SUPPORTED_LANGUAGES) expect(texts[language]["common.loading"]).toBe(translateKey(language, "common.loading"));
    expect(texts.en["common.loading"]).not.toBe(texts.ru["common.loading"]);
  });

  it("fall back to Russian where a language has no text of its own, and keep an empty one", () => {
    const trees: Record<string, unknown> = { ...DICTIONARIES, de: { common: {} }, es: { common: { loading: "" } } };
    const texts = startTexts((language) => trees[language]);
    expect(texts.de["common.loading"]).toBe(translateKey("ru", "common.loading"));
    expect(texts.es["common.loading"]).toBe("");
  });
});

// Every counted text of the catalogue, in every language that holds it, read with the numbers that
// take each of the language's plural forms: a text with forms beside its own is a counted text.
import { describe, expect, it } from "vitest";
import { flattenTree, placeholderNames } from "../../scripts/check-i18n.mjs";
import { DICTIONARIES, SUPPORTED_LANGUAGES, interpolateText, translateKey, type Language } from "../../src/i18n";

const FORM = /^(.+)_(zero|one|two|few|many|other)$/;

// The plural category of each number checked, by the languages' plural rules.
const CATEGORIES: Record<Language, Record<number, string>> = {
  ru: { 1: "one", 2: "few", 5: "many", 21: "one" },
  en: { 1: "one", 2: "other" },
  de: { 1: "one", 2: "other" },
  es: { 1: "one", 2: "other" },
};

const texts = Object.fromEntries(SUPPORTED_LANGUAGES.map((l) => [l, flattenTree(DICTIONARIES[l], [], l)])) as Record<Language, Map<string, string>>;

const countedKeys = [
  ...new Set(SUPPORTED_LANGUAGES.flatMap((l) => [...texts[l].keys()].flatMap((key) => FORM.exec(key)?.[1] ?? []))),
].sort();

/** The texts of a counted key in one language: its own (the "other" form) and each form it has. */
const formsOf = (language: Language, key: string) =>
  [...texts[language]].filter(([k]) => k === key || FORM.exec(k)?.[1] === key).map(([, text]) => text);

// A text that gives the number as a value ("Files updated: 1") reads right with any number.
const givesTheNumberAsValue = (text: string) => /:\s*\{\{count\}\}/.test(text);

const rows = SUPPORTED_LANGUAGES.flatMap((language) =>
  countedKeys
    .filter((key) => texts[language].has(key))
    .flatMap((key) => Object.keys(CATEGORIES[language]).map((n) => [language, key, Number(n)] as const)),
);

describe("counted texts", () => {
  it("are found in the catalogue", () => {
    expect(countedKeys).toEqual(expect.arrayContaining(["common.format.modsMeta", "javaSettings.toast.verifyOk", "mods.saveSuccessWithDepsSkipped"]));
  });

  it.each(rows)("%s %s with %d", (language, key, n) => {
    const own = formsOf(language, key);
    // The form is chosen by `count`: each form shows that number.
    for (const text of own) expect(text, text).toContain("{{count}}");
    const category = CATEGORIES[language][n];
    const form = texts[language].get(`${key}_${category}`);
    // The singular and the Russian few-form differ from the key's own text; a text without them
    // must give the number as a value.
    if (form === undefined && (category === "one" || category === "few")) {
      for (const text of own) expect(givesTheNumberAsValue(text), `${language} ${key} has no ${category} form: ${text}`).toBe(true);
    }
    const params = Object.fromEntries(own.flatMap(placeholderNames).map((name) => [name, `<${name}>`]));
    const shown = translateKey(language, key, { ...params, count: n });
    expect(shown).toBe(interpolateText(form ?? texts[language].get(key)!, { ...params, count: n }));
    expect(shown).toContain(String(n));
  });
});

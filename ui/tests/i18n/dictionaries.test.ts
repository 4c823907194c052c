import { describe, expect, it } from "vitest";
import { checkDictionaries, checkLocalesDir, parseKeyList } from "../../scripts/check-i18n.mjs";
import { DICTIONARIES } from "../../src/i18n";

describe("dictionaries", () => {
  it("match the key list, with the same placeholders in every language", () => {
    const { problems, counts, keyCount } = checkLocalesDir();
    expect(problems.slice(0, 20)).toEqual([]);
    expect(keyCount).toBe(1474);
    expect(counts).toEqual({ ru: 1465, en: 1399, de: 1359, es: 1356 });
  });

  it("keep the namespaces in their order", () => {
    const order = [
      "common", "mods", "settings", "javaSettings", "play", "modpacks", "friends", "rooms",
      "notifications", "achievements", "platform", "app", "onboarding", "productTour",
    ];
    for (const tree of Object.values(DICTIONARIES)) expect(Object.keys(tree)).toEqual(order);
  });
});

describe("dictionary check", () => {
  const { keys } = parseKeyList("# comment\na.b\tru,en,de,es\na.c\tru,en\na.d\tde\n");

  it("accepts matching trees", () => {
    const ok = {
      ru: { a: { b: "{{n}} раз", c: "" } },
      en: { a: { b: "{{n}} times", c: "x" } },
      de: { a: { b: "{{n}} Mal", d: "nur" } },
      es: { a: { b: "{{n}} veces" } },
    };
    expect(checkDictionaries(ok, keys)).toEqual({ problems: [], counts: { ru: 2, en: 2, de: 2, es: 1 } });
  });

  it("reports missing, extra, misplaced and non-text entries and differing placeholders", () => {
    const bad = {
      ru: { a: { b: "{{n}} раз", c: "", z: "лишний" } },
      en: { a: { b: "{{count}} times" } },
      de: { a: { b: "{{n}} Mal", c: "darf nicht", d: 3 } },
      es: { a: { b: ["x"] } },
    };
    expect(checkDictionaries(bad, keys).problems.sort()).toEqual(
      [
        'de: "a.c" must not be present',
        'de: "a.d" is neither a text nor an object',
        'de: missing "a.d"',
        'en: missing "a.c"',
        'es: "a.b" is neither a text nor an object',
        'es: missing "a.b"',
        'ru: "a.z" is not in the key list',
        '"a.b": placeholders differ: ru {n}, en {count}, de {n}',
      ].sort(),
    );
  });

  it("reports malformed key list lines", () => {
    expect(parseKeyList("a.b\tru,fr\na.c\na.c\tru\na.c\tru\n").problems).toEqual([
      'key list line 1: malformed "a.b\tru,fr"',
      'key list line 2: malformed "a.c"',
      'key list line 4: "a.c" listed twice',
    ]);
  });
});

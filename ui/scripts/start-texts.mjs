// The texts the page paints before its dictionaries have arrived: the loading screen's one text in
// every interface language, taken from the dictionaries when the page is built. The page's first
// script imports them as "virtual:start-texts", so its first frame waits for no dictionary file.
import { readFileSync } from "node:fs";
import { join } from "node:path";

export const START_TEXT_KEYS = ["common.loading"];
const LANGUAGES = ["ru", "en", "de", "es"];
const MODULE_ID = "virtual:start-texts";
const RESOLVED_ID = "\0" + MODULE_ID;
const locales = join(import.meta.dirname, "..", "src", "i18n", "locales");

const lookup = (tree, key) => key.split(".").reduce((node, segment) => (node !== null && typeof node === "object" ? node[segment] : undefined), tree);

/** Per language, the start texts it has (a language without one falls back to Russian, as every lookup). */
export function startTexts(read = (language) => JSON.parse(readFileSync(join(locales, `${language}.json`), "utf8"))) {
  const trees = Object.fromEntries(LANGUAGES.map((l) => [l, read(l)]));
  return Object.fromEntries(
    LANGUAGES.map((l) => [
      l,
      Object.fromEntries(
        START_TEXT_KEYS.map((key) => {
          const own = lookup(trees[l], key);
          const text = typeof own === "string" ? own : lookup(trees.ru, key);
          if (typeof text !== "string") throw new Error(`the start text ${key} is missing from the Russian dictionary`);
          return [key, text];
        }),
      ),
    ]),
  );
}

export function startTextsForVite() {
  return {
    name: "tarnwick-start-texts",
    resolveId: (id) => (id === MODULE_ID ? RESOLVED_ID : null),
    load(id) {
      if (id !== RESOLVED_ID) return null;
      for (const l of LANGUAGES) this.addWatchFile(join(locales, `${l}.json`));
      return `export default ${JSON.stringify(startTexts())};`;
    },
  };
}

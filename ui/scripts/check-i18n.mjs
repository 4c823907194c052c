// Checks the interface dictionaries against the key list kept beside them:
// every listed key must have a text in exactly the languages the list names,
// no dictionary may hold anything else, and the placeholders of one key must
// carry the same names in every language.
//
//   node scripts/check-i18n.mjs        prints the problems, exits 1 when there are any
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const LANGUAGES = ["ru", "en", "de", "es"];
export const DEFAULT_LOCALES_DIR = resolve(dirname(fileURLToPath(import.meta.url)), "../src/i18n/locales");

const PLACEHOLDER = /\{\{(\w+)\}\}/g;

/** Parses the key list: "key<TAB>ru,en,..." lines; "#" starts a comment line. */
export function parseKeyList(text) {
  const keys = new Map();
  const problems = [];
  text.split(/\r?\n/).forEach((line, index) => {
    if (line.trim() === "" || line.startsWith("#")) return;
    const [key, languages = "", ...rest] = line.split("\t");
    const langs = languages.split(",").filter(Boolean);
    if (rest.length > 0 || langs.length === 0 || langs.some((l) => !LANGUAGES.includes(l))) {
      problems.push(`key list line ${index + 1}: malformed "${line}"`);
      return;
    }
    if (keys.has(key)) problems.push(`key list line ${index + 1}: "${key}" listed twice`);
    keys.set(key, new Set(langs));
  });
  return { keys, problems };
}

/** Flattens a dictionary tree into dotted keys; anything but objects and texts is a problem. */
export function flattenTree(tree, problems, language, prefix = "") {
  const out = new Map();
  for (const [segment, value] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${segment}` : segment;
    if (typeof value === "string") out.set(key, value);
    else if (value !== null && typeof value === "object" && !Array.isArray(value)) {
      for (const [k, v] of flattenTree(value, problems, language, key)) out.set(k, v);
    } else problems.push(`${language}: "${key}" is neither a text nor an object`);
  }
  return out;
}

export function placeholderNames(text) {
  return [...new Set([...text.matchAll(PLACEHOLDER)].map((m) => m[1]))].sort();
}

/**
 * Compares dictionaries (language → tree) with the key list.
 * Returns the problems found and the number of texts per language.
 */
export function checkDictionaries(dictionaries, keyList) {
  const problems = [];
  const counts = {};
  const flat = {};
  for (const language of LANGUAGES) {
    const tree = dictionaries[language];
    if (!tree || typeof tree !== "object") {
      problems.push(`${language}: dictionary missing`);
      flat[language] = new Map();
    } else flat[language] = flattenTree(tree, problems, language);
    counts[language] = flat[language].size;
  }
  for (const [key, languages] of keyList) {
    for (const language of LANGUAGES) {
      const has = flat[language].has(key);
      if (languages.has(language) && !has) problems.push(`${language}: missing "${key}"`);
      if (!languages.has(language) && has) problems.push(`${language}: "${key}" must not be present`);
    }
    const seen = new Map();
    for (const language of languages) {
      const text = flat[language].get(key);
      if (text !== undefined) seen.set(language, placeholderNames(text).join(","));
    }
    if (new Set(seen.values()).size > 1) {
      const detail = [...seen].map(([l, names]) => `${l} {${names}}`).join(", ");
      problems.push(`"${key}": placeholders differ: ${detail}`);
    }
  }
  for (const language of LANGUAGES) {
    for (const key of flat[language].keys()) {
      if (!keyList.has(key)) problems.push(`${language}: "${key}" is not in the key list`);
    }
  }
  return { problems, counts };
}

/** Reads the key list and the four dictionaries from a folder and checks them. */
export function checkLocalesDir(dir = DEFAULT_LOCALES_DIR) {
  const { keys, problems } = parseKeyList(readFileSync(join(dir, "keys.txt"), "utf8"));
  const dictionaries = {};
  for (const language of LANGUAGES) {
    try {
      dictionaries[language] = JSON.parse(readFileSync(join(dir, `${language}.json`), "utf8"));
    } catch (error) {
      problems.push(`${language}: cannot read ${language}.json: ${error.message}`);
    }
  }
  const result = checkDictionaries(dictionaries, keys);
  return { problems: [...problems, ...result.problems], counts: result.counts, keyCount: keys.size };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const { problems, counts, keyCount } = checkLocalesDir(process.argv[2]);
  for (const problem of problems) console.error(problem);
  console.log(
    `${keyCount} keys; ` + LANGUAGES.map((l) => `${l} ${counts[l]}`).join(", ") + `; ${problems.length} problems`,
  );
  process.exit(problems.length > 0 ? 1 : 0);
}

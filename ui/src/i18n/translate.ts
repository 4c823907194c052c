// Text lookup: dotted keys into the current language's dictionary, falling
// back to Russian and then to the key itself, with "{{name}}" placeholders.
import { DICTIONARIES, type DictionaryTree } from "./dictionaries";
import { isSupportedLanguage, localeTagFor, REFERENCE_LANGUAGE } from "./languages";

export type TranslationParams = Readonly<Record<string, unknown>>;
export type Translator = (key: string, params?: TranslationParams) => string;

const hasOwn = (object: object, name: string) => Object.prototype.hasOwnProperty.call(object, name);

function treeFor(language: string): DictionaryTree {
  return DICTIONARIES[isSupportedLanguage(language) ? language : REFERENCE_LANGUAGE];
}

/** The text at `key`, or undefined when the walk ends anywhere but on a text. */
export function lookupText(tree: DictionaryTree, key: string): string | undefined {
  let node: string | DictionaryTree | undefined = tree;
  for (const segment of key.split(".")) {
    if (typeof node !== "object" || node === null || !hasOwn(node, segment)) return undefined;
    node = node[segment];
  }
  return typeof node === "string" ? node : undefined;
}

const PLACEHOLDER = /\{\{(\w+)\}\}/g;

/** Fills "{{name}}" placeholders; without parameters the text is left as it is. */
export function interpolateText(text: string, params?: TranslationParams | null): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (_match, name: string) => {
    const value = hasOwn(params, name) ? params[name] : undefined;
    return value === undefined || value === null ? "" : String(value);
  });
}

const pluralRules = new Map<string, Intl.PluralRules>();

/** The plural category ("one", "few", "many", "other", ...) of a count in a language. */
export function pluralCategory(language: string, count: number): Intl.LDMLPluralRule {
  const tag = localeTagFor(isSupportedLanguage(language) ? language : REFERENCE_LANGUAGE);
  let rules = pluralRules.get(tag);
  if (!rules) {
    rules = new Intl.PluralRules(tag);
    pluralRules.set(tag, rules);
  }
  return rules.select(count);
}

/**
 * A counted text: with a numeric `count`, the form "key_" + the language's plural category when the
 * dictionary has it, else the key's own text (the "other" form).
 */
function textIn(language: string, key: string, params?: TranslationParams): string | undefined {
  const tree = treeFor(language);
  const count = params?.count;
  if (typeof count === "number" && Number.isFinite(count)) {
    const form = lookupText(tree, `${key}_${pluralCategory(language, count)}`);
    if (form !== undefined) return form;
  }
  return lookupText(tree, key);
}

export function translateKey(language: string, key: string, params?: TranslationParams): string {
  const text = textIn(language, key, params) ?? textIn(REFERENCE_LANGUAGE, key, params) ?? key;
  return interpolateText(text, params);
}

const translators = new Map<string, Translator>();

/**
 * The translator of one language. The same function comes back for the same
 * language, so screens can keep it in their dependency lists.
 */
export function translatorFor(language: string): Translator {
  let translator = translators.get(language);
  if (!translator) {
    translator = (key, params) => translateKey(language, key, params);
    translators.set(language, translator);
  }
  return translator;
}

// The four interface dictionaries. Russian is the reference tree: it holds every key that the
// interface looks up, is always present, and is what a missing text falls back to. The others are
// separate script files, loaded when their language is chosen, so the main bundle carries one.
import ru from "./locales/ru.json";
import type { Language } from "./languages";

export interface DictionaryTree {
  [segment: string]: string | DictionaryTree;
}

const loaders: Record<Exclude<Language, "ru">, () => Promise<{ default: unknown }>> = {
  en: () => import("./locales/en.json"),
  de: () => import("./locales/de.json"),
  es: () => import("./locales/es.json"),
};

/** The dictionaries loaded so far; a language not loaded yet reads as empty (Russian shows). */
export const DICTIONARIES: Readonly<Record<Language, DictionaryTree>> = { ru: ru as DictionaryTree, en: {}, de: {}, es: {} };

const loading = new Map<Language, Promise<void>>();

export const isDictionaryLoaded = (language: Language) => language === "ru" || Object.keys(DICTIONARIES[language]).length > 0;

/** Loads a language's dictionary once; a failed load is retried by the next call. */
export function loadDictionary(language: Language): Promise<void> {
  if (language === "ru" || isDictionaryLoaded(language)) return Promise.resolve();
  let pending = loading.get(language);
  if (!pending) {
    pending = loaders[language]().then(
      (mod) => {
        (DICTIONARIES as Record<Language, DictionaryTree>)[language] = mod.default as DictionaryTree;
      },
      (e) => {
        loading.delete(language);
        console.error(`The ${language} dictionary did not load:`, e);
      },
    );
    loading.set(language, pending);
  }
  return pending;
}

export const loadAllDictionaries = () => Promise.all((Object.keys(loaders) as Language[]).map(loadDictionary)).then(() => undefined);

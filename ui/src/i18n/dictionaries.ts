// The four interface dictionaries. Russian is the reference tree: it holds
// every key that the interface looks up; the others may lack some.
import ru from "./locales/ru.json";
import en from "./locales/en.json";
import de from "./locales/de.json";
import es from "./locales/es.json";
import type { Language } from "./languages";

export interface DictionaryTree {
  [segment: string]: string | DictionaryTree;
}

export const DICTIONARIES: Readonly<Record<Language, DictionaryTree>> = {
  ru: ru as DictionaryTree,
  en: en as DictionaryTree,
  de: de as DictionaryTree,
  es: es as DictionaryTree,
};

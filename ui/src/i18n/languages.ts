// Interface languages: the supported codes, their locale tags and the rules
// that decide which language the interface starts in.
import { readStored, writeStored } from "../state/storage";

export const SUPPORTED_LANGUAGES = ["ru", "en", "de", "es"] as const;

export type Language = (typeof SUPPORTED_LANGUAGES)[number];

/** The language every failed lookup falls back to. */
export const REFERENCE_LANGUAGE: Language = "ru";

/** Local-storage key of the interface language chosen on this machine. */
export const LANGUAGE_STORAGE_KEY = "launcher_language";

export function isSupportedLanguage(value: unknown): value is Language {
  return typeof value === "string" && (SUPPORTED_LANGUAGES as readonly string[]).includes(value);
}

/** Locale tag for printing dates and numbers in the interface language. */
export function localeTagFor(language: string): string {
  switch (language) {
    case "ru":
      return "ru-RU";
    case "de":
      return "de-DE";
    case "es":
      return "es-ES";
    default:
      return "en-US";
  }
}

/** The supported language kept in local storage, or null (also when storage fails). */
export function readStoredLanguage(): Language | null {
  const value = readStored(LANGUAGE_STORAGE_KEY);
  return isSupportedLanguage(value) ? value : null;
}

/** Keeps the language in local storage; a storage failure is ignored. */
export function storeLanguage(language: Language): void {
  writeStored(LANGUAGE_STORAGE_KEY, language);
}

/** Names the page's language for screen readers, spell checking and hyphenation. */
export function setDocumentLanguage(language: Language, doc: Document | undefined = globalThis.document): void {
  if (doc && doc.documentElement.lang !== language) doc.documentElement.lang = language;
}

/** The language shown before the settings have arrived. */
export function initialLanguage(): Language {
  return readStoredLanguage() ?? REFERENCE_LANGUAGE;
}

/** The browser view's language mapped onto a supported one by its prefix. */
export function languageFromBrowser(browserLanguage: string | null | undefined): Language {
  const lower = (browserLanguage ?? "").toLowerCase();
  if (lower.startsWith("de")) return "de";
  if (lower.startsWith("es")) return "es";
  if (lower.startsWith("en")) return "en";
  return "ru";
}

export interface SettledLanguage {
  language: Language;
  /** True when the settings record holds another language than the one settled on. */
  writeBackToSettings: boolean;
}

/**
 * Decides the interface language once, when the settings first arrive: the
 * locally stored language wins, then the settings' `interface_language`,
 * then the browser view's language. A stored language that differs from the
 * settings record has to be written back into the settings.
 */
export function settleLanguage(
  settingsLanguage: unknown,
  stored: Language | null = readStoredLanguage(),
  browserLanguage: string | null | undefined = globalThis.navigator?.language,
): SettledLanguage {
  if (stored) {
    return { language: stored, writeBackToSettings: stored !== settingsLanguage };
  }
  if (isSupportedLanguage(settingsLanguage)) {
    return { language: settingsLanguage, writeBackToSettings: false };
  }
  return { language: languageFromBrowser(browserLanguage), writeBackToSettings: false };
}

// The interface language: shown at once from this machine's choice, settled once when the settings
// first arrive, and saved with the settings when the user picks another.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { initialLanguage, isDictionaryLoaded, loadDictionary, readStoredLanguage, setDocumentLanguage, settleLanguage, storeLanguage, translatorFor, type Language } from "../i18n";
import { readStored, STORAGE_KEYS } from "./storage";
import type { LanguageContextValue } from "./contexts";
import type { Settings } from "./settings";
import type { SettingsStore } from "./settingsStore";

export interface InterfaceLanguage extends LanguageContextValue {
  /** The language now, for callbacks that outlive a render. */
  current: () => Language;
  /**
   * Whether the language shown is the one the interface settles on: a language this machine keeps
   * is known at once; otherwise it is known when the settings have arrived and its texts are there.
   * The shell paints no text before then, so a player never sees another language for a moment.
   */
  ready: boolean;
}

export function useInterfaceLanguage(store: SettingsStore, settings: Settings | null): InterfaceLanguage {
  const [language, setLanguageState] = useState<Language>(() => initialLanguage());
  const languageRef = useRef(language);
  languageRef.current = language;

  const [ready, setReady] = useState(() => readStoredLanguage() !== null);
  // Set when the settings first arrive; from then on a language shown is the settled one.
  const settled = useRef(false);

  // A dictionary loaded on demand shows its texts once it has arrived.
  const [loadedCount, setLoadedCount] = useState(0);
  const wanted = useRef(language);
  const use = useCallback((next: Language) => {
    languageRef.current = next;
    wanted.current = next;
    if (isDictionaryLoaded(next)) {
      setLanguageState(next);
      if (settled.current) setReady(true);
      return;
    }
    // Shown once its texts are there; a later choice made meanwhile wins.
    void loadDictionary(next).then(() => {
      if (wanted.current !== next) return;
      setLanguageState(next);
      setLoadedCount((n) => n + 1);
      if (settled.current) setReady(true);
    });
  }, []);

  const setLanguage = useCallback(
    (next: Language) => {
      use(next);
      storeLanguage(next);
      void store.update({ interface_language: next });
    },
    [store, use],
  );

  // Settled once, when the settings record first arrives.
  useEffect(() => {
    if (!settings || settled.current) return;
    settled.current = true;
    const { language: chosen } = settleLanguage(settings.interface_language);
    use(chosen);
    if (settings.onboarding_completed || readStored(STORAGE_KEYS.onboardingCompleted) === "1") storeLanguage(chosen);
    if (chosen !== settings.interface_language) store.replace({ ...settings, interface_language: chosen });
  }, [settings, store, use]);

  // The page says which language it is in: the one shown, through every change.
  useEffect(() => setDocumentLanguage(language), [language]);

  const current = useCallback(() => languageRef.current, []);
  return useMemo(() => {
    const t = translatorFor(language);
    // A new function once a dictionary arrives, so that screens holding the translator show it.
    return { language, setLanguage, t: loadedCount === 0 ? t : (((key, params) => t(key, params)) as typeof t), current, ready };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [language, setLanguage, current, loadedCount, ready]);
}

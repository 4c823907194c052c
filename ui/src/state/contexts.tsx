// What every screen may read without the shell passing it down: the settings with their change
// operation, and the interface language with its translator.
import { createContext, useContext, type ReactNode } from "react";
import type { Language, Translator } from "../i18n";
import type { Settings, SettingsPatch } from "./settings";

export type { Settings, SettingsPatch };

export interface SettingsContextValue {
  /** The record as shown; null until the first load has ended. */
  settings: Settings | null;
  /** Applies a change at once and saves it; with a profile id its own keys go to that profile. */
  updateSettings: (patch: SettingsPatch, profileId?: string | null) => Promise<void>;
  /** The memory slider's upper bound in GB. */
  systemMemoryGb: number;
}

export interface LanguageContextValue {
  language: Language;
  /** Switches the interface language at once and saves it. */
  setLanguage: (language: Language) => void;
  t: Translator;
}

const SettingsContext = createContext<SettingsContextValue | null>(null);
const LanguageContext = createContext<LanguageContextValue | null>(null);

export function SettingsProvider({ value, children }: { value: SettingsContextValue; children: ReactNode }) {
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function LanguageProvider({ value, children }: { value: LanguageContextValue; children: ReactNode }) {
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

function need<T>(value: T | null, what: string): T {
  if (value === null) throw new Error(`${what} is used outside its provider`);
  return value;
}

export function useSettings(): SettingsContextValue {
  return need(useContext(SettingsContext), "useSettings");
}

export function useLanguage(): LanguageContextValue {
  return need(useContext(LanguageContext), "useLanguage");
}

export function useTranslator(): Translator {
  return useLanguage().t;
}

/** The translator where a language is provided, else null (shared components outside the shell). */
export function useOptionalTranslator(): Translator | null {
  return useContext(LanguageContext)?.t ?? null;
}

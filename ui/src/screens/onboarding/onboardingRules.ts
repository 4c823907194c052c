// The first-start wizard's rules that need no screen: its steps and their progress, the languages
// offered, the texts of a refused Ely.by sign-in, and the choice of instances to import.
import type { Language, Translator } from "../../i18n";
import type { ElyPasswordOutcome } from "../accounts/useElyPasswordSignIn";
import type { ExternalInstance, LauncherType } from "./importModel";

export type WizardStep = "welcome" | "language" | "account-select" | "account-ely" | "account-microsoft" | "import-migration" | "finish";

export const STEP_INDEX: Record<WizardStep, number> = {
  welcome: 1,
  language: 2,
  "account-select": 3,
  "account-ely": 4,
  "account-microsoft": 4,
  "import-migration": 5,
  finish: 6,
};
export const TOTAL = 6;
export const SUCCESS_PAUSE_MS = 600;

export const LANGUAGE_CARDS: { id: Language; flag: string; name: string }[] = [
  { id: "ru", flag: "🇷🇺", name: "Русский" },
  { id: "en", flag: "🇬🇧", name: "English" },
  { id: "de", flag: "🇩🇪", name: "Deutsch" },
  { id: "es", flag: "🇪🇸", name: "Español" },
];

/** How far the progress bar is filled at step `index`, in percent. */
export const progressPercent = (index: number) => Math.min(100, (index / TOTAL) * 100);

export function elyPasswordError(outcome: ElyPasswordOutcome, t: Translator): string {
  switch (outcome.kind) {
    case "signed-in":
    case "code-needed":
      return "";
    case "code-rejected":
      return t("onboarding.ely.codeRejected");
    case "refused":
      return outcome.text || t("onboarding.ely.errorGeneric");
  }
}

/** The launcher an instance is imported as: its own where the scan knew it, else the one chosen. */
export const importLauncherFor = (i: Pick<ExternalInstance, "launcher_type">, chosen: LauncherType): LauncherType =>
  i.launcher_type === "unknown" || i.launcher_type === "auto" ? chosen : i.launcher_type;

/** The chosen set with `key` switched. */
export function toggleChosen(chosen: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(chosen);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

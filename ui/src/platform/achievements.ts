// The platform's achievements: the two calls, a reader that keeps only well-formed entries, the
// hidden codes and the localized texts of the codes the dictionaries know.
import { DICTIONARIES, lookupText, REFERENCE_LANGUAGE, isSupportedLanguage } from "../i18n";
import { apiRequest } from "./apiClient";
import { ensureValidAccessToken } from "./auth";
import { flag, isObject, LIST_LIMIT, text, timestamp } from "./readers";

export interface PlatformAchievement {
  code: string;
  title: string;
  description: string;
  unlocked: boolean;
  unlocked_at: string | null;
}

/** Codes the service still sends that the launcher never lists or counts. */
export const hiddenAchievementCodes: ReadonlySet<string> = new Set(["five_friends"]);

export function readAchievement(v: unknown): PlatformAchievement | null {
  if (!isObject(v)) return null;
  const code = text(v, "code");
  if (!code) return null;
  return {
    code,
    title: text(v, "title") ?? "",
    description: text(v, "description") ?? "",
    unlocked: flag(v, "unlocked") === true,
    unlocked_at: timestamp(v, "unlocked_at"),
  };
}

/** The entries of an answer, read one by one, with the hidden codes left out. */
export function visibleAchievements(answer: unknown): PlatformAchievement[] {
  const list = isObject(answer) && Array.isArray(answer.achievements) ? answer.achievements.slice(0, LIST_LIMIT) : [];
  return list.map(readAchievement).filter((a): a is PlatformAchievement => a !== null && !hiddenAchievementCodes.has(a.code));
}

export async function fetchAchievements(): Promise<PlatformAchievement[]> {
  await ensureValidAccessToken();
  return visibleAchievements(await apiRequest("/achievements"));
}

export async function fetchUserAchievements(userId: string): Promise<PlatformAchievement[]> {
  await ensureValidAccessToken();
  return visibleAchievements(await apiRequest(`/users/${encodeURIComponent(userId)}/achievements`));
}

/** The dictionary text of a code's title or description (interface language, then Russian), else the fallback. */
export function achievementText(language: string, code: string, field: "title" | "description", fallback: string): string {
  if (!code || code.includes(".")) return fallback;
  const key = `achievements.items.${code}.${field}`;
  const own = isSupportedLanguage(language) ? lookupText(DICTIONARIES[language], key) : undefined;
  return own ?? lookupText(DICTIONARIES[REFERENCE_LANGUAGE], key) ?? fallback;
}

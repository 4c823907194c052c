// The shell's text lookup. It forwards to the interface-language module once that module is in
// the tree; until then this stand-in keeps the same names and rules with the few texts the shell
// itself shows (Russian and English), so every other key reads as itself.

export const SUPPORTED_LANGUAGES = ["ru", "en", "de", "es"] as const;
export type Language = (typeof SUPPORTED_LANGUAGES)[number];
export const REFERENCE_LANGUAGE: Language = "ru";
export const LANGUAGE_STORAGE_KEY = "launcher_language";
export type TranslationParams = Readonly<Record<string, unknown>>;
export type Translator = (key: string, params?: TranslationParams) => string;

type Texts = Record<string, string>;
const RU: Texts = {
  "common.loading": "Загрузка…",
  "common.cancel": "Отмена",
  "common.delete": "Удалить",
  "common.close": "Закрыть",
  "app.toast.settingsSaved": "Настройки сохранены",
  "app.sessionNotifications.title": "Уведомления",
  "app.sessionNotifications.heading": "Уведомления за сеанс",
  "app.sessionNotifications.empty": "Пока нет уведомлений",
  "app.sessionNotifications.clear": "Очистить",
  "app.sessionNotifications.kindInfo": "Инфо",
  "app.sessionNotifications.kindSuccess": "Успех",
  "app.sessionNotifications.kindError": "Ошибка",
  "app.sessionNotifications.kindWarning": "Внимание",
  "app.sessionNotifications.kindSystem": "Система",
  "app.sessionNotifications.groupBadge": "×{{count}}",
  "app.sessionNotifications.groupHint": "Повторилось {{count}} раз",
  "app.downloads.paused": "Пауза",
  "app.downloads.preparing": "Подготовка…",
  "app.downloads.kind.version": "Версия",
  "app.downloads.kind.mod": "Мод",
  "app.downloads.kind.modpack": "Сборка",
  "app.help.title": "О лаунчере",
  "app.help.close": "Закрыть",
  "app.errors.launchError": "Ошибка запуска: {{msg}}",
  "app.sidebar.play": "Играть",
  "app.sidebar.settings": "Настройки",
  "app.sidebar.mods": "Моды",
  "app.sidebar.modpacks": "Сборки",
  "app.sidebar.friends": "Друзья",
  "app.sidebar.rooms": "Комнаты",
  "app.playAction.play": "Играть",
  "app.playAction.stop": "Остановить",
  "productTour.replay": "Пройти обучение снова",
};
const EN: Texts = {
  "common.loading": "Loading…",
  "common.cancel": "Cancel",
  "common.delete": "Delete",
  "common.close": "Close",
  "app.toast.settingsSaved": "Settings saved",
  "app.sessionNotifications.title": "Notifications",
  "app.sessionNotifications.heading": "This session's notifications",
  "app.sessionNotifications.empty": "No notifications yet",
  "app.sessionNotifications.clear": "Clear",
  "app.sessionNotifications.kindInfo": "Info",
  "app.sessionNotifications.kindSuccess": "Success",
  "app.sessionNotifications.kindError": "Error",
  "app.sessionNotifications.kindWarning": "Warning",
  "app.sessionNotifications.kindSystem": "System",
  "app.sessionNotifications.groupBadge": "×{{count}}",
  "app.sessionNotifications.groupHint": "Repeated {{count}} times",
  "app.downloads.paused": "Paused",
  "app.downloads.preparing": "Preparing…",
  "app.downloads.kind.version": "Version",
  "app.downloads.kind.mod": "Mod",
  "app.downloads.kind.modpack": "Modpack",
  "app.help.title": "About the launcher",
  "app.help.close": "Close",
  "app.errors.launchError": "Launch failed: {{msg}}",
  "app.sidebar.play": "Play",
  "app.sidebar.settings": "Settings",
  "app.sidebar.mods": "Mods",
  "app.sidebar.modpacks": "Modpacks",
  "app.sidebar.friends": "Friends",
  "app.sidebar.rooms": "Rooms",
  "app.playAction.play": "Play",
  "app.playAction.stop": "Stop",
  "productTour.replay": "Replay the tour",
};
const TEXTS: Record<string, Texts> = { ru: RU, en: EN };

export function isSupportedLanguage(value: unknown): value is Language {
  return typeof value === "string" && (SUPPORTED_LANGUAGES as readonly string[]).includes(value);
}

export function interpolateText(text: string, params?: TranslationParams | null): string {
  if (!params) return text;
  return text.replace(/\{\{(\w+)\}\}/g, (_m, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(params, name) ? params[name] : undefined;
    return value === undefined || value === null ? "" : String(value);
  });
}

export function translateKey(language: string, key: string, params?: TranslationParams): string {
  const text = TEXTS[language]?.[key] ?? RU[key] ?? key;
  return interpolateText(text, params);
}

const translators = new Map<string, Translator>();
export function translatorFor(language: string): Translator {
  let t = translators.get(language);
  if (!t) {
    t = (key, params) => translateKey(language, key, params);
    translators.set(language, t);
  }
  return t;
}

export function localeTagFor(language: string): string {
  return language === "ru" ? "ru-RU" : language === "de" ? "de-DE" : language === "es" ? "es-ES" : "en-US";
}

export function readStoredLanguage(): Language | null {
  try {
    const value = globalThis.localStorage?.getItem(LANGUAGE_STORAGE_KEY);
    return isSupportedLanguage(value) ? value : null;
  } catch {
    return null;
  }
}

export function storeLanguage(language: Language): void {
  try {
    globalThis.localStorage?.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // The settings still carry the language.
  }
}

export function initialLanguage(): Language {
  return readStoredLanguage() ?? REFERENCE_LANGUAGE;
}

export function languageFromBrowser(browserLanguage: string | null | undefined): Language {
  const lower = (browserLanguage ?? "").toLowerCase();
  if (lower.startsWith("de")) return "de";
  if (lower.startsWith("es")) return "es";
  if (lower.startsWith("en")) return "en";
  return "ru";
}

export function settleLanguage(
  settingsLanguage: unknown,
  stored: Language | null = readStoredLanguage(),
  browserLanguage: string | null | undefined = globalThis.navigator?.language,
): { language: Language; writeBackToSettings: boolean } {
  if (stored) return { language: stored, writeBackToSettings: stored !== settingsLanguage };
  if (isSupportedLanguage(settingsLanguage)) return { language: settingsLanguage, writeBackToSettings: false };
  return { language: languageFromBrowser(browserLanguage), writeBackToSettings: false };
}

export function formatPlaytimeLong(_language: string, seconds: number): string {
  const total = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  return h > 0 ? `${h}h ${m}m` : `${m}m ${total % 60}s`;
}

export function formatByteSize(_language: string, bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 MB";
  const units = ["B", "KB", "MB", "GB"];
  let v = bytes;
  let u = 0;
  while (u < units.length - 1 && v >= 1024) {
    v /= 1024;
    u++;
  }
  return `${u === 0 ? v.toFixed(0) : v.toFixed(1)} ${units[u]}`;
}

// Toasts and this run's notification list: the stack rules, icons, colours, grouping and the
// reading of the news repository's remote notifications.

export type NotificationKind = "info" | "success" | "warning" | "error";

/** A button on a toast that leads to what the message is about (and dismisses the toast). */
export interface NotificationAction {
  label: string;
  run: () => void;
}

export interface NotificationMessage {
  kind?: NotificationKind;
  message: string;
  colorMsg?: string;
  iconMsg?: string;
  action?: NotificationAction;
}

export interface Toast extends NotificationMessage {
  id: string;
  count: number;
  leaving: boolean;
  entered: boolean;
}

export interface SessionNotification extends NotificationMessage {
  id: string;
  at: number;
  seen: boolean;
}

export const MAX_VISIBLE_TOASTS = 2;
export const TOAST_FADE_MS = 4300;
export const TOAST_REMOVE_MS = 200;
export const MAX_SESSION_NOTIFICATIONS = 80;

/** Creation time in milliseconds plus a random fraction. */
// A toast's timers and the run's list find a message by its id, so no two messages of a run may
// share one, not even two pushed in the same millisecond (a batch of remote notifications).
let notificationSeq = 0;
export const makeNotificationId = (now = Date.now()) => `${now}-${++notificationSeq}`;

const sameMessage = (a: NotificationMessage, b: NotificationMessage) =>
  (a.kind ?? "") === (b.kind ?? "") &&
  a.message === b.message &&
  (a.colorMsg ?? "") === (b.colorMsg ?? "") &&
  (a.iconMsg ?? "") === (b.iconMsg ?? "");

export interface PushResult {
  toasts: Toast[];
  /** The toast that shows the message: the merged one or the new one. */
  targetId: string;
  merged: boolean;
  /** Toasts that began to leave to make room. */
  startedLeaving: string[];
}

/**
 * One push into the stack, decided at once: a visible toast with the same kind, text, colour and
 * icon takes the message (its count grows); otherwise the oldest visible toasts leave until there
 * is room and the new toast is appended.
 */
export function pushToast(toasts: readonly Toast[], msg: NotificationMessage, newId: string): PushResult {
  const match = toasts.find((t) => !t.leaving && sameMessage(t, msg));
  if (match) {
    return {
      toasts: toasts.map((t) => (t === match ? { ...t, ...msg, count: t.count + 1, leaving: false } : t)),
      targetId: match.id,
      merged: true,
      startedLeaving: [],
    };
  }
  const startedLeaving: string[] = [];
  let next = toasts.slice();
  let visible = next.filter((t) => !t.leaving);
  while (visible.length >= MAX_VISIBLE_TOASTS) {
    const oldest = visible[0];
    startedLeaving.push(oldest.id);
    next = next.map((t) => (t.id === oldest.id ? { ...t, leaving: true } : t));
    visible = visible.slice(1);
  }
  next.push({ ...msg, id: newId, count: 1, leaving: false, entered: false });
  return { toasts: next, targetId: newId, merged: false, startedLeaving };
}

const ICON_FILE = /^[A-Za-z0-9_-]+\.(png|webp|gif)$/i;
const KIND_ICONS: Record<string, string> = {
  info: "/launcher-assets/info.png",
  success: "/launcher-assets/success.png",
  error: "/launcher-assets/errorIcon.png",
  warning: "/launcher-assets/warn.png",
  warn: "/launcher-assets/warn.png",
};

/** The picture of a toast or notification row. */
export function iconForNotification(iconMsg: string | undefined, kind: NotificationKind | undefined): string {
  const icon = (iconMsg ?? "").trim();
  if (icon) {
    if (/^https?:\/\//i.test(icon) || icon.startsWith("/")) return icon;
    if (ICON_FILE.test(icon)) return `/launcher-assets/${icon}`;
    // Own keys only: a remote text such as "constructor" names no icon.
    if (Object.hasOwn(KIND_ICONS, icon)) return KIND_ICONS[icon];
  }
  return kind ? KIND_ICONS[kind] : "/launcher-assets/icon.png";
}

export interface ToastColours {
  className: string;
  style?: { background: string; border: string; color: string };
}

/** Colours of a toast: by kind, or from a remote message's own colour. */
export function toastColours(kind: NotificationKind | undefined, colorMsg: string | undefined): ToastColours {
  if (kind) return { className: `toast-${kind}` };
  const colour = (colorMsg ?? "").trim();
  const hex = /^#([0-9a-f]{6})$/i.exec(colour);
  if (hex) {
    const value = hex[1].toUpperCase();
    const r = parseInt(value.slice(0, 2), 16);
    const g = parseInt(value.slice(2, 4), 16);
    const b = parseInt(value.slice(4, 6), 16);
    const light = 0.2126 * r + 0.7152 * g + 0.0722 * b > 160;
    return {
      className: "toast-custom",
      style: { background: `#${value}F2`, border: `1px solid #${value}73`, color: light ? "#000000" : "#ffffff" },
    };
  }
  if (colour) {
    return {
      className: "toast-custom",
      style: { background: colour, border: "1px solid rgba(255, 255, 255, 0.35)", color: "#ffffff" },
    };
  }
  return { className: "toast-info" };
}

/** A toast's kind from the colour word of a remote notification. */
export function kindFromColorWord(word: string | undefined): NotificationKind | undefined {
  switch ((word ?? "").toLowerCase()) {
    case "red":
    case "error":
      return "error";
    case "green":
    case "success":
      return "success";
    case "yellow":
    case "warning":
      return "warning";
    case "gray":
    case "grey":
    case "info":
      return "info";
    default:
      return undefined;
  }
}

const textField = (item: Record<string, unknown>, a: string, b: string): string | undefined => {
  for (const name of [a, b]) {
    const v = item[name];
    if (typeof v === "string" && v.trim()) return v.trim();
  }
  return undefined;
};

/** Reads "notifications.json"; throws when the text is no JSON even without trailing commas. */
export function parseRemoteNotifications(text: string): NotificationMessage[] {
  const value: unknown = JSON.parse(text.replace(/,(?=\s*[}\]])/g, ""));
  let list: unknown = value;
  if (!Array.isArray(list) && list && typeof list === "object") {
    const obj = list as Record<string, unknown>;
    list = Array.isArray(obj.notifications) ? obj.notifications : obj.items;
  }
  if (!Array.isArray(list)) return [];
  const out: NotificationMessage[] = [];
  for (const raw of list) {
    if (!raw || typeof raw !== "object") continue;
    const item = raw as Record<string, unknown>;
    const message = textField(item, "text-msg", "textMsg");
    if (!message) continue;
    const colorMsg = textField(item, "color-msg", "colorMsg");
    const iconMsg = textField(item, "icon-msg", "iconMsg");
    out.push({ message, colorMsg, iconMsg, kind: kindFromColorWord(colorMsg) });
  }
  return out;
}

/** Adds an item at the head of the run's list, keeping the newest 80. */
export function recordSessionNotification(
  list: readonly SessionNotification[],
  item: SessionNotification,
): SessionNotification[] {
  return [item, ...list].slice(0, MAX_SESSION_NOTIFICATIONS);
}

export interface SessionNotificationRow {
  item: SessionNotification;
  /** Above 1 only for a group of more than three equal messages. */
  count: number;
  unread: boolean;
  at: number;
}

const groupKey = (n: NotificationMessage) =>
  [n.kind ?? "", n.message, n.colorMsg ?? "", n.iconMsg ?? ""].join("\u0000");

/** Rows of the bell panel: more than three equal messages fold into one row. */
export function groupSessionNotifications(list: readonly SessionNotification[]): SessionNotificationRow[] {
  const groups = new Map<string, SessionNotification[]>();
  for (const item of list) {
    const key = groupKey(item);
    const group = groups.get(key);
    if (group) group.push(item);
    else groups.set(key, [item]);
  }
  const rows: SessionNotificationRow[] = [];
  for (const group of groups.values()) {
    const sorted = group.slice().sort((a, b) => b.at - a.at);
    if (sorted.length > 3) {
      rows.push({ item: sorted[0], count: sorted.length, unread: sorted.some((i) => !i.seen), at: sorted[0].at });
    } else {
      for (const item of sorted) rows.push({ item, count: 1, unread: !item.seen, at: item.at });
    }
  }
  return rows.sort((a, b) => b.at - a.at);
}

/** The bell's badge text, or null when nothing is unseen. */
export function unseenBadge(list: readonly SessionNotification[]): string | null {
  const unseen = list.filter((i) => !i.seen).length;
  if (unseen === 0) return null;
  return unseen > 99 ? "99+" : String(unseen);
}

/** Hour and minute of a notification, two digits each, in the interface language's locale. */
export function formatNotificationTime(at: number, language: string): string {
  try {
    return new Date(at).toLocaleTimeString(language === "ru" ? "ru-RU" : language, {
      hour: "2-digit",
      minute: "2-digit",
    });
  } catch {
    return "";
  }
}

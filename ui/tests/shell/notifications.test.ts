import { describe, expect, it } from "vitest";
import {
  groupSessionNotifications,
  iconForNotification,
  makeNotificationId,
  parseRemoteNotifications,
  pushToast,
  recordSessionNotification,
  toastColours,
  unseenBadge,
  type SessionNotification,
  type Toast,
} from "../../src/shell/notifications";

const push = (toasts: Toast[], message: string, id: string, kind: Toast["kind"] = "error") =>
  pushToast(toasts, { kind, message }, id);

describe("toast stack", () => {
  it("gives every message of a run an id of its own, even many in one millisecond", () => {
    const ids = Array.from({ length: 5000 }, () => makeNotificationId(1780315200000));
    expect(new Set(ids).size).toBe(ids.length);
  });

  it("keeps two visible: the third different toast makes the oldest leave", () => {
    let r = push([], "a", "1");
    r = push(r.toasts, "b", "2");
    r = push(r.toasts, "c", "3");
    expect(r.startedLeaving).toEqual(["1"]);
    expect(r.toasts.filter((t) => !t.leaving).map((t) => t.id)).toEqual(["2", "3"]);
  });

  it("merges an equal visible toast, keeping its id, and never a leaving one", () => {
    let r = push([], "same", "1", "warning");
    r = push(r.toasts, "same", "2", "warning");
    r = push(r.toasts, "same", "3", "warning");
    expect(r.merged).toBe(true);
    expect(r.toasts).toHaveLength(1);
    expect(r.toasts[0]).toMatchObject({ id: "1", count: 3 });

    const leaving = r.toasts.map((t) => ({ ...t, leaving: true }));
    const again = push(leaving, "same", "4", "warning");
    expect(again.merged).toBe(false);
    expect(again.toasts).toHaveLength(2);
  });

  it("tells apart messages by kind, colour and icon", () => {
    const base = pushToast([], { message: "x", colorMsg: "#112233" }, "1");
    expect(pushToast(base.toasts, { message: "x", colorMsg: "#112234" }, "2").merged).toBe(false);
    expect(pushToast(base.toasts, { message: "x", colorMsg: "#112233", iconMsg: "" }, "2").merged).toBe(true);
  });
});

describe("icons and colours", () => {
  it.each([
    ["https://cdn.example/a.png", "info", "https://cdn.example/a.png"],
    ["/pics/a.png", undefined, "/pics/a.png"],
    ["star.PNG", undefined, "/launcher-assets/star.PNG"],
    ["../evil.png", "success", "/launcher-assets/success.png"],
    ["warn", undefined, "/launcher-assets/warn.png"],
    ["constructor", "warning", "/launcher-assets/warn.png"],
    ["toString", undefined, "/launcher-assets/icon.png"],
    [undefined, "error", "/launcher-assets/errorIcon.png"],
    [undefined, undefined, "/launcher-assets/icon.png"],
  ] as const)("icon %s / %s", (icon, kind, want) => {
    expect(iconForNotification(icon, kind)).toBe(want);
  });

  it("picks readable text on custom colours", () => {
    expect(toastColours(undefined, "#ffd700").style).toEqual({
      background: "#FFD700F2",
      border: "1px solid #FFD70073",
      color: "#000000",
    });
    expect(toastColours(undefined, "#1E90FF").style?.color).toBe("#ffffff");
    expect(toastColours(undefined, "purple").style?.border).toBe("1px solid rgba(255, 255, 255, 0.35)");
    expect(toastColours(undefined, undefined).className).toBe("toast-info");
  });
});

describe("remote notifications", () => {
  it("reads trailing commas, both field spellings and drops items without text", () => {
    const items = parseRemoteNotifications(`{"items": [
      {"color-msg": "Red", "text-msg": " Down for maintenance "},
      {"colorMsg": "teal", "textMsg": "Custom", "iconMsg": "x.gif"},
      {"color-msg": "green"},
    ]}`);
    expect(items).toEqual([
      { message: "Down for maintenance", colorMsg: "Red", iconMsg: undefined, kind: "error" },
      { message: "Custom", colorMsg: "teal", iconMsg: "x.gif", kind: undefined },
    ]);
    expect(() => parseRemoteNotifications("{oops")).toThrow();
  });
});

describe("session notifications", () => {
  const item = (id: number, message: string, seen = false): SessionNotification => ({
    id: String(id),
    kind: "error",
    message,
    at: id,
    seen,
  });

  it("folds more than three equal items into one row and orders rows newest first", () => {
    const list = [item(7, "x"), item(6, "x", true), item(5, "y"), item(4, "x", true), item(3, "x", true), item(1, "z")];
    const rows = groupSessionNotifications(list);
    expect(rows.map((r) => [r.item.id, r.count, r.unread])).toEqual([
      ["7", 4, true],
      ["5", 1, true],
      ["1", 1, true],
    ]);
    expect(groupSessionNotifications(list.slice(1, 5)).map((r) => r.count)).toEqual([1, 1, 1, 1]);
  });

  it("keeps the 80 newest and caps the badge at 99+", () => {
    let list: SessionNotification[] = [];
    for (let i = 0; i < 150; i++) list = recordSessionNotification(list, item(i, `m${i}`));
    expect(list).toHaveLength(80);
    expect(list[79].id).toBe("70");
    expect(unseenBadge(list)).toBe("80");
    expect(unseenBadge(Array.from({ length: 150 }, (_, i) => item(i, "m")))).toBe("99+");
    expect(unseenBadge([item(1, "m", true)])).toBeNull();
  });
});

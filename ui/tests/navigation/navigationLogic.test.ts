import { describe, expect, it } from "vitest";
import {
  dragStarted,
  dropTab,
  emptyHistory,
  goBack,
  goForward,
  isEditableTarget,
  matchingShortcuts,
  navigateInLayout,
  readPins,
  readSplitLayout,
  recordSnapshot,
  togglePin,
  zoneAt,
  type SplitLayout,
} from "../../src/state/navigationLogic";

const layout = (p: Partial<SplitLayout>): SplitLayout => ({ direction: "horizontal", primary: "play", secondary: "mods", focused: "primary", ratio: 0.5, ...p });
const snap = (activeItem: string) => ({ activeItem, settingsTab: "game", modpackView: "list" });
const press = (key: string, m: { ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean } = {}) => ({
  key,
  ctrlKey: !!m.ctrl,
  metaKey: !!m.meta,
  shiftKey: !!m.shift,
  altKey: !!m.alt,
});

describe("split layout", () => {
  it("reads only usable stored layouts", () => {
    expect(readSplitLayout({ direction: "horizontal", primary: "play", secondary: "play" })).toBeNull();
    expect(readSplitLayout({ direction: "horizontal", primary: "rooms", secondary: "play" })).toBeNull();
    expect(readSplitLayout({ direction: "diagonal", primary: "mods", secondary: "play" })).toBeNull();
    expect(readSplitLayout({ direction: "vertical", primary: "mods", secondary: "play", ratio: 0.9, focused: "x" })).toEqual(
      layout({ direction: "vertical", primary: "mods", secondary: "play", ratio: 0.78 }),
    );
    expect(readSplitLayout({ direction: "horizontal", primary: "mods", secondary: "play", ratio: "x", focused: "secondary" })?.ratio).toBe(0.5);
    expect(readSplitLayout({ direction: "horizontal", primary: "mods", secondary: "play", ratio: 0.1 })?.ratio).toBe(0.22);
  });

  it("finds the zone of a point, corners belonging to the sides", () => {
    const cases: Array<[number, number, string]> = [
      [10, 10, "left"],
      [990, 990, "right"],
      [500, 100, "top"],
      [500, 900, "bottom"],
      [500, 500, "center"],
      [-50, 500, "left"],
    ];
    for (const [x, y, zone] of cases) expect(zoneAt(x, y, 1000, 1000), `${x},${y}`).toBe(zone);
    expect(zoneAt(0, 0, 0, 0)).toBe("left");
    expect([dragStarted(8, -8), dragStarted(0, 9)]).toEqual([false, true]);
  });

  it("drops by the drag matrix", () => {
    expect(dropTab(null, "mods", "left", "play")).toEqual({ layout: layout({ primary: "mods", secondary: "play" }), active: "mods" });
    expect(dropTab(null, "play", "bottom", "play")).toEqual({
      layout: layout({ direction: "vertical", primary: "mods", secondary: "play", focused: "secondary" }),
      active: "play",
    });
    expect(dropTab(layout({ focused: "secondary", ratio: 0.3 }), "settings", "top", "mods")).toEqual({
      layout: layout({ direction: "vertical", primary: "settings", secondary: "play", ratio: 0.3 }),
      active: "settings",
    });
    // A tab already in a pane keeps the other pane's tab beside it.
    expect(dropTab(layout({}), "play", "right", "play").layout).toEqual(layout({ primary: "mods", secondary: "play", focused: "secondary" }));
    expect(dropTab(layout({}), "mods", "center", "play")).toEqual({ layout: null, active: "mods" });
    expect(dropTab(null, "mods", "center", "play").layout).toEqual(layout({ primary: "play", secondary: "mods", focused: "secondary" }));
  });

  it("navigates into the focused pane or the pane that shows the tab", () => {
    expect(navigateInLayout(layout({}), "mods")).toEqual(layout({ focused: "secondary" }));
    expect(navigateInLayout(layout({ focused: "secondary" }), "settings")).toEqual(layout({ secondary: "settings", focused: "secondary" }));
  });
});

describe("history", () => {
  it("goes back and forward, and a new place empties the forward stack", () => {
    let h = emptyHistory();
    for (const tab of ["play", "mods", "settings"]) h = recordSnapshot(h, snap(tab));
    h = goBack(h)!;
    expect(h.current).toEqual(snap("mods"));
    h = goForward(h)!;
    expect(h.current).toEqual(snap("settings"));
    expect(goForward(h)).toBeNull();
    h = recordSnapshot(goBack(h)!, snap("modpacks"));
    expect(h.forward).toEqual([]);
    expect(goBack(emptyHistory())).toBeNull();
  });

  it("keeps 50 snapshots behind the current one", () => {
    let h = emptyHistory();
    for (let i = 0; i <= 51; i++) h = recordSnapshot(h, snap(`t${i}`));
    expect(h.back).toHaveLength(50);
    expect(h.back[0]).toEqual(snap("t1"));
  });
});

describe("pins and shortcuts", () => {
  it("keeps at most three non-blank pins and refuses a fourth", () => {
    expect(readPins(["a", " ", 3, "b", "c", "d"])).toEqual(["a", "b", "c"]);
    expect(readPins("x")).toEqual([]);
    expect(togglePin(["a", "b", "c"], "d")).toBe("limit");
    expect(togglePin(["a", "b", "c"], "b")).toEqual(["a", "c"]);
  });

  it("matches keys with Ctrl or Command, never with Alt, and Shift exactly", () => {
    expect(matchingShortcuts(press("n", { ctrl: true })).map((s) => s.id)).toEqual(["modpacks.openCreate"]);
    expect(matchingShortcuts(press("N", { ctrl: true, shift: true }))).toEqual([]);
    expect(matchingShortcuts(press("n", { ctrl: true, alt: true }))).toEqual([]);
    expect(matchingShortcuts(press("C", { meta: true, shift: true })).map((s) => s.id)).toEqual(["play.copyConsole"]);
  });

  it("knows editable fields and what lies inside them", () => {
    document.body.innerHTML = '<input id="i"><div contenteditable="plaintext-only"><span id="s"></span></div><div contenteditable="false" id="n"></div>';
    expect([isEditableTarget(document.getElementById("i")), isEditableTarget(document.getElementById("s")), isEditableTarget(document.getElementById("n"))]).toEqual([true, true, false]);
  });
});

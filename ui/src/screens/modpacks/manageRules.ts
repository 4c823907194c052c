// The manage view's rules that need no screen: which rows the search shows, where a dragged
// resource pack lands, and how one item row looks.
import type { ProfileItem, ProfileItemMetadata } from "../../bridge/generated";
import type { ContentTab } from "./logic";

export interface PackDrag {
  from: number;
  to: number | null;
  active: boolean;
}

/** The rows the search keeps, split by state; `q` is the folded search text. */
export function visibleRows(rows: readonly ProfileItem[], search: string) {
  const q = search.trim().toLowerCase();
  const shown = rows.filter((r) => r.name.toLowerCase().includes(q));
  const enabledRows = rows.filter((r) => r.enabled);
  const enabledShown = shown.filter((r) => r.enabled);
  const disabledShown = shown.filter((r) => !r.enabled);
  return { q, shown, enabledRows, enabledShown, disabledShown };
}

/** The index a pack dropped at height `y` takes among the rows' boxes (top to bottom). */
export function packDropIndex(boxes: readonly { top: number; bottom: number; height: number }[], y: number): number | null {
  if (boxes.length === 0) return null;
  const last = boxes.length - 1;
  const first = boxes[0];
  const end = boxes[last];
  if (y < first.top) return 0;
  if (y > end.bottom) return last;
  for (const [i, r] of boxes.entries()) {
    if (y >= r.top && y <= r.bottom) return y < r.top + r.height / 2 ? i : Math.min(i + 1, last);
  }
  return null;
}

/** A drag starts only once the pointer has moved more than this many pixels. */
export const DRAG_SLOP = 4;

/** What one item row shows: its title, whether the file name stands below it, and its catalog. */
export function itemLook(row: ProfileItem, meta: ProfileItemMetadata | undefined, tab: ContentTab) {
  const title = (meta?.title ?? "").trim() || row.name;
  const second = title !== row.name;
  const source = tab === "mods" && (meta?.source === "modrinth" || meta?.source === "curseforge") ? meta.source : null;
  return { title, second, source };
}

export function itemClasses(enabled: boolean, packIndex: number | null, drag: PackDrag | null): string {
  const dragging = drag?.active && packIndex !== null;
  return [
    "mp-item glass-inset",
    enabled ? "" : "is-disabled",
    dragging && drag?.from === packIndex ? "is-drag-origin" : "",
    dragging && drag?.to === packIndex && drag?.to !== drag?.from ? "is-drag-target" : "",
  ].join(" ");
}

export function enableTitleKey(tab: ContentTab, enabled: boolean): string {
  return tab === "shaderpacks"
    ? enabled
      ? "modpacks.manage.disableShader"
      : "modpacks.manage.enableShader"
    : enabled
      ? "modpacks.manage.disableItem"
      : "modpacks.manage.enableItem";
}

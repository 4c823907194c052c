// Files dragged from the system onto the window. The shell reports each step as one "file-drag"
// event {kind: "enter" | "over" | "drop" | "leave", paths, position: {x, y}} with the pointer in
// physical pixels; the window's scale factor turns it into the page's logical pixels.
import { appWindow, listen, logFailure, type Unlisten } from "../../bridge";

export type FileDragKind = "enter" | "over" | "drop" | "leave";

export interface FileDrag {
  kind: FileDragKind;
  paths: string[];
  /** Physical pixels, or null when the step came without a position. */
  position: { x: number; y: number } | null;
}

const KINDS: readonly string[] = ["enter", "over", "drop", "leave"];
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function readFileDrag(payload: Record<string, unknown>): FileDrag | null {
  const kind = payload.kind;
  if (typeof kind !== "string" || !KINDS.includes(kind)) return null;
  const paths = Array.isArray(payload.paths) ? payload.paths.filter((p): p is string => typeof p === "string" && p !== "") : [];
  const at = payload.position as { x?: unknown; y?: unknown } | null | undefined;
  const position = at && finite(at.x) && finite(at.y) ? { x: at.x, y: at.y } : null;
  return { kind: kind as FileDragKind, paths, position };
}

export function listenFileDrags(handler: (drag: FileDrag) => void): Unlisten {
  return listen("file-drag", (payload) => {
    const drag = readFileDrag(payload as unknown as Record<string, unknown>);
    if (drag) handler(drag);
  });
}

/** The window's scale factor; 1 when the shell cannot tell. */
export async function windowScale(): Promise<number> {
  try {
    const scale = await appWindow.scaleFactor();
    return finite(scale) && scale > 0 ? scale : 1;
  } catch (e) {
    logFailure("plugin:window|scale_factor", e);
    return 1;
  }
}

/** Whether a physical pointer position lies in a page rectangle, its edges included. */
export function pointInRect(position: { x: number; y: number } | null, scale: number, rect: Pick<DOMRect, "left" | "top" | "right" | "bottom"> | null | undefined): boolean {
  if (!position || !rect) return false;
  const x = position.x / scale;
  const y = position.y / scale;
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

/** The first dropped path that names a Modrinth pack. */
export const firstMrpack = (paths: readonly string[]): string | null => paths.find((p) => p.toLowerCase().endsWith(".mrpack")) ?? null;

// Mounting a piece of page for a test: one root at a time, unmounted after each test.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

/** Mounts `node` in a fresh host; what an earlier call mounted is unmounted first. */
export function render(node: ReactNode): HTMLElement {
  if (root) act(() => root!.unmount());
  const host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(node));
  return host;
}

/** Replaces what the last `render` mounted. */
export function rerender(node: ReactNode): void {
  act(() => root!.render(node));
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

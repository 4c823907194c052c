import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";

/** Renders the page's view into `root`, in place of what it shows. */
export function mountPage(root: HTMLElement, Page: ComponentType) {
  try {
    // A render error that a boundary caught is logged by that boundary (components/ErrorBoundary.tsx),
    // once: React's own report of it would be a second line.
    createRoot(root, { onCaughtError: () => undefined }).render(
      <StrictMode>
        <Page />
      </StrictMode>,
    );
  } catch (e) {
    console.error("The page did not load:", e);
  }
}

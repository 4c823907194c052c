// Dialogs and menus of the tab are drawn on the main screen itself, so that the tab's scrolling and
// its entrance animation never move them.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";

export function Layer({ children }: { children: ReactNode }) {
  const host = document.querySelector(".main-screen") ?? document.body;
  return createPortal(children, host);
}

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { DesktopCheck } from "./DesktopCheck";
import { invokeRaw, listenRaw } from "./bridge/raw";
import "./styles/launcher.css";
import "./styles/shell.css";
import { AppShell } from "./shell/AppShell";
import { GameConsoleApp } from "./screens/console/GameConsoleApp";
import { initialLanguage, loadDictionary, setDocumentLanguage } from "./i18n";

// Linux browser views pay dearly for backdrop blur; the style sheet lowers it there.
const agent = navigator.userAgent.toLowerCase();
if (agent.includes("linux") && !agent.includes("android")) {
  document.documentElement.classList.add("launcher-linux");
}

const view = new URLSearchParams(window.location.search).get("view");
const consoleView = view === "game-console";

// Page-level access to the bridge, for the browser console and page tests. It grants nothing the
// page's own scripts do not already have.
(window as unknown as { __tarnwick: unknown }).__tarnwick = { invoke: invokeRaw, listen: listenRaw };

// The dictionary of the language the page starts in is there before the first frame, so the start
// view appears whole and in its language, and the page names that language from the start. A render
// error that a boundary caught is logged by that boundary (components/ErrorBoundary.tsx), once:
// React's own report of it would be a second line.
setDocumentLanguage(initialLanguage());
void loadDictionary(initialLanguage()).then(() => createRoot(document.getElementById("root")!, { onCaughtError: () => undefined }).render(
  <StrictMode>
    {view === "bridge-check" ? <App /> : view === "desktop-check" ? <DesktopCheck /> : consoleView ? <GameConsoleApp /> : <AppShell />}
  </StrictMode>,
));

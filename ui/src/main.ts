import type { ComponentType } from "react";
import startTexts from "virtual:start-texts";
import { invokeRaw, listenRaw } from "./bridge/raw";
import "./styles/launcher.css";
import "./styles/shell.css";
import { paintLoadingScreen } from "./shell/loadingScreen";
import { initialLanguage, readStoredLanguage } from "./i18n/languages";

// The page's first script: it holds what the first frame needs and no more (the style sheets and the
// loading screen, painted without the page library). The rest (the page library, the view and the
// dictionary of the language the page starts in) is fetched side by side once the loading screen's
// text is on screen, so that reading those scripts does not hold that paint back.

// Linux browser views pay dearly for backdrop blur; the style sheet lowers it there.
const agent = navigator.userAgent.toLowerCase();
if (agent.includes("linux") && !agent.includes("android")) {
  document.documentElement.classList.add("launcher-linux");
}

// Page-level access to the bridge, for the browser console and page tests. It grants nothing the
// page's own scripts do not already have.
(window as unknown as { __tarnwick: unknown }).__tarnwick = { invoke: invokeRaw, listen: listenRaw };

// The pages other than the main window's, by their `view` parameter.
const otherViews: Record<string, () => Promise<ComponentType>> = {
  "bridge-check": () => import("./App").then((m) => m.App),
  "desktop-check": () => import("./DesktopCheck").then((m) => m.DesktopCheck),
  "game-console": () => import("./screens/console/GameConsoleApp").then((m) => m.GameConsoleApp),
};
const view = new URLSearchParams(window.location.search).get("view");
const other = view !== null && Object.hasOwn(otherViews, view) ? otherViews[view] : null;

/**
 * Resolves once the page's first text is on screen (at once in a hidden page, or in a browser that
 * does not report its paints). Scripts read before then would compete with drawing it.
 */
function afterFirstContentfulPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (document.visibilityState === "hidden" || !PerformanceObserver.supportedEntryTypes?.includes("paint")) return resolve();
    const done = () => {
      observer.disconnect();
      clearTimeout(fallback);
      resolve();
    };
    const observer = new PerformanceObserver((list) => {
      if (list.getEntriesByName("first-contentful-paint").length > 0) done();
    });
    // A view that draws nothing waits no longer than this.
    const fallback = setTimeout(done, 250);
    observer.observe({ type: "paint", buffered: true });
  });
}

const root = document.getElementById("root")!;
const language = initialLanguage();
// The main window shows the loading screen while its scripts arrive; its text only in a language this
// machine keeps (without one, the shell learns the language from the settings and writes it then).
const stored = other ? null : readStoredLanguage();
if (!other) paintLoadingScreen(root, stored ? startTexts[stored]["common.loading"] : null);

// Pauses before the start scripts are fetched again after a failed fetch (the back end busy or
// restarting, a connection cut): the page keeps its loading screen and starts once they arrive.
const RETRY_PAUSES_MS = [250, 1000, 2000, 5000];

/**
 * The view with what it needs to start: its scripts, the dictionary of the language the page starts
 * in (so that it appears whole and in its language) and the code that mounts it.
 */
function loadStart(attempt = 0): Promise<[ComponentType, typeof import("./mount")]> {
  return Promise.all([
    other ? other() : import("./shell/AppShell").then((m) => m.AppShell),
    import("./mount"),
    import("./i18n").then(async (m) => {
      await m.loadDictionary(language);
      if (!m.isDictionaryLoaded(language)) throw new Error(`the ${language} dictionary did not load`);
    }),
  ]).then(
    ([component, mount]) => [component, mount],
    (e: unknown) => {
      const pause = RETRY_PAUSES_MS[Math.min(attempt, RETRY_PAUSES_MS.length - 1)];
      console.error(`The page's scripts did not load; trying again in ${pause} ms:`, e);
      return new Promise<void>((resolve) => setTimeout(resolve, pause)).then(() => loadStart(attempt + 1));
    },
  );
}

void (stored ? afterFirstContentfulPaint() : Promise.resolve())
  .then(() => loadStart())
  .then(([component, mount]) => mount.mountPage(root, component));

// The dark page shown until the shell knows which screen comes first. Its one text is left out
// while the interface language is not known yet, so the first words a player sees are in their own
// language. The page's first script paints it without the page library (paintLoadingScreen), and the
// shell renders the same elements until its first screen is decided.
export const LOADING_SCREEN_CLASS = "loading-screen";
export const LOADING_TEXT_CLASS = "ui-meta";

/** Shows the loading screen in `root` before the page library has loaded. */
export function paintLoadingScreen(root: HTMLElement, text: string | null): void {
  const screen = document.createElement("div");
  screen.className = LOADING_SCREEN_CLASS;
  if (text !== null) {
    const line = document.createElement("span");
    line.className = LOADING_TEXT_CLASS;
    line.textContent = text;
    screen.append(line);
  }
  root.replaceChildren(screen);
}

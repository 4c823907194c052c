// The game console against the fake bridge: the Play tab's panel fed by "game-console-line", its
// history across a reload, the detach into a window of its own, and that window's page.
import assert from "node:assert/strict";
import { emit, eventually, invokes, settle, withShell } from "./fake-bridge.mjs";
import { shootAndCheck } from "./layout-check.mjs";

const panel = ".console-panel";
const rows = (page) => page.$$eval(`${panel} .console-line`, (els) => els.map((e) => [e.textContent, e.classList.contains("console-line-err") ? "err" : "out"]));
const WINDOW_TABLE = {
  "plugin:event|emit": { ok: null },
  "plugin:window|get_all_windows": { ok: ["main"] },
  "plugin:webview|create_webview_window": { ok: null },
  "plugin:window|set_title": { ok: null },
  "plugin:window|set_focus": { ok: null },
  "plugin:window|close": { ok: null },
};
// The console may leave the launcher while it is shown on launch (or an install runs).
const SHOWN_ON_LAUNCH = { interface_language: "en", onboarding_completed: true, show_console_on_launch: true };
const DETACHABLE = { get_settings: { ok: SHOWN_ON_LAUNCH }, get_effective_settings: { ok: SHOWN_ON_LAUNCH } };
const syncs = async (page) => (await invokes(page, "plugin:event|emit")).filter((c) => c.args.event === "game-console-sync").map((c) => c.args.payload);

async function showConsole(page) {
  await page.waitForSelector(panel);
  await page.click(`${panel} [data-console-action="toggle"]`);
  await page.locator(`${panel} [data-console-action="toggle"]`, { hasText: "Hide console" }).waitFor();
}

export const tests = {
  async "the Play tab's console: install lines without a profile, the filter, clear, and the history after a reload"() {
    await withShell({ table: DETACHABLE }, async ({ page }) => {
      await showConsole(page);
      await page.locator(panel, { hasText: "Game output will appear here." }).waitFor();
      await emit(page, "game-console-line", { line: "[Vanilla] Скачивание клиента 1.21.4", source: "stdout" });
      await emit(page, "game-console-line", { line: "SLF4J: No providers were found.", source: "stderr" });
      await emit(page, "game-console-line", "[12:00:00] [main/INFO]: nothing to see");
      // A game line with no profile to own it (a version played alone) goes to the console shown.
      await emit(page, "game-console-line", { line: "Exception in thread \"main\"", source: "stderr" });
      await emit(page, "game-console-line", { line: "[Forge] Не удалось скачать библиотеку", source: "stderr" });
      await eventually(async () =>
        assert.deepEqual(await rows(page), [
          ["[Vanilla] Скачивание клиента 1.21.4", "out"],
          ["Exception in thread \"main\"", "err"],
          ["[Forge] Не удалось скачать библиотеку", "err"],
        ]),
      );
      await shootAndCheck(page, "console-play-tab", panel);

      await page.click(`${panel} [data-console-action="clear"]`);
      await page.locator(panel, { hasText: "Game output will appear here." }).waitFor();
      await emit(page, "game-console-line", { line: "[Vanilla] Готово", source: "stdout" });
      await eventually(async () => assert.deepEqual(await rows(page), [["[Vanilla] Готово", "out"]]));
      // Kept 2.5 s after the last change, and there again after a reload.
      await eventually(async () => {
        const saved = JSON.parse(await page.evaluate(() => localStorage.getItem("game_console_persist_v2")) ?? "null");
        assert.deepEqual(saved?.byProfile?.__version_install__?.lines?.map((l) => l.line), ["[Vanilla] Готово"]);
      }, 6000);
      await page.reload();
      await showConsole(page);
      await eventually(async () => assert.deepEqual(await rows(page), [["[Vanilla] Готово", "out"]]));
    });
  },

  async "detach opens one framed window, syncs it, carries out its actions and re-attaches when it is gone"() {
    const table = { ...WINDOW_TABLE, ...DETACHABLE, "plugin:window|get_all_windows": [{ hold: true }, { ok: ["main", "game-console"] }] };
    await withShell({ table }, async ({ page }) => {
      await showConsole(page);
      await emit(page, "game-console-line", { line: "[Vanilla] one", source: "stdout" });
      await eventually(async () => assert.equal((await rows(page)).length, 1));

      // Two quick presses open one window.
      await page.click(`${panel} [data-console-action="detach"]`);
      await page.click(`${panel} [data-console-action="detach"]`);
      await settle(page, "plugin:window|get_all_windows", { ok: ["main"] });
      await page.locator('.console-detached-note [data-console-action="detach"]', { hasText: "Back to the launcher" }).waitFor();
      const created = (await invokes(page, "plugin:webview|create_webview_window")).map((c) => c.args.options);
      assert.equal(created.length, 1);
      const { url, ...rest } = created[0];
      assert.deepEqual(rest, {
        label: "game-console", title: "Console — Game", width: 720, height: 420, minWidth: 420, minHeight: 220,
        resizable: true, decorations: true, center: true, focus: true,
      });
      assert.equal(new URL(url).searchParams.get("view"), "game-console");
      await eventually(async () => assert.deepEqual((await syncs(page)).at(-1)?.lines.map((l) => l.line), ["[Vanilla] one"]));
      assert.deepEqual({ ...(await syncs(page)).at(-1), lines: undefined }, { lines: undefined, isVisible: true, gameStatus: "idle", profileName: null, language: "en" });
      assert.equal(await page.locator(".console-lines").count(), 0, "the embedded console stays on screen while detached");

      // A new line and a request each bring a sync; "clear" empties both windows.
      await emit(page, "game-console-line", { line: "[Vanilla] two", source: "stdout" });
      await eventually(async () => assert.deepEqual((await syncs(page)).at(-1)?.lines.map((l) => l.line), ["[Vanilla] one", "[Vanilla] two"]));
      const before = (await syncs(page)).length;
      await emit(page, "game-console-request-sync", null);
      await eventually(async () => assert.equal((await syncs(page)).length, before + 1));
      await emit(page, "game-console-action", { type: "clear" });
      await eventually(async () => assert.deepEqual((await syncs(page)).at(-1)?.lines, []));
      await emit(page, "game-console-action", { type: "toggle-visible" });
      await eventually(async () => assert.equal((await syncs(page)).at(-1)?.isVisible, false));

      // The player closes the window with its frame: the console is back on the Play tab.
      await emit(page, "window-destroyed", { label: "game-console" });
      await page.locator(`${panel} [data-console-action="detach"]`, { hasText: "Open in a separate window" }).waitFor();
      const count = (await syncs(page)).length;
      await emit(page, "game-console-request-sync", null);
      await new Promise((r) => setTimeout(r, 200));
      assert.equal((await syncs(page)).length, count, "a request after the window went was answered");

      // Detaching again finds the window still listed and focuses it instead of making another.
      await page.click(`${panel} [data-console-action="detach"]`);
      await page.locator(".console-detached-note").waitFor();
      assert.equal((await invokes(page, "plugin:webview|create_webview_window")).length, 1);
      assert.deepEqual((await invokes(page, "plugin:window|set_focus")).map((c) => c.args), [{ label: "game-console" }]);
      // Attach from the main window closes it.
      await page.click('.console-detached-note [data-console-action="detach"]');
      await page.locator(`${panel} [data-console-action="detach"]`).waitFor();
      assert.deepEqual((await invokes(page, "plugin:window|close")).map((c) => c.args), [{ label: "game-console" }]);
    });
  },

  async "without a desktop shell the console stays attached and says nothing"() {
    const refused = { err: "Command plugin:window|get_all_windows not allowed by ACL" };
    await withShell({ table: { ...WINDOW_TABLE, ...DETACHABLE, "plugin:window|get_all_windows": refused } }, async ({ page }) => {
      await showConsole(page);
      await page.click(`${panel} [data-console-action="detach"]`);
      await eventually(async () => assert.equal((await invokes(page, "plugin:window|get_all_windows")).length, 1));
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(await page.locator(".console-detached-note").count(), 0);
      assert.equal(await page.locator(".toast-message").count(), 0);
    });
  },

  async "an install that ends while detached, with the console not shown on launch, closes the window"() {
    const table = {
      ...WINDOW_TABLE,
      "plugin:window|get_all_windows": [{ ok: ["main"] }, { ok: ["main", "game-console"] }],
      fetch_versions_for_loader: { ok: [{ id: "1.21.4", url: "https://meta.example/1.21.4.json", version_type: "release" }] },
      install_version: { hold: true },
    };
    await withShell({ table }, async ({ page }) => {
      // Not shown on launch: the Play tab has a console only while the install runs.
      assert.equal(await page.locator(panel).count(), 0);
      await page.click('[data-testid="main-button"][data-label="app.playAction.install"]');
      // The install shows the console it writes to.
      await page.locator(`${panel} [data-console-action="toggle"]`, { hasText: "Hide console" }).waitFor();
      // The running install lets the console leave.
      await page.click(`${panel} [data-console-action="detach"]`);
      await page.locator(".console-detached-note").waitFor();
      await eventually(async () => assert.equal((await invokes(page, "install_version")).length, 1));
      await settle(page, "install_version", { ok: null });
      // With the install over, the console may no longer be away: its window closes, and the Play tab,
      // which shows no console when it is not shown on launch, has none either.
      await eventually(async () => assert.deepEqual((await invokes(page, "plugin:window|close")).map((c) => c.args), [{ label: "game-console" }]));
      await eventually(async () => assert.equal(await page.locator(panel).count(), 0));
    });
  },

  async "the console window starts in the language this machine keeps, before the main window's sync"() {
    await withShell({ query: "?view=game-console", table: WINDOW_TABLE, storage: { launcher_language: "de" }, viewport: { width: 720, height: 420 } }, async ({ page }) => {
      await page.locator(".game-console-window", { hasText: "Konsole" }).waitFor();
      assert.equal(await page.getAttribute("html", "lang"), "de");
      assert.equal(await page.locator(".game-console-window", { hasText: "Консоль" }).count(), 0);
    });
  },

  async "the console window shows the main window's state and asks it to act"() {
    await withShell({ query: "?view=game-console", table: WINDOW_TABLE, viewport: { width: 720, height: 420 } }, async ({ page }) => {
      // Unanswered, it keeps its start: no lines, idle, Russian.
      await page.locator(".game-console-window", { hasText: "Консоль" }).waitFor();
      assert.equal(await page.getAttribute("html", "lang"), "ru");
      assert.equal(await page.getAttribute(panel, "data-game-status"), "idle");
      const asked = (await invokes(page, "plugin:event|emit")).map((c) => c.args.event);
      assert.deepEqual(asked, ["game-console-request-sync"]);
      assert.equal(await page.locator(".console-hint").count(), 0);

      const lines = Array.from({ length: 40 }, (_, i) => ({ id: i, line: i % 7 ? `[12:00:${String(i).padStart(2, "0")}] line ${i}` : `java.lang.IllegalStateException: ${"x".repeat(150)}`, source: i % 7 ? "stdout" : "stderr" }));
      await emit(page, "game-console-sync", { lines, isVisible: true, gameStatus: "running", profileName: "Pack", language: "en" });
      await page.locator(panel, { hasText: "Console" }).waitFor();
      assert.equal(await page.getAttribute("html", "lang"), "en");
      await eventually(async () => assert.equal((await rows(page)).length, 40));
      assert.equal(await page.getAttribute(`${panel} .console-status-dot`, "data-tone"), "emerald");
      await shootAndCheck(page, "console-window", ".game-console-window");

      await page.click(`${panel} [data-console-action="clear"]`);
      await page.click(`${panel} [data-console-action="toggle"]`);
      await page.click(`${panel} [data-console-action="detach"]`);
      await eventually(async () => assert.equal((await invokes(page, "plugin:window|close")).length, 1));
      const actions = (await invokes(page, "plugin:event|emit")).filter((c) => c.args.event === "game-console-action").map((c) => c.args.payload.type);
      assert.deepEqual(actions, ["clear", "toggle-visible", "attach"]);
      // It closes itself, not the window a label would name.
      assert.deepEqual((await invokes(page, "plugin:window|close")).map((c) => c.args), [{}]);
    });
  },
};

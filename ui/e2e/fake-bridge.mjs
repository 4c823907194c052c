// Page-test harness: serves the built UI on 127.0.0.1, opens it in a fresh context of the run's one
// browser and installs a fake bridge before any page script runs. The fake answers commands from a
// per-test table, records every call and listener, and lets the test emit events and settle held
// answers.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { mkdirSync } from "node:fs";
import { browser, lendPage, shared, withClockPage } from "./support.mjs";

export { eventually } from "./support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const distDir = join(here, "..", "dist");
export const artifactsDir = join(here, "..", "test-results");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".mp3": "audio/mpeg",
  ".json": "application/json",
};

export async function startServer(root = distDir) {
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
      let file = normalize(join(root, path));
      if (!file.startsWith(root + sep) && file !== root) throw new Error("outside");
      if (!(await stat(file).catch(() => null))?.isFile()) file = join(root, "index.html");
      const body = await readFile(file);
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((r) => {
        server.close(r);
        server.closeAllConnections();
      }),
  };
}

// The built UI never changes during a run: one server serves every test.
const pageServer = () => shared("page server", () => startServer(), (s) => s.close());

/** Answers for the start-up commands; a test overrides or adds entries. */
export const DEFAULT_TABLE = {
  list_launcher_accounts: { ok: [] },
  "plugin:app|version": { ok: "3.2.12" },
  "plugin:updater|check": { ok: null },
  get_settings: { ok: { interface_language: "en", onboarding_completed: true } },
  set_settings: { ok: null },
  get_effective_settings: { ok: { interface_language: "en", onboarding_completed: true } },
  update_profile_settings: { ok: null },
  get_system_memory_gb: { ok: 16 },
  get_selected_profile: { ok: null },
  set_selected_profile: { ok: null },
  get_profiles: { ok: [] },
  take_pending_profile_launch: { ok: null },
  is_game_running_now: { ok: false },
  take_pending_mrpack_open: { ok: null },
  discord_presence_update: { ok: null },
  discord_presence_clear: { ok: null },
  get_profile: { ok: { nickname: "Steve" } },
  fetch_versions_for_loader: { ok: [] },
  list_installed_versions: { ok: [] },
  list_installed_fabric_game_versions: { ok: [] },
  list_installed_quilt_game_versions: { ok: [] },
  reset_download_cancel: { ok: null },
  launch_game: { ok: null },
  "plugin:window|start_dragging": { ok: null },
  "plugin:window|minimize": { ok: null },
  "plugin:window|toggle_maximize": { ok: null },
  "plugin:window|close": { ok: null },
  "plugin:window|is_maximized": { ok: false },
};

function installFake(table) {
  const log = [];
  const listeners = new Map();
  const held = new Map();
  const cursor = new Map();
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  const pick = (cmd) => {
    const entry = table[cmd];
    if (!Array.isArray(entry)) return entry;
    const i = cursor.get(cmd) ?? 0;
    cursor.set(cmd, i + 1);
    return entry[Math.min(i, entry.length - 1)];
  };
  window.__fakeBridge = {
    log,
    emit(event, payload) {
      for (const cb of [...(listeners.get(event) ?? [])]) cb(payload, event);
    },
    settle(cmd, outcome) {
      const queue = held.get(cmd) ?? [];
      const next = queue.shift();
      if (!next) return false;
      if ("err" in outcome) next.reject(outcome.err);
      else next.resolve(outcome.ok);
      return true;
    },
    listenerCount: (event) => (listeners.get(event) ?? []).length,
    /** Replaces the answer of `cmd` from now on (the files on disk changed, say). */
    answer(cmd, entry) {
      table[cmd] = entry;
      cursor.delete(cmd);
    },
  };
  window.__TARNWICK_FAKE_BRIDGE__ = {
    invoke(cmd, args) {
      log.push({ type: "invoke", cmd, args: clone(args) });
      const entry = pick(cmd);
      if (entry === undefined) return Promise.reject(`fake bridge: no answer for ${cmd}`);
      if (entry.hold) {
        return new Promise((resolve, reject) => {
          const queue = held.get(cmd) ?? [];
          queue.push({ resolve, reject });
          held.set(cmd, queue);
        });
      }
      if ("err" in entry) return Promise.reject(entry.err);
      return Promise.resolve(clone(entry.ok));
    },
    listen(event, cb) {
      log.push({ type: "listen", event });
      const list = listeners.get(event) ?? [];
      list.push(cb);
      listeners.set(event, list);
      return Promise.resolve(() => {
        const l = listeners.get(event) ?? [];
        const i = l.indexOf(cb);
        if (i >= 0) l.splice(i, 1);
      });
    },
  };
}

function seedStorage(entries) {
  for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
}

/**
 * Opens the shell with a fake bridge in a new context of `browser`. Options: `table` (merged over
 * the defaults), `storage` (local-storage entries set before the page runs), `initScripts` (pairs
 * of a function and its argument, run before the page's scripts), `viewport`, `locale`, `clock`
 * (install the fake clock at this time), `query` (page address query), `routes` (address prefix ->
 * body text, or {status, contentType, body}: answers for outside addresses, which otherwise fail).
 * The test's own loopback servers are reached as they are.
 */
export async function openShell(browser, server, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 720 },
    locale: options.locale ?? "en-US",
  });
  try {
    const page = await context.newPage();
    return { page, context, consoleLines: await loadShell(page, server, options) };
  } catch (e) {
    await context.close();
    throw e;
  }
}

/** Sets up `page` as `openShell` describes and loads the shell in it; resolves with its console lines. */
async function loadShell(page, server, options) {
  const consoleLines = [];
  page.on("console", (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => consoleLines.push(`pageerror: ${e.message}`));
  // Outside addresses fail (the browser's dead proxy, support.mjs) unless the test answers them;
  // only a test with answers has its requests intercepted.
  const routes = Object.entries(options.routes ?? {});
  if (routes.length) {
    await page.route(
      (url) => routes.some(([prefix]) => url.href.startsWith(prefix)),
      (route) => {
        const href = route.request().url();
        const [, body] = routes.find(([prefix]) => href.startsWith(prefix));
        // A text is JSON; {status, contentType, body} answers anything else (a picture, a failure).
        if (typeof body === "string") return route.fulfill({ status: 200, contentType: "application/json", body });
        return route.fulfill({ status: 200, contentType: "application/octet-stream", ...body });
      },
    );
  }
  await page.addInitScript(installFake, { ...DEFAULT_TABLE, ...(options.table ?? {}) });
  if (options.storage) await page.addInitScript(seedStorage, options.storage);
  for (const [script, arg] of options.initScripts ?? []) await page.addInitScript(script, arg);
  if (options.clock !== undefined) {
    // The page's time stands still and moves only when the test runs it forward.
    // Installed a little earlier than the pause: on a busy machine more than a moment may pass
    // between the two calls, and a pause in the clock's past is refused.
    await page.clock.install({ time: options.clock - 5000 });
    await page.clock.pauseAt(options.clock);
  }
  await page.goto(server.url + (options.query ?? ""));
  return consoleLines;
}

export const calls = (page) => page.evaluate(() => window.__fakeBridge.log);
export const invokes = async (page, cmd) =>
  (await calls(page)).filter((c) => c.type === "invoke" && (cmd === undefined || c.cmd === cmd));
export const emit = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__fakeBridge.emit(e, p), [event, payload]);
export const answerWith = (page, cmd, entry) => page.evaluate(([c, e]) => window.__fakeBridge.answer(c, e), [cmd, entry]);
export const settle = (page, cmd, outcome) =>
  page.evaluate(([c, o]) => window.__fakeBridge.settle(c, o), [cmd, outcome]);

export function artifactPath(name) {
  mkdirSync(artifactsDir, { recursive: true });
  return join(artifactsDir, name);
}

/**
 * Runs one page test. A test with a fake clock gets the page of the browser's reset context
 * (support.mjs's `withClockPage`); any other gets a lent page (support.mjs's `lendPage`) and its own
 * page server, whose origin that page has not loaded before, so the test starts with empty storage
 * either way.
 */
export async function withShell(options, body) {
  const b = await browser();
  if (options.clock !== undefined) {
    await withClockPage(b, { viewport: options.viewport, locale: options.locale }, async (page, context) => {
      const consoleLines = await loadShell(page, await pageServer(), options);
      await runShellTest({ page, context, consoleLines }, body);
    });
    return;
  }
  const lent = await lendPage(b, { viewport: options.viewport, locale: options.locale });
  let server = null;
  let passed = false;
  try {
    server = await serverAtNewOrigin(lent);
    const consoleLines = await loadShell(lent.page, server, options);
    await runShellTest({ page: lent.page, consoleLines, get context() { return lent.context; } }, body);
    passed = true;
  } finally {
    await lent.giveBack(passed);
    await server?.close();
  }
}

async function runShellTest(shell, body) {
  try {
    await body(shell);
  } catch (e) {
    if (shell.consoleLines.length) e.message += `\npage console:\n  ${shell.consoleLines.join("\n  ")}`;
    throw e;
  }
}

/** A page server of its own at an origin the lent page has not loaded before. */
async function serverAtNewOrigin(lent) {
  const refused = [];
  try {
    for (;;) {
      const server = await startServer();
      if (lent.claimOrigin(server.url)) return server;
      refused.push(server);
    }
  } finally {
    await Promise.all(refused.map((s) => s.close()));
  }
}

/**
 * Waits for a selector on a page whose clock is paused, moving the clock on in small steps: a
 * lazily loaded tab is revealed by a timer of its own.
 */
export async function waitRunning(page, selector, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  while ((await page.locator(selector).count()) === 0) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${selector}`);
    await page.clock.runFor(50);
    await new Promise((r) => setTimeout(r, 20));
  }
}

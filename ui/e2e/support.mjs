// Shared helpers of the page tests: the headless launcher and Debian's headless chromium, one
// browser for the whole run.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "..", "..");
/**
 * The text of a real answer kept under shared/corpora (each folder with its SOURCES.md): the first
 * "shared/corpora" beside the source tree or one of its parents, or TARNWICK_CORPORA_DIR.
 */
export function corpusText(...parts) {
  let dir = process.env.TARNWICK_CORPORA_DIR || null;
  for (let at = repoRoot; !dir; ) {
    const up = dirname(at);
    if (existsSync(join(up, "shared", "corpora"))) dir = join(up, "shared", "corpora");
    else if (up === at) throw new Error("no shared/corpora beside the source tree");
    at = up;
  }
  return readFileSync(join(dir, ...parts), "utf8");
}

export const binary =
  process.env.TARNWICK_BINARY ?? join(process.env.TARNWICK_BUILD_DIR ?? join(repoRoot, "build"), "src", "tarnwick");

// Launchers still running when the test process ends (a failed test's, or one a signal cut short)
// end with it.
const runningLaunchers = new Set();
process.on("exit", () => {
  for (const child of runningLaunchers) if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
});

// Starts `tarnwick --headless ...args` with its own data folder and resolves with the page address.
// `env` adds or overrides variables: an object (the addresses of loopback fakes) or a function of
// the data folder (a scripted tool on PATH, say); `prepare(dataHome)` seeds files first; `program`
// runs another copy of the launcher; `home` is the data folder of a launcher started again, which
// its stop leaves in place.
export async function startHeadless(args = [], { env, prepare, program = binary, home } = {}) {
  const dataHome = home ?? mkdtempSync(join(tmpdir(), "tarnwick-e2e-"));
  prepare?.(dataHome);
  const child = spawn(program, ["--headless", ...args], {
    env: {
      ...process.env,
      XDG_DATA_HOME: dataHome,
      XDG_RUNTIME_DIR: dataHome,
      XDG_CONFIG_HOME: dataHome,
      DISPLAY: "",
      WAYLAND_DISPLAY: "",
      ...((typeof env === "function" ? env(dataHome) : env) ?? {}),
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  runningLaunchers.add(child);
  child.on("exit", () => runningLaunchers.delete(child));
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const address = new Promise((resolveUrl, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`no page address within 15 s; stderr:\n${stderr}`)), 15000);
    child.stdout.on("data", (d) => {
      out += d;
      const nl = out.indexOf("\n");
      if (nl >= 0) {
        clearTimeout(timer);
        resolveUrl(out.slice(0, nl).trim());
      }
    });
    child.on("exit", (code) => reject(new Error(`tarnwick exited with ${code}; stderr:\n${stderr}`)));
    child.on("error", (e) => {
      clearTimeout(timer);
      reject(new Error(`tarnwick did not start: ${e.message}`));
    });
  });
  let url;
  try {
    url = await address;
  } catch (e) {
    // A launcher that never gave its address is not left running.
    if (child.exitCode === null && child.pid !== undefined) child.kill("SIGKILL");
    if (!home) rmSync(dataHome, { recursive: true, force: true });
    throw e;
  }
  const stop = async () => {
    // A launcher a signal ended has no exit code but its signal: it has exited all the same.
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    }
    if (!home) rmSync(dataHome, { recursive: true, force: true });
  };
  return { url, child, stop, stderr: () => stderr, dataHome };
}

// Resources the whole run shares (the browser, the page server), started on first use and stopped
// by closeShared at the end of the run.
const sharedResources = new Map();
export function shared(name, start, stop) {
  if (!sharedResources.has(name)) {
    const made = start();
    sharedResources.set(name, { made, stop });
    // A failed start is not kept: the next test tries again.
    made.catch(() => sharedResources.delete(name));
  }
  return sharedResources.get(name).made;
}
export async function closeShared({ keepBrowser = false } = {}) {
  if (!keepBrowser) for (const { context } of idlePages.splice(0)) await context.close().catch(() => {});
  const all = [...sharedResources].filter(([name]) => !(keepBrowser && Object.hasOwn(BROWSERS, name)));
  for (const [name] of all) sharedResources.delete(name);
  for (const [, { made, stop }] of all) {
    try {
      await stop(await made);
    } catch {
      /* a resource that failed to start, or to stop, holds nothing more to close */
    }
  }
}

// Debian's headless shell: the same engine as its chromium without the desktop browser around it,
// about a fifth less processor time over the page tests.
const headlessChromium = "/usr/bin/chromium-headless-shell";

// One browser for the whole run; every test gets a context of its own, with its own storage. A
// browser that went away is started anew by the next test.
//
// The skins panel's 3-D preview draws with WebGL, which here is software (SwiftShader in the GPU
// process): while the panel shows, its frames were about two fifths of the page tests' processor
// time in the files that open it, where nothing looks at the model. So the run's browser has no
// WebGL, and the panel shows its fallback without the viewer; a file that checks the preview or
// shows it in its screenshots says so with `export const webgl = true` and gets a browser with it.
let webglWanted = false;
/** Whether the current file's tests get the browser with WebGL (the runner sets it per file). */
export function useWebGL(on) {
  webglWanted = on;
}
const browserArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  // Nothing leaves the machine: every address but the loopback goes to a proxy that is not
  // there, so it fails at once. Answers a test gives for outside addresses are served by
  // its own routes, which come first; no other request is intercepted (an intercepted
  // request costs the browser and this process a round trip each).
  "--proxy-server=http://127.0.0.1:9",
];
const launchShared = (name, args) =>
  shared(
    name,
    async () => {
      const b = await chromium.launch({ executablePath: headlessChromium, headless: true, args: [...browserArgs, ...args] });
      b.once("disconnected", () => sharedResources.delete(name));
      return b;
    },
    (b) => b.close(),
  );
// The two browsers a lane keeps from one file to the next, by their shared names.
const BROWSERS = {
  browser: ["--disable-webgl"],
  // WebGL (the skins panel's 3-D preview) in software, with no GPU of the machine's.
  "webgl browser": ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
};
export const browser = () => {
  const name = webglWanted ? "webgl browser" : "browser";
  return launchShared(name, BROWSERS[name]);
};

// A browser whose pages' peer connections offer 127.0.0.1 host candidates (with the camera and
// microphone granted to the context, as addresses instead of mDNS names): the rooms' links open
// between two pages of it on this machine.
export const rtcBrowser = () =>
  shared(
    "rtc browser",
    () =>
      chromium.launch({
        executablePath: headlessChromium,
        headless: true,
        args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--allow-loopback-in-peer-connection", "--use-fake-ui-for-media-stream"],
      }),
    (b) => b.close(),
  );

// Pages lent to one test after another. A new browser context starts new renderer processes (about
// two CPU-seconds here, most of a short page test's cost), while a page navigated from one origin to
// another of the same loopback host keeps its process. A lent page comes back only when its test
// passed and changed nothing that outlives a navigation: its routes, init scripts and listeners are
// removed on return, and a test that reached for the context, the clock, media emulation or exposed
// functions (which would stay with the context) has its context closed instead. Each test must load
// its page from an origin the page never had (`claimOrigin`), so its storage starts empty.
const idlePages = [];
// What a test may reach through the page that belongs to its context (and so would outlive it).
const contextBound = ["clock", "emulateMedia", "exposeFunction", "exposeBinding", "routeWebSocket", "setExtraHTTPHeaders"];

function guardLentPage(entry) {
  const { page } = entry;
  entry.routeWebSocket = page.routeWebSocket.bind(page);
  const addInitScript = page.addInitScript.bind(page);
  page.addInitScript = async (...args) => {
    const script = await addInitScript(...args);
    entry.scripts.push(script);
    return script;
  };
  for (const name of contextBound) {
    const real = typeof page[name] === "function" ? page[name].bind(page) : page[name];
    Object.defineProperty(page, name, {
      get() {
        entry.tainted = true;
        return real;
      },
    });
  }
}

/**
 * Lends a page of `b` with this viewport and locale: `{ page, context, routeWebSocket(pattern, handler),
 * claimOrigin(url), giveBack(passed) }`. Reading `context` marks the page as not to be lent again.
 */
export async function lendPage(b, { viewport = { width: 1280, height: 720 }, locale = "en-US" } = {}) {
  let entry = null;
  for (;;) {
    const i = idlePages.findIndex((e) => e.browser === b && e.locale === locale);
    if (i < 0) break;
    [entry] = idlePages.splice(i, 1);
    if (b.isConnected() && !entry.page.isClosed()) break;
    entry = null;
  }
  if (!entry) {
    const context = await b.newContext({ viewport, locale });
    const page = await context.newPage();
    entry = { browser: b, locale, context, page, scripts: [], socketRoutes: new Map(), origins: new Set(), tainted: false };
    guardLentPage(entry);
  } else {
    const size = entry.page.viewportSize();
    if (size?.width !== viewport.width || size?.height !== viewport.height) await entry.page.setViewportSize(viewport);
  }
  const listening = new Map(entry.page.eventNames().map((name) => [name, new Set(entry.page.listeners(name))]));
  return {
    page: entry.page,
    get context() {
      entry.tainted = true;
      return entry.context;
    },
    // A page keeps its socket routes for good, so one is installed once per page: it hands each
    // socket to the current test's handler, or lets it through untouched between tests.
    async routeWebSocket(pattern, handler) {
      const key = String(pattern);
      let route = entry.socketRoutes.get(key);
      if (!route) {
        route = { handler: null };
        entry.socketRoutes.set(key, route);
        await entry.routeWebSocket(pattern, (ws) => (route.handler ? route.handler(ws) : ws.connectToServer()));
      }
      route.handler = handler;
    },
    claimOrigin(url) {
      const origin = new URL(url).origin;
      if (entry.origins.has(origin)) return false;
      entry.origins.add(origin);
      return true;
    },
    async giveBack(passed) {
      const { page, context } = entry;
      if (passed && !entry.tainted && !page.isClosed()) {
        try {
          for (const name of page.eventNames()) {
            const kept = listening.get(name) ?? new Set();
            for (const listener of page.listeners(name)) if (!kept.has(listener)) page.off(name, listener);
          }
          await page.unrouteAll({ behavior: "ignoreErrors" });
          for (const route of entry.socketRoutes.values()) route.handler = null;
          for (const script of entry.scripts.splice(0)) await script.dispose();
          await page.goto("about:blank");
          await context.clearCookies();
          idlePages.push(entry);
          return;
        } catch {
          /* a page that cannot be cleaned is not lent again */
        }
      }
      await context.close().catch(() => {});
    },
  };
}

/**
 * Runs `fn(page, context)` on the one page of the browser's context for reuse, for a test with a
 * fake clock: the clock stays with its context, so such a test cannot take a lent page, and a new
 * context would start new renderer processes (about two CPU-seconds). Between two such tests the
 * context is reset the way Playwright's own test runner resets it: the clock removed, the routes,
 * init scripts and listeners of the last test dropped, its cookies, storage and cache cleared, the
 * page back at about:blank. A test that failed has the context closed instead.
 */
export async function withClockPage(b, { viewport = { width: 1280, height: 720 }, locale = "en-US" } = {}, fn) {
  const context = await b._newContextForReuse({ viewport, locale });
  const page = context.pages()[0] ?? (await context.newPage());
  let passed = false;
  try {
    const r = await fn(page, context);
    passed = true;
    return r;
  } finally {
    if (passed) await b._disconnectFromReusedContext("the test ended");
    else await context.close().catch(() => {});
  }
}

// Runs `fn(context)` in a fresh browser context, closed afterwards.
export async function withContext(options, fn) {
  const context = await (await browser()).newContext(options);
  try {
    return await fn(context);
  } finally {
    await context.close();
  }
}

/**
 * Polls until `check` stops throwing or the time is up (real time, not the page's clock). The
 * default bound is generous, as a locator's own wait is (30 s): a state reached through the real
 * back end and a render takes many times longer on a busy two-core machine than alone (3 s was too
 * short there for a list reloaded after a view change), and a check that holds returns at once.
 */
export async function eventually(check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, 25));
    }
  }
}

/**
 * Waits until the Play tab's picker shows `version`. Until the version list has come the main
 * button already reads "Install" but does nothing, so a test clicks it only after this.
 */
export async function playVersionShown(page, version, timeoutMs) {
  await eventually(async () => assertEqual(await page.locator('[data-testid="version-button"]').innerText(), `${version}\n▾`, "the Play tab's version"), timeoutMs);
}

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

/**
 * Runs `fn(page, handle)` on a page that is to load `url`: a lent page (`lendPage`) when it never
 * had that origin, else a page in a fresh context closed afterwards. `handle` is `{ page, context,
 * routeWebSocket(pattern, handler) }`; reading its `context` keeps a lent page from being lent again.
 */
export async function withLentPage(url, { viewport } = {}, fn) {
  const lent = await lendPage(await browser(), { viewport });
  if (lent.claimOrigin(url)) {
    let passed = false;
    try {
      const result = await fn(lent.page, lent);
      passed = true;
      return result;
    } finally {
      await lent.giveBack(passed);
    }
  }
  await lent.giveBack(true);
  return withContext(viewport ? { viewport } : {}, async (context) => {
    const page = await context.newPage();
    return fn(page, { page, context, routeWebSocket: (pattern, handler) => page.routeWebSocket(pattern, handler) });
  });
}

// Runs `fn(page, server)` against a fresh headless launcher, cleaning up afterwards.
export async function withPage(args, fn, { initScript } = {}) {
  const server = await startHeadless(args);
  try {
    const url = server.url.replace("/#", "/?view=bridge-check#");
    await withLentPage(url, {}, async (page) => {
      if (initScript) await page.addInitScript(initScript);
      await page.goto(url);
      await fn(page, server);
    });
  } finally {
    await server.stop();
  }
}

// Calls a command through the page's own bridge; resolves with {ok} or {err}.
export function call(page, cmd, args = {}) {
  return page.evaluate(
    async ([c, a]) => {
      try {
        return { ok: await window.__tarnwick.invoke(c, a) };
      } catch (e) {
        return { err: e };
      }
    },
    [cmd, args],
  );
}

// Starts the launcher a second time beside `server` (same user folders) and resolves with its exit status.
export function runSecondStart(server, args) {
  return new Promise((resolveCode, reject) => {
    const child = spawn(binary, ["--headless", ...args], {
      env: { ...process.env, XDG_DATA_HOME: server.dataHome, XDG_RUNTIME_DIR: server.dataHome, XDG_CONFIG_HOME: server.dataHome, DISPLAY: "", WAYLAND_DISPLAY: "" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let stdout = "";
    child.stdout.on("data", (d) => (stdout += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the second start did not end within 10 s; stdout: ${stdout}`));
    }, 10000);
    child.on("error", (e) => {
      clearTimeout(timer);
      reject(new Error(`the second start did not start: ${e.message}`));
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      if (stdout) reject(new Error(`the second start served a page itself: ${stdout}`));
      else resolveCode(code);
    });
  });
}

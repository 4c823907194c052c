// Shared helpers of the page tests: the headless launcher and Debian's chromium, one browser for the
// whole run.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "..", "..");
export const binary =
  process.env.TARNWICK_BINARY ?? join(process.env.TARNWICK_BUILD_DIR ?? join(repoRoot, "build"), "src", "tarnwick");

// Starts `tarnwick --headless ...args` with its own data folder and resolves with the page address.
// `env` adds or overrides variables: an object (the addresses of loopback fakes) or a function of
// the data folder (a scripted tool on PATH, say); `prepare(dataHome)` seeds files first; `program`
// runs another copy of the launcher.
export async function startHeadless(args = [], { env, prepare, program = binary } = {}) {
  const dataHome = mkdtempSync(join(tmpdir(), "tarnwick-e2e-"));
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
    rmSync(dataHome, { recursive: true, force: true });
    throw e;
  }
  const stop = async () => {
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    }
    rmSync(dataHome, { recursive: true, force: true });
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
export async function closeShared() {
  const all = [...sharedResources.values()];
  sharedResources.clear();
  for (const { made, stop } of all) {
    try {
      await stop(await made);
    } catch {
      /* a resource that failed to start, or to stop, holds nothing more to close */
    }
  }
}

// One browser for the whole run; every test gets a context of its own, with its own storage. A
// browser that went away is started anew by the next test.
export const browser = () =>
  shared(
    "browser",
    async () => {
      const b = await chromium.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: [
          "--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--no-first-run",
          // WebGL (the skins panel's 3-D preview) in software, with no GPU process.
          "--use-angle=swiftshader",
          "--enable-unsafe-swiftshader",
        ],
      });
      b.once("disconnected", () => sharedResources.delete("browser"));
      return b;
    },
    (b) => b.close(),
  );

// A browser whose pages' peer connections offer 127.0.0.1 host candidates (with the camera and
// microphone granted to the context, as addresses instead of mDNS names): the rooms' links open
// between two pages of it on this machine.
export const rtcBrowser = () =>
  shared(
    "rtc browser",
    () =>
      chromium.launch({
        executablePath: "/usr/bin/chromium",
        headless: true,
        args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--allow-loopback-in-peer-connection", "--use-fake-ui-for-media-stream"],
      }),
    (b) => b.close(),
  );

// Runs `fn(context)` in a fresh browser context, closed afterwards.
export async function withContext(options, fn) {
  const context = await (await browser()).newContext(options);
  try {
    return await fn(context);
  } finally {
    await context.close();
  }
}

/** Polls until `check` stops throwing or the time is up (real time, not the page's clock). */
export async function eventually(check, timeoutMs = 3000) {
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

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// Runs `fn(page, server)` against a fresh headless launcher in a fresh browser context, cleaning up
// afterwards.
export async function withPage(args, fn, { initScript } = {}) {
  const server = await startHeadless(args);
  try {
    await withContext({}, async (context) => {
      const page = await context.newPage();
      if (initScript) await page.addInitScript(initScript);
      await page.goto(server.url.replace("/#", "/?view=bridge-check#"));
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

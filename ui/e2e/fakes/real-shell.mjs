// Opens the shell against the real headless back end. The desktop shell's own plug-ins that the
// headless back end lacks (the opener, the file dialog) are answered by the test: the page's
// socket is routed through the test, which answers those commands and passes everything else on.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startHeadless, withContext, withLentPage } from "../support.mjs";

/**
 * Runs `body({ page, server, opened, sent, context })`; `sent` logs every command the page sent. `answers` maps a command name to a function of its
 * arguments giving the answer (or throwing a text as its error); `opened` collects the addresses the
 * page asked the opener for. `settings` is written as the stored settings before the start, and
 * `seed(dataHome)` may write more files (a signed-in profile, say); the page reaches the test's
 * loopback fakes as they are, and nothing outside (the browser's dead proxy, support.mjs).
 * `storage` holds local-storage entries set before the page first runs (a reload keeps what the
 * page stored since). `body` also gets `consoleLines`, the page's console so far, and `events`,
 * every event frame the back end sent the page ({ event, payload }). `ready` is the element the
 * start waits for (the main screen; the first-start wizard when the settings ask for it). `home`
 * starts the back end on a data folder a run before it left (support.mjs's `startHeadless`).
 * `answered` names, in order, each command of the page whose answer the back end sent.
 */
export async function withRealShell({ env = {}, settings = {}, viewport = { width: 1280, height: 720 }, clock, answers = {}, seed, storage, ready = ".main-screen", home }, body) {
  const server = await startHeadless([], {
    env,
    home,
    prepare(dataHome) {
      mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
      writeFileSync(
        join(dataHome, "Tarnwick", "settings.json"),
        JSON.stringify({ onboarding_completed: true, interface_language: "en", ...settings }),
      );
      seed?.(dataHome);
    },
  });
  const opened = [];
  const sent = [];
  const table = {
    "plugin:opener|open_url": ({ url }) => {
      opened.push(url);
      return null;
    },
    ...answers,
  };
  const consoleLines = [];
  const events = [];
  const answered = [];
  try {
    await withLauncherPage({ viewport, clock, url: server.url }, async (shellPage) => {
      const { page } = shellPage;
      page.on("console", (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
      page.on("pageerror", (e) => consoleLines.push(`pageerror: ${e.message}`));
      await routeCommands(page, table, sent, shellPage.routeWebSocket, events, answered);
      if (storage) {
        await page.addInitScript((entries) => {
          if (sessionStorage.getItem("__seeded")) return;
          sessionStorage.setItem("__seeded", "1");
          for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
        }, storage);
      }
      if (clock !== undefined) {
        await page.clock.install({ time: clock });
      }
      await page.goto(server.url);
      await page.waitForSelector(ready, { timeout: 15000 });
      await body({ page, server, opened, sent, get context() { return shellPage.context; }, consoleLines, events, answered });
    });
  } catch (e) {
    e.message += `\nlauncher stderr:\n${server.stderr().slice(-3000)}\npage console:\n  ${consoleLines.slice(-40).join("\n  ")}`;
    throw e;
  } finally {
    await server.stop();
  }
}

/**
 * Runs `fn({ page, context, routeWebSocket })` on a page for the launcher at `url`: a lent page
 * (support.mjs's `withLentPage`) unless the test needs a fake clock, which stays with its context:
 * then a page in a fresh context closed afterwards.
 */
async function withLauncherPage({ viewport, clock, url }, fn) {
  if (clock === undefined) return withLentPage(url, { viewport }, (_page, handle) => fn(handle));
  await withContext({ viewport }, async (context) => {
    const page = await context.newPage();
    await fn({ page, context, routeWebSocket: (pattern, handler) => page.routeWebSocket(pattern, handler) });
  });
}

/**
 * Routes the page's bridge socket through the test: a command named in `table` is answered by its
 * function (a thrown text is its error), every other frame passes on to the back end; `sent` (when
 * given) logs every command, `events` (when given) every event frame of the back end, `answered`
 * (when given) the name of each command the back end answered.
 */
export function routeCommands(page, table, sent = null, routeWebSocket = (pattern, handler) => page.routeWebSocket(pattern, handler), events = null, answered = null) {
  return routeWebSocket(/\/ipc/, (ws) => {
    const backEnd = ws.connectToServer();
    const names = new Map();
    ws.onMessage((message) => {
      let frame = null;
      try {
        frame = JSON.parse(String(message));
      } catch {
        /* not a command frame */
      }
      if (frame?.cmd) sent?.push({ cmd: frame.cmd, args: frame.args ?? {} });
      if (frame?.cmd) names.set(frame.id, frame.cmd);
      const answer = frame && Object.hasOwn(table, frame.cmd) ? table[frame.cmd] : null;
      if (!answer) return backEnd.send(message);
      Promise.resolve()
        .then(() => answer(frame.args ?? {}))
        .then(
          (ok) => ws.send(JSON.stringify({ id: frame.id, ok: ok ?? null })),
          (err) => ws.send(JSON.stringify({ id: frame.id, err: String(err) })),
        );
    });
    backEnd.onMessage((message) => {
      if (events || answered) {
        try {
          const frame = JSON.parse(String(message));
          if (frame && typeof frame.event === "string") events?.push({ event: frame.event, payload: frame.payload });
          else if (frame && names.has(frame.id)) answered?.push(names.get(frame.id));
        } catch {
          /* not a JSON frame */
        }
      }
      ws.send(message);
    });
  });
}

/** Calls a command through the page's own bridge; resolves with its answer or rejects with its error. */
export async function backEnd(page, cmd, args = {}) {
  const r = await page.evaluate(
    async ([c, a]) => {
      try {
        return { ok: await window.__tarnwick.invoke(c, a) };
      } catch (e) {
        return { err: String(e) };
      }
    },
    [cmd, args],
  );
  if ("err" in r) throw new Error(`${cmd}: ${r.err}`);
  return r.ok;
}

/** Makes a Fabric 1.20.1 profile through the back end, selects it and reloads the page to show it. */
export async function selectedFabricProfile(page, name = "Fab") {
  const made = await backEnd(page, "create_profile", { name, gameVersion: "1.20.1", loader: "fabric", loaderVersion: "0.16.5" });
  await backEnd(page, "set_selected_profile", { id: made.id });
  await page.reload();
  await page.waitForSelector(".main-screen", { timeout: 15000 });
  return made;
}

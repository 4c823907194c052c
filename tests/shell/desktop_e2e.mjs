// The real Qt window on a desktop of its own: Xvfb with openbox as the window manager and trayer as
// the tray host, the pointer and keys driven by xdotool. What the shell does is read from its own
// state report (TARNWICK_SHELL_STATE_FILE, with the page elements named in
// TARNWICK_SHELL_STATE_ELEMENTS), the files it writes and its exit status. Every step waits for the
// state it leads to, never for a fixed time.
//   node desktop_e2e.mjs TARNWICK GRAB_SCREEN ARTIFACT_DIR
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { startMsServices } from "../../ui/e2e/fakes/ms-services.mjs";
import { startFakePlatform } from "../../ui/e2e/fakes/platform.mjs";
import { realVersionList } from "../../ui/e2e/fakes/game-meta.mjs";
import {
  desktopEnv,
  endChildrenOnExit,
  sleep,
  startDisplay as startDisplayFor,
  startTrayHost,
  startWindowManager,
  waitFor,
  windowDriver as driverFor,
  x,
} from "./window_harness.mjs";

const [bin, grab, artifacts] = process.argv.slice(2);
mkdirSync(artifacts, { recursive: true });

// Named page elements the state report measures: their place on screen and their text.
const ELEMENTS = {
  titlebar: ".titlebar",
  minimize: '.titlebar [data-window-button="minimize"]',
  maximize: '.titlebar [data-window-button="maximize"]',
  restore: '.titlebar [data-window-button="restore"]',
  close: '.titlebar [data-window-button="close"]',
  done: '[data-testid="done"]',
  wizard: '[data-testid="onboarding"]',
  install: '[data-testid="main-button"][data-label="app.playAction.install"]',
  play: '[data-testid="main-button"][data-label="app.playAction.play"]',
  stop: '[data-testid="main-button"][data-label="app.playAction.stop"]',
  errorToast: '.toast[data-kind="error"]',
  version: '[data-testid="version-button"]',
  consoleToggle: '.console-panel [data-console-action="toggle"]',
  detach: '[data-console-action="detach"]',
  consoleLines: ".console-lines",
  detachedNote: ".console-detached-note",
  // The news strip once its fetch has ended: a failed one is a short notice, so the tab's layout moves then.
  bannerSettled: '[data-testid="play-banner"]:not([data-state="loading"])',
  modpacksTab: '.sidebar [data-tab="modpacks"]',
  modsTab: '.sidebar [data-tab="mods"]',
  catalogOnCurseforge: '.mods-switch [data-provider="curseforge"][aria-pressed="true"]',
  profileCard: '[data-profile-id="p1"] .mp-card-body',
  addMenu: '.mp-main-toolbar .mp-dropdown-wrap > button',
  addFromPc: '.mp-dropdown-wrap [role="menuitem"]:last-child',
  addedJar: '[data-item="picked.jar"]',
  settingsTab: '.sidebar [data-tab="settings"]',
  launcherSubtab: '[data-subtab="launcher"]',
  exportSettings: '[data-block="backup"] .settings-field-row button:first-child',
  settingsSearch: '.settings-search input',
  switcher: '[data-testid="account-switcher"]',
  switcherManage: '[data-testid="switcher-manage"]',
  msButton: '[data-testid="ms-button"]',
  switcherLabel: '[data-testid="account-switcher-label"]',
  accountsTab: '.sidebar [data-tab="accounts"]',
  accountSettings: '[data-testid="account-settings"]',
  platformSection: '[data-testid="accounts-section-platform"]',
  platformLogin: '[data-testid="platform-login"]',
  platformPassword: '[data-testid="platform-password"]',
  platformSubmit: '[data-testid="platform-submit"]',
  accountsDialog: ".accounts-settings-dialog",
  roomsTab: '.sidebar [data-tab="rooms"]',
  ownRoom: '[data-testid="own-room"]',
  roomView: '[data-testid="room-view"]',
  ...Object.fromEntries(["tray-on-de", "tray-off-en", "tray-on-es", "autostart-on", "autostart-off"].map((id) => [id, `[data-testid="${id}"]`])),
};
const children = [];
const cleanup = endChildrenOnExit(children);
let failures = 0;

const startDisplay = () => startDisplayFor(children);
const windowDriver = (l, askFile) => driverFor(l, askFile, display, artifacts);

// A stand-in for the Discord client on its local socket: answers the handshake with READY and every
// command with an empty reply, and keeps the frames it got.
function fakeDiscord(socketPath) {
  rmSync(socketPath, { force: true });
  const frames = [];
  const server = net.createServer((sock) => {
    let buf = Buffer.alloc(0);
    sock.on("error", () => {});
    sock.on("data", (d) => {
      buf = Buffer.concat([buf, d]);
      while (buf.length >= 8 && buf.length >= 8 + buf.readUInt32LE(4)) {
        const op = buf.readUInt32LE(0);
        const len = buf.readUInt32LE(4);
        const body = JSON.parse(buf.subarray(8, 8 + len).toString("utf8"));
        buf = buf.subarray(8 + len);
        frames.push({ op, body });
        if (op !== 0 && op !== 1) continue;
        const reply = Buffer.from(JSON.stringify(op === 0 ? { cmd: "DISPATCH", evt: "READY", data: {} } : { cmd: body.cmd, nonce: body.nonce, evt: null, data: {} }));
        const head = Buffer.alloc(8);
        head.writeUInt32LE(1, 0);
        head.writeUInt32LE(reply.length, 4);
        sock.write(Buffer.concat([head, reply]));
      }
    });
  });
  server.listen(socketPath);
  const activities = () => frames.filter((f) => f.op === 1 && f.body.cmd === "SET_ACTIVITY").map((f) => f.body.args?.activity ?? null);
  return { frames, activities, close: () => server.close() };
}

class Launcher {
  constructor(display, home, view, extraEnv = {}) {
    this.stateFile = path.join(home, "shell-state.json");
    rmSync(this.stateFile, { force: true });
    const env = {
      ...process.env,
      DISPLAY: display,
      XDG_DATA_HOME: path.join(home, "data"),
      XDG_CONFIG_HOME: path.join(home, "config"),
      XDG_RUNTIME_DIR: path.join(home, "runtime"),
      QTWEBENGINE_DISABLE_SANDBOX: "1",
      TARNWICK_GAME_META_URL: gameMetaUrl,
      TARNWICK_SHELL_STATE_FILE: this.stateFile,
      TARNWICK_SHELL_STATE_ELEMENTS: JSON.stringify(ELEMENTS),
      ...extraEnv,
    };
    delete env.WAYLAND_DISPLAY;
    if (view) env.TARNWICK_START_VIEW = view;
    else delete env.TARNWICK_START_VIEW;
    mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
    this.discord = fakeDiscord(path.join(env.XDG_RUNTIME_DIR, "discord-ipc-0"));
    this.env = env;
    this.stderr = "";
    this.proc = spawn(bin, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    this.proc.stderr.on("data", (d) => (this.stderr += d));
    this.exited = new Promise((r) => this.proc.on("exit", (code, signal) => r({ code, signal })));
    children.push(this.proc);
    running.push(this);
  }
  // Another start by the same user while this one runs; resolves with its exit status.
  secondStart(args) {
    const p = spawn(bin, args, { env: this.env, stdio: "ignore" });
    return new Promise((r) => p.on("exit", (code) => r(code)));
  }
  state() {
    return JSON.parse(readFileSync(this.stateFile, "utf8"));
  }
  // Waits until the state report satisfies `pred`; a timeout names the last state seen.
  async until(what, pred, timeoutMs) {
    let seen;
    try {
      return await waitFor(what, () => {
        if (this.proc.exitCode !== null) throw new Error(`the launcher exited: ${this.stderr}`);
        seen = this.state();
        return pred(seen) ? seen : false;
      }, timeoutMs);
    } catch (e) {
      if (seen) e.message += `\n     last state: ${JSON.stringify(seen)}`;
      throw e;
    }
  }
  // The window is up and its page shows `element` inside it.
  async ready(element) {
    return this.until(`the window with its page (${element})`, (s) => s.page_loaded && s.window.visible && inside(s, element), 60000);
  }
  async exitStatus(timeoutMs = 15000) {
    const timer = sleep(timeoutMs).then(() => ({ code: "timeout" }));
    return Promise.race([this.exited, timer]);
  }
}

const running = [];

// DESKTOP_E2E_ONLY=<words> runs only the tests whose names hold them (while working on one, and for
// the screen tour, which CTest runs beside the rest); DESKTOP_E2E_EXCEPT=<words> leaves them out.
const only = process.env.DESKTOP_E2E_ONLY ?? "";
const except = process.env.DESKTOP_E2E_EXCEPT ?? "";
async function test(name, fn) {
  if (only && !name.includes(only)) return;
  if (except && name.includes(except)) return;
  try {
    await fn();
    console.log(`ok   ${name}`);
  } catch (e) {
    failures += 1;
    console.log(`FAIL ${name}\n     ${e.stack ?? e}`);
  } finally {
    // A launcher left running would take the next start as a second start.
    for (const l of running.splice(0)) {
      if (l.proc.exitCode === null) {
        l.proc.kill("SIGKILL");
        await l.exited;
      }
      l.discord.close();
    }
  }
}

function check(cond, text) {
  if (!cond) throw new Error(text);
}

const near = (a, b, slack = 6) => Math.abs(a - b) <= slack;

// Whether the page shows the element within the window's bounds.
function inside(s, name) {
  const e = s.elements?.[name];
  return Boolean(e && e.width > 0 && e.height > 0 && e.x >= s.window.x && e.y >= s.window.y &&
    e.x + e.width <= s.window.x + s.window.width + 1 && e.y + e.height <= s.window.y + s.window.height + 1);
}
const centre = (e) => ({ x: e.x + e.width / 2, y: e.y + e.height / 2 });

// The page asks for the version list at start; a local stand-in answers the real list at once (as it
// stood when 1.21.1 was newest), so no outside address is reached and no retrying fetch is under way
// when the window closes. No description is served: nothing in these steps installs.
const gameMeta = http.createServer((req, res) => {
  if (req.url.startsWith("/versions/")) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { "Content-Type": "application/json" });
  res.end(JSON.stringify(realVersionList("1.21.1", (id) => `${gameMetaUrl}/versions/${id}.json`)));
});
await new Promise((resolve) => gameMeta.listen(0, "127.0.0.1", resolve));
gameMeta.unref();
const gameMetaUrl = `http://127.0.0.1:${gameMeta.address().port}`;

const display = await startDisplay();
const desktop = desktopEnv(display);
await startWindowManager(children, desktop);
await startTrayHost(children, desktop);

const pointer = {
  move: (px, py) => x(display, "xdotool", ["mousemove", String(Math.round(px)), String(Math.round(py))]),
  click: (px, py, button = 1) => {
    pointer.move(px, py);
    x(display, "xdotool", ["click", String(button)]);
  },
  key: (...keys) => x(display, "xdotool", ["key", ...keys]),
};
// Asks the window manager to bring the launcher's main window forward (un-minimizing it) and waits
// until the window reports itself active. The tray icon's window carries the same name, so the main
// window is told apart by its size.
const activate = async (l) => {
  const { width, height } = l.state().window;
  const ids = x(display, "xdotool", ["search", "--pid", String(l.proc.pid), "--name", "^Tarnwick$"]).split(/\s+/).filter(Boolean);
  for (const id of ids) {
    const g = x(display, "xdotool", ["getwindowgeometry", "--shell", id]);
    if (g.includes(`WIDTH=${width}\n`) && g.includes(`HEIGHT=${height}\n`)) x(display, "xdotool", ["windowactivate", id]);
  }
  return l.until("the window active", (s) => s.window.active && s.window.visible && !s.window.minimized);
};
const screenshot = (name) => {
  try {
    // Any colour will do: the tool saves the screen when its wait ends.
    execFileSync(grab, ["0", "0", "000001", "1", path.join(artifacts, name)], {
      env: { ...process.env, DISPLAY: display, XDG_RUNTIME_DIR: path.join(home, "runtime") },
      stdio: "ignore",
    });
  } catch {
    /* the wait "fails" at once; the picture is saved either way */
  }
};

const home = mkdtempSync(path.join(tmpdir(), "tarnwick-desktop-"));
// A player who has finished the first-run screens, so the main frame with its title bar shows.
mkdirSync(path.join(home, "data", "Tarnwick"), { recursive: true });
writeFileSync(path.join(home, "data", "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true }));
const windowStateFile = path.join(home, "config", "com.pellmore.Tarnwick", ".window-state.json");

// Right-clicks the tray icon once the tray host has embedded it (before that Qt keeps the icon's
// window unmapped at the screen's corner, where it reports its size but a click reaches nothing), and
// waits until the press has reached the icon; answers the icon's centre. Qt opens the icon's menu on
// that press before it reports the click, so a menu wait after this one starts with the menu open:
// the report's pop-up is Qt's own, and on X11 the menu is a window the window manager does not map.
// The tray host's panel is in its place before any window starts, so the icon does not move under
// the pointer; a timeout names the spot clicked beside the icon's last place.
const rightClickIcon = async (l) => {
  const s = await l.until("the icon embedded by the tray host", (s) => s.tray.embedded && s.tray.width > 0);
  const icon = { x: s.tray.x + s.tray.width / 2, y: s.tray.y + s.tray.height / 2 };
  pointer.click(icon.x, icon.y, 3);
  await l.until(`the right click at ${icon.x},${icon.y} to reach the icon`, (t) => t.tray.context_clicks > s.tray.context_clicks);
  return icon;
};

// Presses a page element where the state report places it.
const press = (s, name) => {
  const c = centre(s.elements[name]);
  pointer.click(c.x, c.y);
};
// The window buttons sit at the title bar's right end, close last.
const atRightEnd = (s) => inside(s, "close") && near(s.elements.close.x + s.elements.close.width, s.window.x + s.window.width, 1);

let dragged;
await test("the title bar drags the window; minimize, maximize and close work", async () => {
  const l = new Launcher(display, home, null);
  const start = await l.until("the window active with its title bar", (s) => s.window.active && inside(s, "maximize") && atRightEnd(s), 60000);
  screenshot("desktop-main.png");
  await waitFor("the page's presence on the fake Discord", () => l.discord.activities().some((a) => a !== null));

  // Drag from an empty part of the bar. While the window manager moves the window it holds the
  // pointer and the keyboard, so the window is inactive from then until the button is let go; the
  // window moves by the pointer's way from the press.
  const bar = start.elements.titlebar;
  const from = { x: start.window.x + 520, y: bar.y + bar.height / 2 };
  pointer.move(from.x, from.y);
  x(display, "xdotool", ["mousedown", "1"]);
  await l.until("the window manager to take the move", (s) => !s.window.active);
  for (let i = 1; i <= 10; i++) pointer.move(from.x + 12 * i, from.y + 9 * i);
  x(display, "xdotool", ["mouseup", "1"]);
  dragged = await l.until("the window to follow the drag", (s) =>
    s.window.active && near(s.window.x, start.window.x + 120) && near(s.window.y, start.window.y + 90) && atRightEnd(s));

  press(dragged, "maximize");
  // The page lays itself out anew for the larger window and offers Restore.
  const max = await l.until("maximized", (s) => s.window.maximized && s.window.width > dragged.window.width && inside(s, "restore") && atRightEnd(s));
  press(max, "restore");
  const back = await l.until("restored from maximized", (s) =>
    !s.window.maximized && s.window.width === dragged.window.width && inside(s, "maximize") && atRightEnd(s));
  check(near(back.window.x, dragged.window.x) && near(back.window.y, dragged.window.y), `restored elsewhere: ${JSON.stringify(back.window)}`);

  press(back, "minimize");
  await l.until("minimized", (s) => s.window.minimized);
  const shown = await activate(l);

  // Minimize-to-tray is off by default: closing ends the launcher with status 0.
  press(shown, "close");
  const end = await l.exitStatus();
  check(end.code === 0, `exit: ${JSON.stringify(end)} ${l.stderr}`);
  check(l.discord.activities().at(-1) === null, "the presence was not cleared on close");

  const saved = JSON.parse(readFileSync(windowStateFile, "utf8")).main;
  check(saved && saved.x === shown.window.x && saved.y === shown.window.y && saved.width === shown.window.width,
    `window state saved: ${JSON.stringify(saved)} vs ${JSON.stringify(shown.window)}`);
});

await test("the wizard's title bar drags the window; maximize, restore and close work there too", async () => {
  const wizardHome = mkdtempSync(path.join(tmpdir(), "tarnwick-desktop-wizard-"));
  try {
    const l = new Launcher(display, wizardHome, null, { TARNWICK_NEWS_URL: "http://127.0.0.1:1", TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1" });
    const start = await l.until("the wizard with its title bar", (s) => s.window.active && inside(s, "wizard") && inside(s, "maximize") && atRightEnd(s), 60000);
    const bar = start.elements.titlebar;
    check(near(bar.y, start.window.y, 1) && near(bar.width, start.window.width, 1), `the bar is not the window's top: ${JSON.stringify(bar)}`);
    const from = { x: start.window.x + 300, y: bar.y + bar.height / 2 };
    pointer.move(from.x, from.y);
    x(display, "xdotool", ["mousedown", "1"]);
    await l.until("the window manager to take the move", (s) => !s.window.active);
    for (let i = 1; i <= 10; i++) pointer.move(from.x + 8 * i, from.y + 6 * i);
    x(display, "xdotool", ["mouseup", "1"]);
    const moved = await l.until("the window to follow the drag", (s) =>
      s.window.active && near(s.window.x, start.window.x + 80) && near(s.window.y, start.window.y + 60) && atRightEnd(s));
    press(moved, "maximize");
    const max = await l.until("maximized", (s) => s.window.maximized && inside(s, "restore") && atRightEnd(s));
    press(max, "restore");
    const back = await l.until("restored", (s) => !s.window.maximized && inside(s, "maximize") && atRightEnd(s) && inside(s, "wizard"));
    press(back, "close");
    const end = await l.exitStatus();
    check(end.code === 0, `exit: ${JSON.stringify(end)} ${l.stderr}`);
  } finally {
    rmSync(wizardHome, { recursive: true, force: true });
  }
});

await test("the next start restores the saved size and position", async () => {
  check(dragged, "needs the drag test");
  const l = new Launcher(display, home, null);
  const s = await l.ready("close");
  check(s.window.x === dragged.window.x && s.window.y === dragged.window.y && s.window.width === dragged.window.width,
    `restored at ${JSON.stringify(s.window)}, saved ${JSON.stringify(dragged.window)}`);
  l.proc.kill("SIGTERM");
  await l.exitStatus();
});

await test("the tray and the autostart entry follow set_settings; close hides, the tray brings back and quits", async () => {
  const l = new Launcher(display, home, "desktop-check");
  await l.ready("autostart-off");
  const s0 = await l.until("the tray, hidden", (s) => s.tray.present && !s.tray.visible);
  check(s0.tray.host_available, "no tray host on the test desktop");
  check(s0.tray.tooltip === "Tarnwick", `tooltip ${s0.tray.tooltip}`);
  // The settings' default language is Russian.
  check(s0.tray.show === "Показать" && s0.tray.quit === "Выход", `labels ${s0.tray.show}/${s0.tray.quit}`);

  // Each button of the check page changes the settings and, once set_settings has answered, adds its
  // name to the page's list of done actions.
  let pressed = 0;
  const act = async (id) => {
    const s = await l.until(`the ${id} button`, (s) => s.window.visible && inside(s, id));
    press(s, id);
    pressed += 1;
    await l.until(`${id} done`, (s) => (s.elements.done?.text ?? "").split(" ").filter(Boolean).length === pressed);
  };

  await act("tray-on-de");
  let s = await l.until("the tray shown in German", (s) => s.tray.visible && s.tray.show === "Anzeigen" && s.tray.quit === "Beenden");
  check(s.window.visible, "turning the tray on leaves the window alone");

  const autostartFile = path.join(home, "config", "autostart", "Tarnwick.desktop");
  await act("autostart-on");
  await waitFor("the autostart entry", () => existsSync(autostartFile));
  await act("autostart-off");
  await waitFor("the autostart entry removed", () => !existsSync(autostartFile));

  // Closing hides the window to the tray; the launcher keeps running, as the second start below
  // finds it.
  await activate(l);
  pointer.key("alt+F4");
  await l.until("hidden to the tray", (s) => !s.window.visible);
  screenshot("desktop-tray.png");

  // A second start hands over its request and brings the hidden window back.
  const second = await Promise.race([l.secondStart(["--launch-profile", "P1"]), sleep(15000).then(() => "timeout")]);
  check(second === 0, `second start exit: ${second}`);
  await l.until("shown by the second start", (s) => s.window.visible);
  await activate(l);
  pointer.key("alt+F4");
  await l.until("hidden to the tray again", (s) => !s.window.visible);

  // A right click opens the icon's menu and leaves the window hidden; a left click shows it.
  const icon = await rightClickIcon(l);
  s = await l.until("the tray menu of a right click", (s) => s.popup !== null);
  check(!s.window.visible, "a right click showed the window");
  pointer.key("Escape");
  await l.until("the tray menu closed", (s) => s.popup === null);
  pointer.click(icon.x, icon.y, 1);
  await l.until("shown by the tray icon", (s) => s.window.visible);

  await act("tray-off-en");
  s = await l.until("the tray hidden, English", (s) => !s.tray.visible && s.tray.show === "Show" && s.tray.quit === "Quit");
  await act("tray-on-es");
  s = await l.until("the tray shown in Spanish", (s) => s.tray.visible && s.tray.show === "Mostrar" && s.tray.quit === "Salir");

  // The quit entry ends the launcher with status 0 while the window is hidden.
  await activate(l);
  pointer.key("alt+F4");
  await l.until("hidden to the tray again", (s) => !s.window.visible);
  await rightClickIcon(l);
  await l.until("the tray menu, to quit", (s) => s.popup !== null);
  screenshot("desktop-tray-menu.png");
  pointer.key("Down", "Down", "Return");
  const end = await l.exitStatus();
  check(end.code === 0, `quit: ${JSON.stringify(end)} ${l.stderr}`);
});

// The real list as it stood when 1.20.1 was newest, with no description to be had: an install
// writes its first console line and fails.
async function metaWithoutDescriptions() {
  const meta = http.createServer((req, res) => {
    // Busy for good: the install asks again with its waits (half a minute) and then fails.
    if (req.url.startsWith("/versions/")) {
      res.writeHead(503);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(JSON.stringify(realVersionList("1.20.1", (id) => `http://127.0.0.1:${meta.address().port}/versions/${id}.json`)));
  });
  await new Promise((resolve) => meta.listen(0, "127.0.0.1", resolve));
  return meta;
}

await test("the game console opens in a framed window of its own with the same lines, and comes back when it closes", async () => {
  const meta = await metaWithoutDescriptions();
  const consoleHome = mkdtempSync(path.join(tmpdir(), "tarnwick-console-"));
  mkdirSync(path.join(consoleHome, "data", "Tarnwick"), { recursive: true });
  writeFileSync(path.join(consoleHome, "data", "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, show_console_on_launch: true }));
  try {
    const l = new Launcher(display, consoleHome, null, {
      TARNWICK_GAME_META_URL: `http://127.0.0.1:${meta.address().port}`,
      // No news: both of its origins refuse at once.
      TARNWICK_NEWS_URL: "http://127.0.0.1:1",
      TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1",
    });
    let s = await l.until("the Play tab with the version and the console", (s) => s.page_loaded && inside(s, "install") && (s.elements.version?.text ?? "").includes("1.20.1") && inside(s, "consoleToggle") && inside(s, "bannerSettled"), 60000);
    press(s, "consoleToggle");
    s = await l.until("the console shown", (s) => inside(s, "consoleLines"));
    press(s, "install");
    const line = "[Vanilla] Начало установки версии 1.20.1";
    s = await l.until("the install's line in the main window", (s) => (s.elements.consoleLines?.text ?? "").includes(line));

    press(s, "detach");
    const console = (s) => s.windows?.["game-console"];
    s = await l.until("the console window with the same lines", (s) => {
      const w = console(s);
      return w?.visible && (w.elements?.consoleLines?.text ?? "").includes(line) && inside(s, "detachedNote");
    });
    const w = console(s);
    check(w.title === "Консоль — Игра", `window title ${w.title}`);
    check(w.width === 720 && w.height === 420, `window size ${w.width}x${w.height}`);
    check(s.elements.consoleLines === null, "the main window still shows its console while detached");
    screenshot("desktop-console-window.png");

    // The window manager's close (as from the frame's close button) ends the window, and the
    // console is back. A click into the window gives it the focus first.
    const lines = centre(w.elements.consoleLines);
    pointer.click(lines.x, lines.y);
    await l.until("the console window active", (s) => console(s)?.active);
    pointer.key("alt+F4");
    s = await l.until("the console window gone and the console attached again", (s) => !console(s) && inside(s, "consoleLines") && inside(s, "detach"));
    check((s.elements.consoleLines.text ?? "").includes(line), "the lines were lost on the way back");
    l.proc.kill("SIGTERM");
    await l.exitStatus();
  } finally {
    meta.close();
    rmSync(consoleHome, { recursive: true, force: true });
  }
});

// A home of its own for one test: a player past the first-run screens, in English.
function playerHome(name) {
  const dir = mkdtempSync(path.join(tmpdir(), `tarnwick-desktop-${name}-`));
  mkdirSync(path.join(dir, "data", "Tarnwick"), { recursive: true });
  writeFileSync(path.join(dir, "data", "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
  return dir;
}

// The files under `dir` whose bytes hold `text`.
function filesHolding(dir, text) {
  if (!existsSync(dir)) return [];
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    try {
      if (readFileSync(file).includes(text)) found.push(file);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The launcher's windows shown now that were not shown when this was asked: its dialogs.
function newWindowsOf(l) {
  const shownWindows = () => x(display, "xdotool", ["search", "--onlyvisible", "--pid", String(l.proc.pid), "--name", "."]).split(/\s+/).filter(Boolean);
  const before = new Set(shownWindows());
  return () => shownWindows().filter((w) => !before.has(w));
}

await test("a run on another port, the kept one taken, leaves nothing of its page's storage on disk", async () => {
  const strayHome = playerHome("stray");
  const askFile = path.join(strayHome, "ask.json");
  const dead = "http://127.0.0.1:1";
  const env = { TARNWICK_SHELL_STATE_ASK: askFile, TARNWICK_NEWS_URL: dead, TARNWICK_NEWS_MIRROR_URL: dead, TARNWICK_MODRINTH_API_URL: dead, PLATFORM_API_BASE_URL: dead };
  // Another program holds the page's kept port.
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, "127.0.0.1", resolve));
  writeFileSync(path.join(strayHome, "data", "Tarnwick", ".page-port.json"), JSON.stringify({ port: holder.address().port }));
  try {
    const l = new Launcher(display, strayHome, null, env);
    const s = await l.ready("close");
    const origin = await windowDriver(l, askFile).evaluate(() => {
      localStorage.setItem("mctarnwick:api_refresh_token_v1", "stray-run-token");
      return location.origin;
    });
    check(new URL(origin).port !== String(holder.address().port), `the run took the held port: ${origin}`);
    press(s, "close");
    const end = await l.exitStatus();
    check(end.code === 0, `exit: ${JSON.stringify(end)} ${l.stderr}`);
    const kept = filesHolding(path.join(strayHome, "data", "Tarnwick", "WebView"), `127.0.0.1:${new URL(origin).port}`);
    check(kept.length === 0, `the run's origin is in the view's storage: ${kept.join(", ")}`);
  } finally {
    await new Promise((resolve) => holder.close(resolve));
    rmSync(strayHome, { recursive: true, force: true });
  }
});

await test("a restart from the window's page brings a new window with what the page stored", async () => {
  const restartHome = playerHome("restart");
  const askFile = path.join(restartHome, "ask.json");
  const dead = "http://127.0.0.1:1";
  const env = { TARNWICK_SHELL_STATE_ASK: askFile, TARNWICK_NEWS_URL: dead, TARNWICK_NEWS_MIRROR_URL: dead, TARNWICK_MODRINTH_API_URL: dead, PLATFORM_API_BASE_URL: dead };
  const dataHome = path.join(restartHome, "data");
  // The restarted launcher is no child of the test's: found by its data folder.
  const launchersHere = () => readdirSync("/proc").filter((n) => /^\d+$/.test(n)).map(Number).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === realpathSync(bin) && readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`XDG_DATA_HOME=${dataHome}`);
    } catch {
      return false;
    }
  });
  try {
    const l = new Launcher(display, restartHome, null, env);
    await l.ready("close");
    const drv = windowDriver(l, askFile);
    const before = await drv.evaluate(() => {
      localStorage.setItem("restart-probe", "kept");
      return location.origin;
    });
    await drv.evaluate(() => {
      void window.__tarnwick.invoke("plugin:process|restart", {});
      return true;
    }, null, null, "page");
    const end = await l.exitStatus(30000);
    check(end.code === 0, `the old launcher's exit: ${JSON.stringify(end)} ${l.stderr}`);
    const pid = await waitFor("the restarted launcher", () => launchersHere()[0] ?? false, 30000);
    const restarted = { proc: { pid, get exitCode() { return existsSync(`/proc/${pid}`) ? null : 0; } }, stderr: "", state: () => l.state() };
    // What the old launcher reported last is no state of the new one's.
    rmSync(askFile, { force: true });
    rmSync(l.stateFile, { force: true });
    await waitFor("the new window with its page", () => {
      try {
        const st = l.state();
        return st.page_loaded && st.window.visible && inside(st, "close") && launchersHere().length === 1;
      } catch {
        return false;
      }
    }, 60000).catch((e) => {
      throw new Error(`${e.message}\n${l.stderr}\n${existsSync(l.stateFile) ? readFileSync(l.stateFile, "utf8").slice(0, 600) : "no state"} ${launchersHere()}`);
    });
    const found = await windowDriver(restarted, askFile).evaluate(() => ({ origin: location.origin, probe: localStorage.getItem("restart-probe") }));
    check(found.origin === before, `the page's origin changed: ${before} then ${found.origin}`);
    check(found.probe === "kept", `what the page stored before the restart: ${JSON.stringify(found.probe)}`);
  } finally {
    for (const pid of launchersHere()) process.kill(pid, "SIGTERM");
    await waitFor("the restarted launcher ended", () => launchersHere().length === 0, 15000).catch(() => {
      for (const pid of launchersHere()) process.kill(pid, "SIGKILL");
    });
    rmSync(restartHome, { recursive: true, force: true });
  }
});

await test("what the page stores survives closing the window with its own button and starting again", async () => {
  const storeHome = playerHome("storage");
  const askFile = path.join(storeHome, "ask.json");
  const dead = "http://127.0.0.1:1";
  const meta = await metaWithoutDescriptions();
  const fake = await startFakePlatform();
  const bob = fake.addUser({ nickname: "Bob" });
  const env = {
    ...fake.env,
    TARNWICK_SHELL_STATE_ASK: askFile,
    TARNWICK_GAME_META_URL: `http://127.0.0.1:${meta.address().port}`,
    TARNWICK_NEWS_URL: dead,
    TARNWICK_NEWS_MIRROR_URL: dead,
    TARNWICK_MODRINTH_API_URL: dead,
  };
  const recent = [{ provider: "curseforge", id: "238222", slug: "jei", title: "Just Enough Items", iconUrl: "", contentType: "mod", savedAt: 1 }];
  const stored = { mods_content_provider: "curseforge", mods_recent: JSON.stringify(recent), "restart-probe": "kept" };
  const tokenKeys = ["mctarnwick:api_access_token_v1", "mctarnwick:api_refresh_token_v1"];
  // The storage an earlier build kept in Qt's own folder, under the per-run origins, with a
  // platform sign-in of one of those runs in it.
  const oldStorage = path.join(storeHome, "data", "com.pellmore.Tarnwick", "QtWebEngine", "Tarnwick");
  mkdirSync(path.join(oldStorage, "Local Storage", "leveldb"), { recursive: true });
  writeFileSync(path.join(oldStorage, "Local Storage", "leveldb", "000003.log"), "_http://127.0.0.1:40123\0\x01mctarnwick:api_refresh_token_v1 old-run-token");
  const line = "[Vanilla] Начало установки версии 1.20.1";
  try {
    const l = new Launcher(display, storeHome, null, env);
    const open = async (launcher, name, what = name) => {
      const st = await launcher.until(what, (x) => inside(x, name), 30000);
      press(st, name);
      return st;
    };
    // A run: the install of 1.20.1 writes its first console line (and fails).
    let s = await l.until("the Play tab with the version", (x) => x.page_loaded && inside(x, "install") && (x.elements.version?.text ?? "").includes("1.20.1") && inside(x, "bannerSettled"), 60000);
    press(s, "install");
    await l.until("the install's line in the main window", (x) => (x.elements.consoleLines?.text ?? "").includes(line));
    await l.until("the install over", (x) => inside(x, "install") && !x.elements.consoleLines);
    // A platform sign-in, as the player makes it.
    await open(l, "accountsTab");
    await open(l, "accountSettings");
    await open(l, "platformSection");
    await open(l, "platformLogin");
    x(display, "xdotool", ["type", "--delay", "15", "Bob"]);
    await open(l, "platformPassword");
    x(display, "xdotool", ["type", "--delay", "15", "password123"]);
    await open(l, "platformSubmit");
    await waitFor("Bob signed in", () => fake.calls("/presence/heartbeat").some((r) => r.userId === bob.id && r.status === 200), 30000);
    pointer.key("Escape");
    s = await l.until("the accounts dialog closed", (x) => !inside(x, "accountsDialog") && inside(x, "close"));
    const origin = await windowDriver(l, askFile).evaluate(([entries, keys]) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      return { origin: location.origin, signedIn: keys.every((k) => (localStorage.getItem(k) ?? "") !== "") };
    }, [stored, tokenKeys]);
    check(origin.signedIn, "the sign-in left no tokens in the page's storage");
    press(s, "close");
    const end = await l.exitStatus();
    check(end.code === 0, `exit: ${JSON.stringify(end)} ${l.stderr}`);
    // Gone, and no copy of it beside (the view may leave an empty folder of its own there).
    const oldTokens = filesHolding(path.dirname(oldStorage), "old-run-token");
    check(oldTokens.length === 0, `the earlier build's view storage, with its runs' tokens, is still there: ${oldTokens.join(", ")}`);

    rmSync(askFile, { force: true });
    const restartedAt = Date.now();
    const next = new Launcher(display, storeHome, null, env);
    await next.ready("close");
    const found = await windowDriver(next, askFile).evaluate(([keys, tokens]) => ({
      origin: location.origin,
      entries: Object.fromEntries(keys.map((k) => [k, localStorage.getItem(k)])),
      signedIn: tokens.every((k) => (localStorage.getItem(k) ?? "") !== ""),
      consoleHistory: localStorage.getItem("game_console_persist_v2") ?? "",
    }), [Object.keys(stored), tokenKeys]);
    // The run's console line is in the console history the page keeps.
    check(found.consoleHistory.includes(line), `the console history after the restart: ${found.consoleHistory.slice(0, 300)}`);
    check(found.origin === origin.origin, `the page's origin changed: ${origin.origin} then ${found.origin}`);
    check(JSON.stringify(found.entries) === JSON.stringify(stored), `stored before the close: ${JSON.stringify(stored)}, found: ${JSON.stringify(found.entries)}`);
    check(found.signedIn, "the platform sign-in is gone");
    check(existsSync(path.join(storeHome, "data", "Tarnwick", "WebView")), "the view's storage is not in the data folder");
    // Still signed in: the page's session reaches the platform with no new sign-in.
    await waitFor("Bob online again with no new sign-in", () => fake.calls("/presence/heartbeat").some((r) => r.userId === bob.id && r.status === 200 && r.at >= restartedAt), 30000);
    // The catalog reads its provider back: CurseForge is the one chosen.
    press(await next.until("the Mods tab", (st) => inside(st, "modsTab")), "modsTab");
    await next.until("the catalog on CurseForge", (st) => inside(st, "catalogOnCurseforge"), 30000);
    next.proc.kill("SIGTERM");
    await next.exitStatus();
  } finally {
    meta.close();
    await fake.close();
    rmSync(storeHome, { recursive: true, force: true });
  }
});

await test("with no console shown, Ctrl+Shift+D opens the console window in the player's language with the run's lines; closing it leaves the main window as before", async () => {
  // The install of 1.20.1 writes its first line and fails; with the console not set to show with
  // the game the Play tab shows no console afterwards.
  const meta = await metaWithoutDescriptions();
  const detachHome = playerHome("detach");
  try {
    const l = new Launcher(display, detachHome, null, {
      TARNWICK_GAME_META_URL: `http://127.0.0.1:${meta.address().port}`,
      TARNWICK_NEWS_URL: "http://127.0.0.1:1",
      TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1",
    });
    let s = await l.until("the Play tab with the version", (s) => s.page_loaded && inside(s, "install") && (s.elements.version?.text ?? "").includes("1.20.1") && inside(s, "bannerSettled"), 60000);
    press(s, "install");
    const line = "[Vanilla] Начало установки версии 1.20.1";
    await l.until("the install's line in the main window", (s) => (s.elements.consoleLines?.text ?? "").includes(line));
    s = await l.until("the install over and no console shown", (s) => inside(s, "install") && !s.elements.consoleLines && !s.elements.consoleToggle);

    const console = (s) => s.windows?.["game-console"];
    const open = async () => {
      await activate(l);
      pointer.key("ctrl+shift+d");
      return l.until("the console window with the run's lines", (s) => {
        const w = console(s);
        return w?.visible && (w.elements?.consoleLines?.text ?? "").includes(line) && w.elements?.consoleToggle;
      });
    };
    s = await open();
    const w = console(s);
    check(w.elements.consoleToggle.text.trim() === "Hide console", `the console window's button reads ${JSON.stringify(w.elements.consoleToggle.text)}`);
    check(w.title === "Console — Game", `window title ${w.title}`);

    // Closed by the window manager, as by its frame's button: the main window is as before, so the
    // shortcut opens the window again (a main window still "detached" would only close it).
    const lines = centre(w.elements.consoleLines);
    pointer.click(lines.x, lines.y);
    await l.until("the console window active", (s) => console(s)?.active);
    pointer.key("alt+F4");
    await l.until("the console window gone", (s) => !console(s));
    await l.until("the main window without a console", (s) => !s.elements.consoleLines && !s.elements.detachedNote);
    await open();
    l.proc.kill("SIGTERM");
    await l.exitStatus();
  } finally {
    meta.close();
    rmSync(detachHome, { recursive: true, force: true });
  }
});

await test("the manage view's Add opens the Qt file dialog: a typed path adds the jar, a cancel changes nothing", async () => {
  const dialogHome = playerHome("dialog");
  const root = path.join(dialogHome, "data", "Tarnwick");
  const mods = path.join(root, "game", "instances", "p1", "mods");
  mkdirSync(mods, { recursive: true });
  writeFileSync(path.join(root, "game", "instances", "p1", "config.json"), JSON.stringify({ id: "p1", name: "Dialog", game_version: "1.20.1", loader: "fabric", created_at: 1 }));
  const jar = path.join(dialogHome, "picked.jar");
  writeFileSync(jar, "PK\u0003\u0004 a jar the player picks");
  try {
    const l = new Launcher(display, dialogHome, null);
    let s = await l.ready("modpacksTab");
    press(s, "modpacksTab");
    s = await l.until("the profile card", (st) => inside(st, "profileCard"), 30000);
    press(s, "profileCard");
    const dialogWindows = newWindowsOf(l);
    const openDialog = async () => {
      s = await l.until("the Add button", (st) => inside(st, "addMenu"), 30000);
      press(s, "addMenu");
      s = await l.until("the Add menu", (st) => inside(st, "addFromPc"));
      press(s, "addFromPc");
      return waitFor("the Qt file dialog", () => dialogWindows()[0]);
    };

    // Cancelled: nothing is added.
    let id = await openDialog();
    screenshot("desktop-file-dialog.png");
    x(display, "xdotool", ["windowactivate", "--sync", id]);
    pointer.key("Escape");
    await waitFor("the dialog closed", () => dialogWindows().length === 0);
    check(readdirSync(mods).length === 0, `a cancelled dialog added ${readdirSync(mods)}`);

    // A typed path in the file name field, confirmed with Enter.
    id = await openDialog();
    x(display, "xdotool", ["windowactivate", "--sync", id]);
    x(display, "xdotool", ["type", "--delay", "15", jar]);
    pointer.key("Return");
    s = await l.until("the jar listed in the profile's mods", (st) => inside(st, "addedJar"), 30000);
    check(readFileSync(path.join(mods, "picked.jar"), "utf8") === readFileSync(jar, "utf8"), "the jar's bytes differ");
    l.proc.kill("SIGTERM");
    await l.exitStatus();
  } finally {
    rmSync(dialogHome, { recursive: true, force: true });
  }
});

await test("the settings export's save dialog writes the backup where the player typed", async () => {
  const saveHome = playerHome("save");
  const target = path.join(saveHome, "typed", "my-settings.json");
  mkdirSync(path.dirname(target), { recursive: true });
  try {
    const l = new Launcher(display, saveHome, null);
    let s = await l.ready("settingsTab");
    const dialogWindows = newWindowsOf(l);
    press(s, "settingsTab");
    s = await l.until("the launcher sub-tab", (st) => inside(st, "launcherSubtab"), 30000);
    press(s, "launcherSubtab");
    // The backup block is the card's last: the settings search brings it to the top.
    s = await l.until("the settings search", (st) => inside(st, "settingsSearch"), 30000);
    await activate(l);
    press(s, "settingsSearch");
    x(display, "xdotool", ["type", "--delay", "15", "Export settings"]);
    s = await l.until("the export button in the window", (st) => inside(st, "exportSettings"), 30000);
    press(s, "exportSettings");
    const id = await waitFor("the Qt save dialog", () => dialogWindows()[0]);
    x(display, "xdotool", ["windowactivate", "--sync", id]);
    pointer.key("ctrl+a");
    x(display, "xdotool", ["type", "--delay", "15", target]);
    pointer.key("Return");
    await waitFor("the backup written where the path was typed", () => existsSync(target));
    const backup = JSON.parse(readFileSync(target, "utf8"));
    check(backup.format_version === 1 && backup.settings, `not a settings backup: ${JSON.stringify(backup).slice(0, 200)}`);
    l.proc.kill("SIGTERM");
    await l.exitStatus();
  } finally {
    rmSync(saveHome, { recursive: true, force: true });
  }
});

await test("the Microsoft sign-in in the window: the authorize address goes to xdg-open, the redirect signs the player in", async () => {
  const signInHome = playerHome("signin");
  // A scripted handler first on PATH records each call's arguments, one a line.
  const tools = path.join(signInHome, "bin");
  const opened = path.join(signInHome, "opened.txt");
  mkdirSync(tools);
  writeFileSync(path.join(tools, "xdg-open"), `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${opened}'; done\n`, { mode: 0o755 });
  const ms = await startMsServices({ name: "Steve" });
  try {
    const l = new Launcher(display, signInHome, null, { ...ms.env, PATH: `${tools}:${process.env.PATH}` });
    let s = await l.ready("switcher");
    press(s, "switcher");
    s = await l.until("the switcher's manage entry", (st) => inside(st, "switcherManage"));
    press(s, "switcherManage");
    s = await l.until("the Microsoft button", (st) => inside(st, "msButton"), 30000);
    press(s, "msButton");
    // The handler's shell makes the file before it writes the line: only a whole line counts.
    const lines = await waitFor("the authorize address at xdg-open", () => {
      const text = existsSync(opened) ? readFileSync(opened, "utf8") : "";
      return text.endsWith("\n") && text.split("\n").filter(Boolean);
    });
    check(lines.length === 1 && lines[0].startsWith(`${ms.url}/`), `xdg-open got ${JSON.stringify(lines)}`);
    // The browser comes back to the launcher's listener with the code.
    const state = ms.expect(lines[0]);
    const answer = await fetch(`http://127.0.0.1:1420/?code=C0DE&state=${state}`, { signal: AbortSignal.timeout(30000) });
    check(answer.status === 200, `the redirect answered ${answer.status}`);
    await l.until("the account in the switcher", (st) => (st.elements.switcherLabel?.text ?? "").trim() === "Steve", 30000);
    l.proc.kill("SIGTERM");
    await l.exitStatus();
  } finally {
    await ms.close();
    rmSync(signInHome, { recursive: true, force: true });
  }
});

await test("closing the window in a room sends the room leave, the offline presence and the session close once each", async () => {
  const fake = await startFakePlatform();
  const roomHome = playerHome("rooms");
  try {
    const alice = fake.addUser({ nickname: "Alice" });
    const bob = fake.addUser({ nickname: "Bob" });
    fake.makeFriends(alice, bob);
    const room = fake.createRoom(alice, { name: "Base" });
    fake.joinRoom(room.id, bob);
    const l = new Launcher(display, roomHome, null, { ...fake.env, TARNWICK_NEWS_URL: "http://127.0.0.1:1", TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1" });
    const open = async (name, what = name) => {
      const s = await l.until(what, (st) => inside(st, name), 30000);
      press(s, name);
      return s;
    };
    await l.ready("accountsTab");
    await open("accountsTab");
    await open("accountSettings");
    await open("platformSection");
    await open("platformLogin");
    x(display, "xdotool", ["type", "--delay", "15", "Bob"]);
    await open("platformPassword");
    x(display, "xdotool", ["type", "--delay", "15", "password123"]);
    await open("platformSubmit");
    // Signed in: the heartbeat reports Bob online and his launcher session is open.
    await waitFor("Bob online with a launcher session", () =>
      fake.calls("/presence/heartbeat").some((r) => r.userId === bob.id && r.status === 200) &&
      fake.calls("/launcher/sessions").some((r) => r.userId === bob.id && r.status === 201), 30000);
    pointer.key("Escape");
    await l.until("the accounts dialog closed", (st) => !inside(st, "accountsDialog"));
    await open("roomsTab");
    await open("ownRoom", "Bob's room in the list");
    const s = await l.until("the room's view", (st) => inside(st, "roomView") && inside(st, "close"), 30000);

    const closedAt = Date.now();
    press(s, "close");
    const end = await l.exitStatus();
    check(end.code === 0, `exit: ${JSON.stringify(end)} ${l.stderr}`);
    const session = [...fake.state.launcherSessions.values()].find((x) => x.user_id === bob.id);
    const parting = [["/rooms/leave", "POST"], ["/presence/offline", "POST"], [`/launcher/sessions/${session.id}/close`, "POST"]];
    for (const [route, method] of parting) {
      const got = fake.calls(route, method).filter((r) => r.userId === bob.id);
      check(got.length === 1, `${route} arrived ${got.length} times`);
      check(got[0].status >= 200 && got[0].status < 300, `${route} answered ${got[0].status}`);
      check(got[0].at - closedAt < 3000, `${route} arrived ${got[0].at - closedAt} ms after the close`);
    }
    check(!fake.state.rooms.get(room.id).members.some((m) => m.user_id === bob.id), "Bob is still in the room");
    check(session.closed_at, "the launcher session is open");
    check(!fake.issued.some((t) => l.stderr.includes(t)), "a token in the launcher's output");
  } finally {
    await fake.close();
    rmSync(roomHome, { recursive: true, force: true });
  }
});

// ---- The main screens in the window, against the same screens in the page tests' Chromium ----

// Put into the window's page as each document is created (in the state report's world of its own):
// every animation frame from the first one on, the page's visible text is looked at, and text in
// Cyrillic letters is noted with its time.
const FRAME_RECORDER = `(() => {
  const rec = { frames: 0, painted: 0, russian: [] };
  globalThis.__tarnwickFrames = rec;
  const look = () => {
    rec.frames += 1;
    const text = document.body ? document.body.innerText : "";
    if (text.trim()) rec.painted += 1;
    const line = text.split("\\n").find((l) => /[\\u0400-\\u04FF]/.test(l) && l.trim() !== "Русский");
    if (line && rec.russian.length < 5) rec.russian.push({ at: Math.round(performance.now()), line: line.slice(0, 80) });
    if (performance.now() < 60000) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

// A driver for a Playwright page of the page tests' browser.
function pageDriver(page, dir) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg ?? null),
    resize: (width, height) => page.setViewportSize({ width, height }),
    shoot: (name) => page.screenshot({ path: path.join(dir, `chromium-${name}.png`) }),
  };
}

// Whether process `pid` still runs (a zombie waiting for its reaper has ended).
function runs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

await test("a game started in the window plays on when the title bar's close ends the launcher, and the next start takes it back", async () => {
  const { buildGameJar, plantRuntime, startGameServices } = await import("../../ui/e2e/fakes/stand-in-game.mjs");
  const clientJar = buildGameJar();
  if (!clientJar) {
    console.log("     skipped: no JDK with javac and jar on this machine");
    return;
  }
  const services = await startGameServices(clientJar);
  const gameHome = playerHome("game");
  const dead = "http://127.0.0.1:1";
  const env = { ...services.env, TARNWICK_NEWS_URL: dead, TARNWICK_NEWS_MIRROR_URL: dead, TARNWICK_MODRINTH_API_URL: dead, PLATFORM_API_BASE_URL: dead };
  const recordFile = path.join(gameHome, "data", "Tarnwick", "running-game.json");
  let game = null;
  try {
    // The player's build, made through the headless launcher's commands on the same folders.
    const { backEnd, withRealShell } = await import("../../ui/e2e/fakes/real-shell.mjs");
    let profile;
    await withRealShell({ env: services.env, home: path.join(gameHome, "data") }, async ({ page }) => {
      await backEnd(page, "add_launcher_account", { nickname: "Steve" });
      profile = await backEnd(page, "create_profile", { name: "Outlived", gameVersion: "1.20.1", loader: "vanilla" });
      await backEnd(page, "set_selected_profile", { id: profile.id });
      await backEnd(page, "install_version", { versionId: "1.20.1", versionUrl: `${services.url}/v/1.20.1.json` });
    });
    plantRuntime(path.join(gameHome, "data", "Tarnwick", "game"));
    writeFileSync(path.join(profile.directory, "mode.txt"), "wait");

    const l = new Launcher(display, gameHome, null, env);
    let s = await l.until("Play in the window", (st) => st.page_loaded && inside(st, "play") && inside(st, "close"), 60000);
    press(s, "play");
    s = await l.until("the game running: Stop shown", (st) => inside(st, "stop"), 60000);
    await waitFor("the game's own child named", () => existsSync(path.join(profile.directory, "child.pid")), 30000);
    game = JSON.parse(readFileSync(recordFile, "utf8")).pid;

    // The title bar's close ends the launcher; its game plays on.
    press(s, "close");
    const end = await l.exitStatus();
    check(end.code === 0, `exit: ${JSON.stringify(end)} ${l.stderr}`);
    check(runs(game), "the game ended with the launcher");

    const next = new Launcher(display, gameHome, null, env);
    s = await next.until("the taken-back game running: Stop shown", (st) => st.page_loaded && inside(st, "stop") && inside(st, "close"), 60000);
    // A second launch (a desktop shortcut's start, forwarded to this launcher) is refused as this
    // launcher's own game.
    check(await next.secondStart(["--launch-profile", profile.id]) === 0, "the second start did not hand over");
    s = await next.until("the second launch refused", (st) => (st.elements.errorToast?.text ?? "").includes("Игра уже запущена из этого лаунчера. Сначала остановите её.") && inside(st, "stop"), 30000);
    press(s, "stop");
    await next.until("Play again after Stop", (st) => inside(st, "play"), 30000);
    await waitFor("the game ended and its record removed", () => !runs(game) && !existsSync(recordFile), 15000);
    game = null;
    next.proc.kill("SIGTERM");
    await next.exitStatus();
  } finally {
    if (game !== null) {
      try {
        process.kill(-game, "SIGKILL");
      } catch {
        /* gone already */
      }
    }
    await services.close();
    rmSync(gameHome, { recursive: true, force: true });
  }
});

// The player of the tour: an English player who has not been through the first-start wizard, with
// one Fabric profile; Modrinth answers with what it really sent for Fabric API.
async function tourFixture() {
  const { startModrinthFake } = await import("../../ui/e2e/fakes/modrinth.mjs");
  const { apiReal } = await import("../../ui/e2e/fakes/api-real.mjs");
  const { storedZip } = await import("../../ui/e2e/packs.mjs");
  const mr = await startModrinthFake();
  // Fabric's meta service as it answers: the real game and loader lists.
  const { startFake } = await import("../../ui/e2e/fakes/server.mjs");
  const { serveFabric } = await import("../../ui/e2e/fakes/stand-in-game.mjs");
  const { apiRealText } = await import("../../ui/e2e/fakes/api-real.mjs");
  const fabric = await startFake();
  const fabricEnv = serveFabric(fabric, ["0.16.5"]);
  fabric.route("/fabric/v2/versions/loader", { body: apiRealText("fabric/versions-loader.json") });
  const docHit = apiReal("modrinth/doc-search.json").hits[0];
  mr.state.hits = [{ ...docHit, project_id: "P7dR8mSH", slug: "fabric-api", title: "Fabric API", icon_url: "" }];
  mr.addProject("P7dR8mSH", { project: { ...apiReal("modrinth/project-fabric-api.json", mr.url), icon_url: "", gallery: [] }, versions: [] });
  const seed = (dataDir) => {
    const instance = path.join(dataDir, "Tarnwick", "game", "instances", "p1");
    mkdirSync(instance, { recursive: true });
    writeFileSync(path.join(instance, "config.json"), JSON.stringify({ id: "p1", name: "Tour", game_version: "1.20.1", loader: "fabric", created_at: 1 }));
    // A mod whose file name is longer than its row at either size.
    mkdirSync(path.join(instance, "mods"), { recursive: true });
    writeFileSync(path.join(instance, "mods", `a-mod-whose-file-name-${"runs-on-and-on-".repeat(8)}1.0.jar`), storedZip({ "readme.txt": "no metadata" }));
  };
  const env = {
    ...fabricEnv,
    TARNWICK_MODRINTH_API_URL: mr.url,
    TARNWICK_GAME_META_URL: gameMetaUrl,
    TARNWICK_NEWS_URL: "http://127.0.0.1:1",
    TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1",
    PLATFORM_API_BASE_URL: "http://127.0.0.1:1",
  };
  return { mr, fabric, seed, env, settings: { onboarding_completed: false, interface_language: "en" } };
}

const tourProblems = (seen) => Object.entries(seen).flatMap(([stop, { problems }]) => problems.map((p) => `${stop}: ${p}`));

await test("the main screens in the window: layout at both sizes, the flat skin without WebGL, no Russian for an English player, the same boxes as in Chromium", async () => {
  const { tour, boxDifferences } = await import("./screen_tour.mjs");
  const fx = await tourFixture();
  const tourHome = mkdtempSync(path.join(tmpdir(), "tarnwick-desktop-tour-"));
  const started = Date.now();
  try {
    mkdirSync(path.join(tourHome, "data", "Tarnwick"), { recursive: true });
    writeFileSync(path.join(tourHome, "data", "Tarnwick", "settings.json"), JSON.stringify(fx.settings));
    fx.seed(path.join(tourHome, "data"));
    const recorder = path.join(tourHome, "frames.js");
    writeFileSync(recorder, FRAME_RECORDER);
    const askFile = path.join(tourHome, "ask.json");
    const l = new Launcher(display, tourHome, null, {
      ...fx.env,
      TARNWICK_SHELL_STATE_SCRIPT: recorder,
      TARNWICK_SHELL_STATE_ASK: askFile,
      // No WebGL in the window, whatever this display offers.
      QTWEBENGINE_CHROMIUM_FLAGS: "--disable-webgl",
    });
    await l.until("the page loaded", (s) => s.page_loaded && s.window.visible, 60000);
    const drv = windowDriver(l, askFile);
    const inWindow = await tour(drv);
    const frames = await drv.evaluate(() => globalThis.__tarnwickFrames ?? null);
    check(fx.fabric.requests.some((r) => r.path.startsWith("/fabric/v2/")), "the tour's Fabric lists were not asked of the loopback fake");
    l.proc.kill("SIGTERM");
    await l.exitStatus();
    writeFileSync(path.join(artifacts, "window-tour.json"), JSON.stringify({ frames, screens: inWindow }, null, 1));
    check(frames && frames.painted > 10, `the frame recorder saw too little: ${JSON.stringify(frames)}`);
    check(frames.russian.length === 0, `Russian text in the window's frames: ${JSON.stringify(frames.russian)}`);

    // The same player's next start goes from the loading screen straight to the main screen.
    rmSync(askFile, { force: true });
    const next = new Launcher(display, tourHome, null, { ...fx.env, TARNWICK_SHELL_STATE_SCRIPT: recorder, TARNWICK_SHELL_STATE_ASK: askFile });
    await next.until("the page loaded", (s) => s.page_loaded && s.window.visible, 60000);
    const nextDrv = windowDriver(next, askFile);
    const again = await waitFor("the main screen of the next start", async () => {
      const r = await nextDrv.evaluate(() => (document.querySelector('[data-testid="play-tab"] [data-testid="main-button"]') ? globalThis.__tarnwickFrames : null));
      return r && r.painted > 0 ? r : null;
    });
    next.proc.kill("SIGTERM");
    await next.exitStatus();
    check(again.russian.length === 0, `Russian text in the next start's frames: ${JSON.stringify(again.russian)}`);
    const windowMs = Date.now() - started;

    const problems = tourProblems(inWindow);
    check(problems.length === 0, `layout problems in the window:\n       ${problems.join("\n       ")}`);

    // The same tour in the page tests' browser, against the headless launcher with the same files.
    const { withRealShell } = await import("../../ui/e2e/fakes/real-shell.mjs");
    let inChromium;
    await withRealShell({ env: fx.env, settings: fx.settings, seed: fx.seed, ready: '[data-testid="onboarding"]' }, async ({ page }) => {
      inChromium = await tour(pageDriver(page, artifacts));
    });
    writeFileSync(path.join(artifacts, "chromium-tour.json"), JSON.stringify(inChromium, null, 1));
    const chromiumProblems = tourProblems(inChromium);
    check(chromiumProblems.length === 0, `layout problems in Chromium:\n       ${chromiumProblems.join("\n       ")}`);
    const differ = boxDifferences(inWindow, inChromium);
    check(differ.length === 0, `boxes that differ between the window and Chromium:\n       ${differ.slice(0, 40).join("\n       ")}`);
    console.log(`     (the window's tour took ${Math.round(windowMs / 1000)} s, both ${Math.round((Date.now() - started) / 1000)} s)`);
  } finally {
    await fx.mr.close?.();
    await fx.fabric.close?.();
    const { closeShared } = await import("../../ui/e2e/support.mjs");
    await closeShared();
    rmSync(tourHome, { recursive: true, force: true });
  }
});

cleanup();
rmSync(home, { recursive: true, force: true });
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);

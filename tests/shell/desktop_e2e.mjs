// The real Qt window on a desktop of its own: Xvfb with openbox as the window manager and trayer as
// the tray host, the pointer and keys driven by xdotool. What the shell does is read from its own
// state report (TARNWICK_SHELL_STATE_FILE), the files it writes and its exit status.
//   node desktop_e2e.mjs TARNWICK GRAB_SCREEN ARTIFACT_DIR
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";

const [bin, grab, artifacts] = process.argv.slice(2);
mkdirSync(artifacts, { recursive: true });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const children = [];
let failures = 0;

function cleanup() {
  for (const c of children.reverse()) if (c.exitCode === null) c.kill("SIGKILL");
}
process.on("exit", cleanup);

async function startDisplay() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  children.push(xvfb);
  const display = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.on("exit", () => reject(new Error("Xvfb did not start")));
  });
  return display;
}

function x(display, tool, args) {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
}

async function waitFor(what, fn, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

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
  constructor(display, home, view) {
    this.stateFile = path.join(home, "shell-state.json");
    rmSync(this.stateFile, { force: true });
    const env = {
      ...process.env,
      DISPLAY: display,
      XDG_DATA_HOME: path.join(home, "data"),
      XDG_CONFIG_HOME: path.join(home, "config"),
      XDG_RUNTIME_DIR: path.join(home, "runtime"),
      QTWEBENGINE_DISABLE_SANDBOX: "1",
      TARNWICK_SHELL_STATE_FILE: this.stateFile,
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
  async until(what, pred, timeoutMs) {
    return waitFor(what, () => {
      if (this.proc.exitCode !== null) throw new Error(`the launcher exited: ${this.stderr}`);
      const s = this.state();
      return pred(s) ? s : false;
    }, timeoutMs);
  }
  async ready() {
    const s = await this.until("the window with its page", (s) => s.page_loaded && s.window.visible && s.window.width > 0, 60000);
    // React renders the page's first frame and the start-up calls settle.
    await sleep(1500);
    return s;
  }
  async exitStatus(timeoutMs = 15000) {
    const timer = sleep(timeoutMs).then(() => ({ code: "timeout" }));
    return Promise.race([this.exited, timer]);
  }
}

const running = [];

async function test(name, fn) {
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

const display = await startDisplay();
const wm = spawn("openbox", ["--sm-disable"], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
children.push(wm);
await waitFor("the window manager", () => x(display, "xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).includes("window id"));
const trayHost = spawn(
  "trayer",
  ["--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "64", "--height", "32", "--SetDockType", "true"],
  { env: { ...process.env, DISPLAY: display }, stdio: "ignore" },
);
children.push(trayHost);
await sleep(500);

const pointer = {
  move: (px, py) => x(display, "xdotool", ["mousemove", String(Math.round(px)), String(Math.round(py))]),
  click: (px, py, button = 1) => {
    pointer.move(px, py);
    x(display, "xdotool", ["click", String(button)]);
  },
  key: (...keys) => x(display, "xdotool", ["key", ...keys]),
};
// Asks the window manager to bring the launcher's main window forward (un-minimizing it).
const activate = (l) => {
  const ids = x(display, "xdotool", ["search", "--pid", String(l.proc.pid), "--name", "^Tarnwick$"]).split(/\s+/).filter(Boolean);
  for (const id of ids) {
    try {
      x(display, "xdotool", ["windowactivate", "--sync", id]);
    } catch {
      /* not every window of the process can be activated */
    }
  }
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

// The frameless window's own title bar: 36 px high, the three window buttons (44 px each) at its
// right end, close last.
const titleY = (s) => s.window.y + 18;
const buttonX = (s, fromRight) => s.window.x + s.window.width - 44 * fromRight + 22;

let dragged;
await test("the title bar drags the window; minimize, maximize and close work", async () => {
  const l = new Launcher(display, home, null);
  const start = await l.ready();
  screenshot("desktop-main.png");
  await waitFor("the page's presence on the fake Discord", () => l.discord.activities().some((a) => a !== null));

  // Drag from an empty part of the bar.
  const from = { x: start.window.x + 520, y: titleY(start) };
  pointer.move(from.x, from.y);
  x(display, "xdotool", ["mousedown", "1"]);
  await sleep(400);
  for (let i = 1; i <= 10; i++) {
    pointer.move(from.x + 12 * i, from.y + 9 * i);
    await sleep(40);
  }
  await sleep(300);
  x(display, "xdotool", ["mouseup", "1"]);
  dragged = await l.until("the window to follow the drag", (s) => near(s.window.x, start.window.x + 120) && near(s.window.y, start.window.y + 90));

  pointer.click(buttonX(dragged, 2), titleY(dragged));
  const max = await l.until("maximized", (s) => s.window.maximized && s.window.width > dragged.window.width);
  await sleep(300);
  pointer.click(buttonX(max, 2), titleY(max));
  const back = await l.until("restored from maximized", (s) => !s.window.maximized && s.window.width === dragged.window.width);
  check(near(back.window.x, dragged.window.x) && near(back.window.y, dragged.window.y), `restored elsewhere: ${JSON.stringify(back.window)}`);

  pointer.click(buttonX(back, 3), titleY(back));
  await l.until("minimized", (s) => s.window.minimized);
  activate(l);
  const shown = await l.until("shown again", (s) => !s.window.minimized && s.window.visible);
  await sleep(300);

  // Minimize-to-tray is off by default: closing ends the launcher with status 0.
  pointer.click(buttonX(shown, 1), titleY(shown));
  const end = await l.exitStatus();
  check(end.code === 0, `exit: ${JSON.stringify(end)} ${l.stderr}`);
  check(l.discord.activities().at(-1) === null, "the presence was not cleared on close");

  const saved = JSON.parse(readFileSync(windowStateFile, "utf8")).main;
  check(saved && saved.x === shown.window.x && saved.y === shown.window.y && saved.width === shown.window.width,
    `window state saved: ${JSON.stringify(saved)} vs ${JSON.stringify(shown.window)}`);
});

await test("the next start restores the saved size and position", async () => {
  check(dragged, "needs the drag test");
  const l = new Launcher(display, home, null);
  const s = await l.ready();
  check(s.window.x === dragged.window.x && s.window.y === dragged.window.y && s.window.width === dragged.window.width,
    `restored at ${JSON.stringify(s.window)}, saved ${JSON.stringify(dragged.window)}`);
  l.proc.kill("SIGTERM");
  await l.exitStatus();
});

await test("the tray and the autostart entry follow set_settings; close hides, the tray brings back and quits", async () => {
  const l = new Launcher(display, home, "desktop-check");
  const start = await l.ready();
  const s0 = await l.until("the tray, hidden", (s) => s.tray.present && !s.tray.visible);
  check(s0.tray.host_available, "no tray host on the test desktop");
  check(s0.tray.tooltip === "Tarnwick", `tooltip ${s0.tray.tooltip}`);
  // The settings' default language is Russian.
  check(s0.tray.show === "Показать" && s0.tray.quit === "Выход", `labels ${s0.tray.show}/${s0.tray.quit}`);

  const button = (i) => ({ x: start.window.x + 160, y: start.window.y + 70 + 80 * i });
  const press = (i) => {
    const b = button(i);
    pointer.click(b.x, b.y);
  };

  press(0); // tray on, German
  let s = await l.until("the tray shown in German", (s) => s.tray.visible && s.tray.show === "Anzeigen" && s.tray.quit === "Beenden");
  check(s.window.visible, "turning the tray on leaves the window alone");

  const autostartFile = path.join(home, "config", "autostart", "Tarnwick.desktop");
  press(3);
  await waitFor("the autostart entry", () => existsSync(autostartFile));
  press(4);
  await waitFor("the autostart entry removed", () => !existsSync(autostartFile));

  // Closing hides the window to the tray; the launcher keeps running.
  activate(l);
  pointer.key("alt+F4");
  s = await l.until("hidden to the tray", (s) => !s.window.visible);
  await sleep(800);
  check(l.proc.exitCode === null, "closing ended the launcher");
  screenshot("desktop-tray.png");

  // A second start hands over its request and brings the hidden window back.
  const second = await Promise.race([l.secondStart(["--launch-profile", "P1"]), sleep(15000).then(() => "timeout")]);
  check(second === 0, `second start exit: ${second}`);
  await l.until("shown by the second start", (s) => s.window.visible);
  activate(l);
  pointer.key("alt+F4");
  await l.until("hidden to the tray again", (s) => !s.window.visible);

  // A right click does not show the window; a left click does.
  s = await l.until("the icon placed by the tray host", (s) => s.tray.width > 0);
  const icon = { x: s.tray.x + s.tray.width / 2, y: s.tray.y + s.tray.height / 2 };
  pointer.click(icon.x, icon.y, 3);
  await sleep(800);
  check(!l.state().window.visible, "a right click showed the window");
  pointer.key("Escape");
  await sleep(300);
  pointer.click(icon.x, icon.y, 1);
  await l.until("shown by the tray icon", (s) => s.window.visible);

  press(1); // tray off, English
  s = await l.until("the tray hidden, English", (s) => !s.tray.visible && s.tray.show === "Show" && s.tray.quit === "Quit");
  press(2); // tray on, Spanish
  s = await l.until("the tray shown in Spanish", (s) => s.tray.visible && s.tray.show === "Mostrar" && s.tray.quit === "Salir");

  // The quit entry ends the launcher with status 0 while the window is hidden.
  activate(l);
  pointer.key("alt+F4");
  await l.until("hidden to the tray again", (s) => !s.window.visible);
  s = await l.until("the icon placed", (s) => s.tray.width > 0);
  pointer.click(s.tray.x + s.tray.width / 2, s.tray.y + s.tray.height / 2, 3);
  await sleep(800);
  screenshot("desktop-tray-menu.png");
  pointer.key("Down", "Down", "Return");
  const end = await l.exitStatus();
  check(end.code === 0, `quit: ${JSON.stringify(end)} ${l.stderr}`);
});

cleanup();
rmSync(home, { recursive: true, force: true });
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);

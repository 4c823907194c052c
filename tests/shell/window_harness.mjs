// What the window tests and the window benchmarks share: a display of their own, bounded waits, the
// X tools, and a driver that asks the window's page questions through the shell's state report.
// A launcher handle `l` is { proc, stderr, state() }: its process, its standard error so far and its
// last state report (TARNWICK_SHELL_STATE_FILE, read anew each time).
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The desktop's programs and the launchers a window test starts end with it, however it ends: as
// usual, on an uncaught failure, or on a signal (CTest's timeout sends SIGTERM, Ctrl-C SIGINT). A
// signal would end Node at once without its exit handlers, so it is made an exit with the status a
// shell gives a process ended by it (128 + its number). Answers the function that ends them.
export function endChildrenOnExit(children) {
  const end = () => {
    for (const c of [...children].reverse()) if (c.exitCode === null && c.signalCode === null) c.kill("SIGKILL");
  };
  process.on("exit", end);
  for (const [signal, number] of [["SIGHUP", 1], ["SIGINT", 2], ["SIGTERM", 15]]) process.on(signal, () => process.exit(128 + number));
  return end;
}

// An Xvfb display of its own (the number it picked), kept in `children` to be ended by the caller.
// Without -noreset the server starts over each time its last client leaves, and drops a client
// that is connecting meanwhile: the first short look at the screen (xprop) could leave as openbox
// connects, which then ended with "Failed to open the display".
export async function startDisplay(children, screen = "1600x1000x24") {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"], {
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

// The desktop's own programs (window manager, tray host) run with a home and XDG folders of their own:
// two window tests at once must not share openbox's log and configuration or GTK's and fontconfig's
// per-user files, which each start writes. The folders go when the test process ends.
const desktopHomes = [];
process.on("exit", () => {
  for (const home of desktopHomes) rmSync(home, { recursive: true, force: true });
});
export function desktopEnv(display) {
  const home = mkdtempSync(path.join(tmpdir(), "tarnwick-desktop-home-"));
  desktopHomes.push(home);
  const env = { ...process.env, DISPLAY: display, HOME: home };
  for (const [key, dir] of [["XDG_CONFIG_HOME", "config"], ["XDG_CACHE_HOME", "cache"], ["XDG_DATA_HOME", "data"], ["XDG_RUNTIME_DIR", "runtime"]]) {
    env[key] = path.join(home, dir);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  return env;
}

// openbox with a configuration file of its own, waited for until its start has ended. It marks the
// root window early in its start and only ends before that when it cannot have the display (no
// connection, or another window manager on it): then the wait names its exit and message.
//
// What reaches openbox (3.6) during the rest of its start, such as a client's map request, it reads
// into a queue of its own, which its main loop looks at only when another event comes in: a tray
// host started at the mark could wait for good with its panel unmapped. So the wait goes on until
// openbox has answered a request to show another desktop, which only its main loop does (its start
// shows the first). Each ask is one more event, so an ask held in that queue is answered as soon as
// the next one comes in. Then it is asked back to the first desktop, where its start left it; the
// desktop's switch pop-up is off in this configuration, so nothing else shows.
export async function startWindowManager(children, env) {
  const rc = path.join(env.XDG_CONFIG_HOME, "openbox", "rc.xml");
  mkdirSync(path.dirname(rc), { recursive: true });
  writeFileSync(rc, readFileSync("/etc/xdg/openbox/rc.xml", "utf8").replace(/<popupTime>\d+<\/popupTime>/, "<popupTime>0</popupTime>"));
  const wm = spawn("openbox", ["--sm-disable", "--config-file", rc], { env, stdio: ["ignore", "ignore", "pipe"] });
  children.push(wm);
  let errors = "";
  let ended = null;
  wm.stderr.on("data", (d) => (errors += d));
  // Once its output has closed, so that its last message is in.
  wm.on("close", (code, signal) => (ended = code ?? signal));
  // openbox writes its messages to its log (its standard error may stay empty).
  const log = () => {
    try {
      return readFileSync(path.join(env.XDG_CACHE_HOME, "openbox", "openbox.log"), "utf8");
    } catch {
      return "";
    }
  };
  const running = () => {
    if (ended !== null) throw finalError(`openbox on ${env.DISPLAY} ended (${ended}): ${(errors + log()).trim() || "no message"}`);
  };
  await waitFor("the window manager", () => {
    running();
    return x(env.DISPLAY, "xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).includes("window id");
  });
  for (const desktop of [1, 0]) {
    await waitFor(`the window manager to show desktop ${desktop + 1}`, () => {
      running();
      x(env.DISPLAY, "xdotool", ["set_desktop", String(desktop)]);
      return x(env.DISPLAY, "xprop", ["-root", "_NET_CURRENT_DESKTOP"]).trim().endsWith(`= ${desktop}`);
    });
  }
  return wm;
}

// trayer as the tray host, docked at the bottom right, waited for until the window manager manages
// its panel where trayer asked for it: mapped, with the WM_STATE a window manager gives the windows
// it manages, at the screen's bottom right corner. A timeout names the panel's state.
export async function startTrayHost(children, env) {
  const width = 64, height = 32;
  const tray = spawn(
    "trayer",
    ["--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", String(width), "--height", String(height), "--SetDockType", "true"],
    { env, stdio: "ignore" },
  );
  children.push(tray);
  const screen = x(env.DISPLAY, "xwininfo", ["-root"]);
  const [screenWidth, screenHeight] = ["Width", "Height"].map((k) => Number(screen.match(new RegExp(`${k}: (\\d+)`))[1]));
  let seen = "no panel yet";
  try {
    await waitFor("the tray host's panel", () => {
      if (tray.exitCode !== null) throw finalError(`the tray host exited with ${tray.exitCode}`);
      const panel = trayPanel(env.DISPLAY);
      if (!panel) return false;
      seen = JSON.stringify(panel);
      return panel.viewable && panel.managed && panel.x === screenWidth - width && panel.y === screenHeight - height;
    });
  } catch (e) {
    e.message += ` (the panel: ${seen})`;
    throw e;
  }
  return tray;
}

// trayer's panel window (WM_CLASS "panel", "trayer"): its map state, whether a window manager
// manages it, and its place on screen.
function trayPanel(display) {
  const ids = x(display, "xdotool", ["search", "--classname", "^panel$"]).split(/\s+/).filter(Boolean);
  for (const id of ids) {
    if (!x(display, "xprop", ["-id", id, "WM_CLASS"]).includes('"panel", "trayer"')) continue;
    const info = x(display, "xwininfo", ["-id", id]);
    const at = (k) => Number(info.match(new RegExp(`${k}: +(-?\\d+)`))?.[1]);
    return {
      id,
      viewable: info.includes("Map State: IsViewable"),
      managed: x(display, "xprop", ["-id", id, "WM_STATE"]).includes("window state: Normal"),
      x: at("Absolute upper-left X"),
      y: at("Absolute upper-left Y"),
      width: at("Width"),
      height: at("Height"),
    };
  }
  return null;
}

export function x(display, tool, args) {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
}

// A failure no wait can outlast (a program that ended): it ends a wait at once.
export const finalError = (message) => Object.assign(new Error(message), { final: true });

// Every wait is bounded generously: on a busy two-core machine the window, its page and the X tools
// each take many times what they take alone, and a wait is ended by the state it waits for.
export async function waitFor(what, fn, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      if (e?.final) throw e;
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${String(last?.stack ?? JSON.stringify(last))})`);
}

// A driver of screen_tour.mjs for the window: scripts go through the state report's question file
// (TARNWICK_SHELL_STATE_ASK), sizes through the window manager, pictures of the screen to `artifacts`.
export function windowDriver(l, askFile, display, artifacts) {
  let asked = 0;
  const windowId = () => {
    const { width, height } = l.state().window;
    const ids = x(display, "xdotool", ["search", "--pid", String(l.proc.pid), "--name", "^Tarnwick$"]).split(/\s+/).filter(Boolean);
    return ids.find((id) => {
      const g = x(display, "xdotool", ["getwindowgeometry", "--shell", id]);
      return g.includes(`WIDTH=${width}\n`) && g.includes(`HEIGHT=${height}\n`);
    });
  };
  const drv = {
    // `world`: "page" runs `fn` among the page's own scripts (its bridge), else in a world of its own.
    async evaluate(fn, arg, shot, world) {
      const id = ++asked;
      const script = `(function(){try{return JSON.stringify({v:(${fn.toString()})(${JSON.stringify(arg ?? null)})});}catch(e){return JSON.stringify({error:String(e&&e.stack||e)});}})()`;
      writeFileSync(`${askFile}.tmp`, JSON.stringify({ id, script, ...(shot ? { shot } : {}), ...(world ? { world } : {}) }));
      renameSync(`${askFile}.tmp`, askFile);
      // Read often: a tour asks hundreds of questions in a row.
      let s;
      for (const end = Date.now() + 30000; ; await sleep(10)) {
        if (l.proc.exitCode !== null) throw new Error(`the launcher exited: ${l.stderr}`);
        try {
          s = l.state();
          if (s.answer?.id === id) break;
        } catch {
          /* the report is being replaced */
        }
        if (Date.now() > end) throw new Error(`timed out waiting for the page's answer to question ${id}`);
      }
      const answer = JSON.parse(s.answer.value ?? '{"error":"no answer"}');
      if (answer.error) throw new Error(`in the window's page: ${answer.error}`);
      return answer.v ?? null;
    },
    async resize(width, height) {
      const fits = () => drv.evaluate(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
      if (await fits()) return;
      x(display, "xdotool", ["windowsize", windowId(), String(width), String(height)]);
      await waitFor(`the page at ${width}x${height}`, fits, 30000);
    },
    // The shell saves the window as the screen shows it.
    async shoot(name) {
      await drv.evaluate(() => true, null, path.join(artifacts, `window-${name}.png`));
    },
  };
  return drv;
}

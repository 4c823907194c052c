// What the window tests and the window benchmarks share: a display of their own, bounded waits, the
// X tools, and a driver that asks the window's page questions through the shell's state report.
// A launcher handle `l` is { proc, stderr, state() }: its process, its standard error so far and its
// last state report (TARNWICK_SHELL_STATE_FILE, read anew each time).
import { spawn, execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// An Xvfb display of its own (the number it picked), kept in `children` to be ended by the caller.
export async function startDisplay(children, screen = "1600x1000x24") {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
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
// per-user files, which each start writes.
export function desktopEnv(display) {
  const home = mkdtempSync(path.join(tmpdir(), "tarnwick-desktop-home-"));
  const env = { ...process.env, DISPLAY: display, HOME: home };
  for (const [key, dir] of [["XDG_CONFIG_HOME", "config"], ["XDG_CACHE_HOME", "cache"], ["XDG_DATA_HOME", "data"], ["XDG_RUNTIME_DIR", "runtime"]]) {
    env[key] = path.join(home, dir);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  return env;
}

// openbox with a configuration file of its own, waited for until it manages the screen. It marks the
// root window early in its start and only ends before that when it cannot have the display (no
// connection, or another window manager on it): then the wait names its exit and message.
export async function startWindowManager(children, env) {
  const rc = path.join(env.XDG_CONFIG_HOME, "openbox", "rc.xml");
  mkdirSync(path.dirname(rc), { recursive: true });
  copyFileSync("/etc/xdg/openbox/rc.xml", rc);
  const wm = spawn("openbox", ["--sm-disable", "--config-file", rc], { env, stdio: ["ignore", "ignore", "pipe"] });
  children.push(wm);
  let errors = "";
  wm.stderr.on("data", (d) => (errors += d));
  await waitFor("the window manager", () => {
    if (wm.exitCode !== null || wm.signalCode !== null) {
      throw new Error(`openbox on ${env.DISPLAY} ended (${wm.exitCode ?? wm.signalCode}): ${errors.trim() || "no message"}`);
    }
    return x(env.DISPLAY, "xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).includes("window id");
  });
  return wm;
}

// trayer as the tray host, docked at the bottom right, waited for until its panel shows.
export async function startTrayHost(children, env) {
  const tray = spawn(
    "trayer",
    ["--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "64", "--height", "32", "--SetDockType", "true"],
    { env, stdio: "ignore" },
  );
  children.push(tray);
  await waitFor("the tray host's panel", () => {
    if (tray.exitCode !== null) throw new Error(`the tray host exited with ${tray.exitCode}`);
    return x(env.DISPLAY, "xdotool", ["search", "--onlyvisible", "--class", "trayer"]).trim();
  });
  return tray;
}

export function x(display, tool, args) {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
}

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
    async evaluate(fn, arg, shot) {
      const id = ++asked;
      const script = `(function(){try{return JSON.stringify({v:(${fn.toString()})(${JSON.stringify(arg ?? null)})});}catch(e){return JSON.stringify({error:String(e&&e.stack||e)});}})()`;
      writeFileSync(`${askFile}.tmp`, JSON.stringify({ id, script, ...(shot ? { shot } : {}) }));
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

// The window's memory against a blank Qt WebEngine page, both running at once on one Xvfb display
// and read at the same moments: the proportional set size (PSS, /proc/<pid>/smaps_rollup) of every
// process of each (the browser process with Qt WebEngine's in-process GPU and network services, the
// renderer, the utility processes, the zygotes), summed, after the windows have settled. The
// launcher is measured on its main screen, idle; with --session it then goes through a scripted session (the main screens, a platform sign-in, an install, a play of the launch
// tests' stand-in game, catalog browsing), round after round until the time is up, and is measured
// again on its main screen. The game's own process is not the window's and is not counted.
//
//   taskset -c 2-7 flock /tmp/tarnwick-fixed-ports.lock \
//     node bench/window_memory.mjs build/src/tarnwick build/bench/bench_blank_web_page [options]
//
//   --settle S     seconds a window is left alone before it is measured (30)
//   --session M    the scripted session, M minutes long (the goal's session is 10; left out unless given)
//   --samples N    readings a measurement takes, 2 s apart; the smallest counts (3)
//   --json FILE    the figures as JSON as well
//   --flags "..."  Chromium switches for the launcher's view (QTWEBENGINE_CHROMIUM_FLAGS), for trying
//                  a setting without a rebuild; --blank-flags the same for the blank page
//                  (the window's own flags, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, come after these,
//                  so their --js-flags wins: give other script engine flags through --env with that
//                  variable, the window's default flags included)
//   --env K=V      more of the launcher's environment (repeatable), WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS say
//   --trace        the window's figures after each round of the session
//   --steps LIST   only these steps of a round (tour,signin,install,catalog; "asks": the harness's
//                  questions alone), while looking for what grows
//   --collect      a full garbage collection of the page before the last reading (with --expose-gc
//                  in the view's script flags, through --env)
//
// It prints the blank page's figure, the launcher's idle figure, their difference and ratio, and
// with a session the session figure against the idle one. Not part of CI: the goals are the
// difference to the blank page (at most 70 MiB) and the session's growth (at most 30 MiB).
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { desktopEnv, endChildrenOnExit, sleep, startDisplay, startWindowManager, waitFor, windowDriver, x } from "../tests/shell/window_harness.mjs";

const argv = process.argv.slice(2);
const [bin, blankBin] = argv.filter((a, i) => !a.startsWith("--") && !(argv[i - 1] ?? "").startsWith("--"));
const option = (name, fallback) => {
  const at = argv.indexOf(`--${name}`);
  return at >= 0 ? argv[at + 1] : fallback;
};
if (!bin || !blankBin || !existsSync(bin) || !existsSync(blankBin)) {
  console.error("usage: node bench/window_memory.mjs TARNWICK BLANK_WEB_PAGE [--settle S] [--session M] [--samples N] [--json FILE]");
  process.exit(2);
}
const settleS = Number(option("settle", "30"));
const sessionMin = Number(option("session", "0"));
const samples = Number(option("samples", "3"));
const jsonOut = option("json", "");
const launcherFlags = option("flags", "");
const blankFlags = option("blank-flags", "");
// --env K=V (repeatable): more of the launcher's environment.
const extraEnv = Object.fromEntries(argv.flatMap((a, i) => (argv[i - 1] === "--env" ? [[a.slice(0, a.indexOf("=")), a.slice(a.indexOf("=") + 1)]] : [])));
// --trace: the figures after each round of the session.
const trace = argv.includes("--trace");
// --steps tour,signin,install,catalog: only these steps in each round (while looking for what grows).
const steps = new Set(option("steps", "tour,signin,install,catalog").split(","));
const MiB = 1024 * 1024;

const children = [];
const cleanup = endChildrenOnExit(children);

// ---- Reading the processes ----

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return -1;
  }
}

// `root` and every process under it, but for the game (a java process) and what runs under it.
function processTree(root) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) if (/^\d+$/.test(name)) parents.set(Number(name), parentOf(Number(name)));
  const kids = new Map();
  for (const [pid, ppid] of parents) kids.set(ppid, [...(kids.get(ppid) ?? []), pid]);
  const out = [];
  // A renderer is forked from a zygote and keeps its command line: a zygote's child is a renderer.
  const walk = (pid, parentType) => {
    let cmd;
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    } catch {
      return;
    }
    const exe = path.basename(cmd[0] ?? "");
    if (exe === "java" || exe === "sh" || exe === "sleep") return;
    let type = cmd.find((a) => a.startsWith("--type="))?.slice(7) ?? (pid === root ? "browser" : exe);
    if (type === "zygote" && parentType === "zygote") type = "renderer";
    out.push({ pid, type });
    for (const k of kids.get(pid) ?? []) walk(k, type);
  };
  walk(root, null);
  return out;
}

function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0) * 1024;
    return { pss: kb("Pss"), private: kb("Private_Clean") + kb("Private_Dirty"), rss: kb("Rss") };
  } catch {
    return null;
  }
}

// A process's PSS by kind of mapping: the malloc heap, other anonymous memory, shared memory
// (memfd, /dev/shm: pictures and tiles passed between processes), the GPU driver's, files.
function mappingKinds(pid) {
  const out = {};
  let kind = "anon";
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return out;
  }
  for (const line of text.split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      const name = head[1];
      kind = name === "" ? "anon" : name === "[heap]" ? "heap" : /memfd|\/dev\/shm|SYSV/.test(name) ? "shm" : /\/dev\/dri|drm/.test(name) ? "gpu" : name.startsWith("[") ? "anon" : "file";
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) out[kind] = (out[kind] ?? 0) + Number(pss[1]) * 1024;
  }
  return out;
}
const kindsText = (k) => Object.entries(k).sort((a, b) => b[1] - a[1]).map(([n, v]) => `${n} ${(v / MiB).toFixed(0)}`).join(" ");

// PSS, private memory and RSS of the tree, in total and by process type.
function readTree(root) {
  const byType = {};
  const total = { pss: 0, private: 0, rss: 0, processes: 0 };
  for (const { pid, type } of processTree(root)) {
    const r = rollup(pid);
    if (!r) continue;
    const t = (byType[type] ??= { pss: 0, private: 0, count: 0 });
    t.pss += r.pss;
    t.private += r.private;
    t.count += 1;
    total.pss += r.pss;
    total.private += r.private;
    total.rss += r.rss;
    total.processes += 1;
  }
  return { ...total, byType };
}

// Both windows are left alone for `settleS` seconds, then read `samples` times, 2 s apart, each time
// one right after the other, so that both meet the same sharing of library pages with whatever else
// runs on the machine; for each the smallest PSS counts (a reading that meets a collection or a paint
// under way is higher than the window's resting figure).
async function measure(trees) {
  await sleep(settleS * 1000);
  const best = {};
  for (let i = 0; i < samples; i++) {
    if (i) await sleep(2000);
    for (const [label, root] of Object.entries(trees)) {
      const r = readTree(root);
      if (!best[label] || r.pss < best[label].pss) best[label] = r;
    }
  }
  for (const [label, r] of Object.entries(best)) {
    const types = Object.entries(r.byType)
      .sort((a, b) => b[1].pss - a[1].pss)
      .map(([t, v]) => `${t}${v.count > 1 ? `×${v.count}` : ""} ${(v.pss / MiB).toFixed(1)}`)
      .join(", ");
    console.log(`${label.padEnd(28)} PSS ${(r.pss / MiB).toFixed(1).padStart(6)} MiB  private ${(r.private / MiB).toFixed(1).padStart(6)} MiB  ${r.processes} processes (${types})`);
    if (trace) console.log(`    ${processTree(trees[label]).filter((p) => p.type === "browser" || p.type === "renderer").map((p) => `${p.type}: ${kindsText(mappingKinds(p.pid))}`).join("; ")}`);
  }
  return best;
}

const load = () => `load ${loadavg().map((l) => l.toFixed(1)).join(" ")} on ${cpus().length} cores`;

// ---- The display ----

const display = await startDisplay(children, "1600x1000x24");
await startWindowManager(children, desktopEnv(display));
const baseEnv = { ...process.env, DISPLAY: display, QTWEBENGINE_DISABLE_SANDBOX: "1" };
delete baseEnv.WAYLAND_DISPLAY;
delete baseEnv.QTWEBENGINE_CHROMIUM_FLAGS;
console.log(`window memory, ${settleS} s settle, ${samples} readings; ${load()}`);

// ---- The blank page, left running beside the launcher ----

const blankHome = mkdtempSync(path.join(tmpdir(), "tarnwick-blank-"));
const blankProc = spawn(blankBin, [], {
  env: { ...baseEnv, ...(blankFlags ? { QTWEBENGINE_CHROMIUM_FLAGS: blankFlags } : {}), XDG_RUNTIME_DIR: blankHome, XDG_CACHE_HOME: blankHome, XDG_DATA_HOME: blankHome },
  stdio: "ignore",
});
children.push(blankProc);
await waitFor("the blank page's window", () => x(display, "xdotool", ["search", "--onlyvisible", "--pid", String(blankProc.pid), "--name", "^blank$"]).trim());
await waitFor("the blank page's renderer", () => processTree(blankProc.pid).some((p) => p.type === "renderer"));
const BLANK = "blank Qt WebEngine page";

// ---- The launcher ----

const { startModrinthFake } = await import("../ui/e2e/fakes/modrinth.mjs");
const { apiReal } = await import("../ui/e2e/fakes/api-real.mjs");
const { startFakePlatform } = await import("../ui/e2e/fakes/platform.mjs");
const { buildGameJar, plantRuntime, startGameServices } = await import("../ui/e2e/fakes/stand-in-game.mjs");

// Modrinth: the real search answer's hits, each its own project with the real project's details and
// an icon that really loads (the launcher's own pack icon), over several pages.
const mr = await startModrinthFake();
const icon = readFileSync(new URL("../ui/public/launcher-assets/modpack_icon.png", import.meta.url));
mr.route("/icon.png", { body: icon, type: "image/png", headers: { "access-control-allow-origin": "*" } });
const realHits = [...apiReal("modrinth/search-emi-lava.json").hits, ...apiReal("modrinth/doc-search.json").hits];
const realProject = apiReal("modrinth/project-fabric-api.json", mr.url);
mr.state.hits = Array.from({ length: 60 }, (_, i) => {
  const h = realHits[i % realHits.length];
  const id = `P${String(i).padStart(7, "0")}`;
  mr.addProject(id, { project: { ...realProject, id, slug: `${h.slug}-${i}`, title: `${h.title} ${i}`, icon_url: `${mr.url}/icon.png?${i}`, gallery: [] }, versions: [] });
  return { ...h, project_id: id, slug: `${h.slug}-${i}`, title: `${h.title} ${i}`, icon_url: `${mr.url}/icon.png?${i}`, gallery: [] };
});
const platform = await startFakePlatform();
const player = platform.addUser({ nickname: "Bench", password: "password123" });
const friend = platform.addUser({ nickname: "Friend" });
platform.makeFriends(player, friend);
const gameJar = sessionMin > 0 ? buildGameJar() : null;
if (sessionMin > 0 && !gameJar) console.log("(no JDK with javac and jar: the session's play step is left out)");
const game = await startGameServices(gameJar ?? Buffer.from("a client jar"));

const home = mkdtempSync(path.join(tmpdir(), "tarnwick-window-memory-"));
const dataDir = path.join(home, "data");
const launcherData = path.join(dataDir, "Tarnwick");
mkdirSync(launcherData, { recursive: true });
writeFileSync(path.join(launcherData, "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en", show_console_on_launch: true }));
writeFileSync(path.join(launcherData, "accounts.json"), JSON.stringify({ active_id: "bench", accounts: [{ id: "bench", profile: { nickname: "Bench" } }] }));
const instance = path.join(launcherData, "game", "instances", "p1");
mkdirSync(instance, { recursive: true });
writeFileSync(path.join(instance, "config.json"), JSON.stringify({ id: "p1", name: "Bench", game_version: "1.20.1", loader: "vanilla", created_at: 1 }));
writeFileSync(path.join(instance, "mode.txt"), "exit 0");
plantRuntime(path.join(launcherData, "game"));

const askFile = path.join(home, "ask.json");
const launcher = {
  stateFile: path.join(home, "shell-state.json"),
  stderr: "",
  state() {
    return JSON.parse(readFileSync(this.stateFile, "utf8"));
  },
};
const env = {
  ...baseEnv,
  ...game.env,
  ...platform.env,
  XDG_DATA_HOME: dataDir,
  XDG_CONFIG_HOME: path.join(home, "config"),
  XDG_CACHE_HOME: path.join(home, "cache"),
  XDG_RUNTIME_DIR: path.join(home, "runtime"),
  TARNWICK_MODRINTH_API_URL: mr.url,
  TARNWICK_NEWS_URL: "http://127.0.0.1:1",
  TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1",
  TARNWICK_SHELL_STATE_FILE: launcher.stateFile,
  TARNWICK_SHELL_STATE_ASK: askFile,
  ...(launcherFlags ? { QTWEBENGINE_CHROMIUM_FLAGS: launcherFlags } : {}),
  ...extraEnv,
};
mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
launcher.proc = spawn(bin, [], { env, stdio: ["ignore", "ignore", "pipe"] });
launcher.proc.stderr.on("data", (d) => (launcher.stderr = (launcher.stderr + d).slice(-20000)));
children.push(launcher.proc);
await waitFor("the launcher's page", () => {
  if (launcher.proc.exitCode !== null) throw new Error(`the launcher exited: ${launcher.stderr}`);
  const s = launcher.state();
  return s.page_loaded && s.window.visible;
}, 90000);
const drv = windowDriver(launcher, askFile, display, home);
await drv.resize(1280, 720);

const shown = (sel) => {
  const e = document.querySelector(sel);
  if (!e) return false;
  const r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0;
};
const until = (what, fn, arg, timeoutMs = 60000) => waitFor(what, () => drv.evaluate(fn, arg), timeoutMs);
const waitShown = (sel, timeoutMs) => until(sel, shown, sel, timeoutMs);
const click = async (sel) => {
  await waitShown(sel);
  await drv.evaluate((s) => {
    document.querySelector(s).click();
    return true;
  }, sel);
};
// Types into a field as the player would: React hears the input event.
const type = async (sel, text) => {
  await waitShown(sel);
  await drv.evaluate(([s, t]) => {
    const e = document.querySelector(s);
    e.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(e, t);
    e.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  }, [sel, text]);
};
const MAIN_BUTTON = '[data-testid="play-tab"] [data-testid="main-button"]';
const mainScreen = async () => {
  await click('.sidebar [data-tab="play"]');
  await waitShown(MAIN_BUTTON);
  await until("the news strip settled", (s) => Boolean(document.querySelector(s)), '[data-testid="play-banner"]:not([data-state="loading"])');
};

await mainScreen();
const first = await measure({ [BLANK]: blankProc.pid, "launcher, main screen, idle": launcher.proc.pid });
const blank = first[BLANK];
const idle = first["launcher, main screen, idle"];
const report = { load: loadavg(), settleS, blank, idle };
const diff = (idle.pss - blank.pss) / MiB;
console.log(`idle main screen − blank page: ${diff.toFixed(1)} MiB (ratio ${(idle.pss / blank.pss).toFixed(3)}; goal ≤ 70 MiB)`);

// ---- The session ----

const { STOPS } = await import("../tests/shell/screen_tour.mjs");
// The screens of the tour after the first-start wizard (this player has been through it).
const tourStops = STOPS.slice(STOPS.findIndex((s) => s.name === "accounts"));

async function screenTour() {
  for (const stop of tourStops) {
    await stop.go(drv);
    await waitShown(stop.ready, 60000);
  }
}

async function signIn() {
  await click('.sidebar [data-tab="accounts"]');
  await click('[data-testid="account-settings"]');
  await click('[data-testid="accounts-section-platform"]');
  await type('[data-testid="platform-login"]', "Bench");
  await type('[data-testid="platform-password"] input, input[data-testid="platform-password"]', "password123");
  await click('[data-testid="platform-submit"]');
  await waitFor("the platform session", () => platform.calls("/launcher/sessions").some((r) => r.userId === player.id && r.status === 201), 60000);
  await drv.evaluate(() => {
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    return true;
  });
  await until("the accounts dialog closed", (s) => !document.querySelector(s), ".accounts-settings-dialog", 15000);
}

const played = { ok: 0, refused: 0 };
// Whether the launcher's game (a java process under it) still runs.
const gameRunning = () => {
  const under = (pid) => {
    for (const name of readdirSync("/proc")) {
      if (!/^\d+$/.test(name) || parentOf(Number(name)) !== pid) continue;
      try {
        if (path.basename(readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0")[0]) === "java") return true;
      } catch {
        continue;
      }
      if (under(Number(name))) return true;
    }
    return false;
  };
  return under(launcher.proc.pid);
};
const label = () => drv.evaluate((s) => document.querySelector(s)?.getAttribute("data-label") ?? null, MAIN_BUTTON);

async function installAndPlay() {
  await mainScreen();
  if ((await waitFor("the main button's action", label)) === "app.playAction.install") {
    await click(MAIN_BUTTON);
    await waitFor("the install", async () => (await label()) === "app.playAction.play", 120000);
  }
  if (!gameJar) return;
  await click(MAIN_BUTTON);
  // The game prints its lines and ends at once with code 0. The launcher refuses a start while any
  // Minecraft client runs on the machine (another launcher's test game, say): that play is counted
  // as refused and the session goes on.
  const started = await waitFor("the game started", () => existsSync(path.join(instance, "received.txt")), 30000).catch(() => false);
  if (!started) {
    played.refused += 1;
    return;
  }
  played.ok += 1;
  rmSync(path.join(instance, "received.txt"), { force: true });
  await waitFor("the game ended", () => !gameRunning(), 120000);
  await waitFor("the button offering Play again", async () => (await label()) === "app.playAction.play", 60000);
}

async function browseCatalog(round) {
  await click('.sidebar [data-tab="mods"]');
  await waitShown('[data-testid="mods-tab"] .mods-card');
  for (const query of ["", "lava", `emi ${round}`, "fabric"]) {
    await type(".mods-search", query);
    await waitShown('[data-testid="mods-tab"] .mods-card');
    for (let page = 0; page < 2; page++) {
      const next = await drv.evaluate(() => {
        const b = document.querySelector('[data-testid="mods-next"]');
        if (!b || b.disabled) return false;
        b.click();
        return true;
      });
      if (!next) break;
      await waitShown('[data-testid="mods-tab"] .mods-card');
    }
    await click(".mods-card .mods-card-open");
    await waitShown(".mods-project:not([aria-busy])");
    await click('[data-testid="mods-back"]');
    await waitShown('[data-testid="mods-tab"] .mods-card');
  }
}

if (sessionMin > 0) {
  const started = Date.now();
  const end = started + sessionMin * 60000;
  let rounds = 0;
  const spent = { tour: 0, signIn: 0, install: 0, catalog: 0 };
  const step = async (name, fn) => {
    const t = Date.now();
    await fn();
    spent[name] += Date.now() - t;
  };
  try {
    while (Date.now() < end) {
      rounds += 1;
      if (steps.has("tour")) await step("tour", screenTour);
      if (rounds === 1 && steps.has("signin")) await step("signIn", signIn);
      if (steps.has("install")) await step("install", installAndPlay);
      if (steps.has("catalog")) await step("catalog", () => browseCatalog(rounds));
      // The harness alone: as many questions as a round asks, and nothing done.
      if (steps.has("asks")) for (let i = 0; i < 300; i++) await drv.evaluate(shown, `[data-round="${rounds}-${i}"]`);
      if (!steps.size || [...steps].every((s) => s === "signin")) await sleep(5000);
      if (trace) {
        const t = readTree(launcher.proc.pid);
        const page = await drv.evaluate(() => ({ heap: performance.memory?.usedJSHeapSize ?? 0, total: performance.memory?.totalJSHeapSize ?? 0, nodes: document.getElementsByTagName("*").length }));
        const types = Object.entries(t.byType).map(([k, v]) => `${k} ${(v.pss / MiB).toFixed(0)}`).join(" ");
        const kinds = processTree(launcher.proc.pid).filter((p) => p.type === "browser" || p.type === "renderer").map((p) => `${p.type}: ${kindsText(mappingKinds(p.pid))}`).join("; ");
        console.log(`  round ${rounds} at ${Math.round((Date.now() - started) / 1000)} s: PSS ${(t.pss / MiB).toFixed(1)} (${types}); JS heap ${(page.heap / MiB).toFixed(1)}/${(page.total / MiB).toFixed(1)} MiB, ${page.nodes} elements\n    ${kinds}`);
      }
    }
  } catch (e) {
    console.log(`the session stopped in round ${rounds}: ${e.stack ?? e}\n${launcher.stderr.slice(-2000)}`);
    process.exitCode = 1;
  }
  await mainScreen();
  // --collect: a full garbage collection of the page before the reading (needs --expose-gc in the
  // view's script flags), to tell garbage from what the page holds.
  if (argv.includes("--collect")) console.log(`  collected: ${await drv.evaluate(() => (typeof gc === "function" ? (gc(), true) : false))}`);
  const seconds = Math.round((Date.now() - started) / 1000);
  console.log(`session: ${rounds} rounds, ${played.ok} plays (${played.refused} refused), in ${seconds} s (${Object.entries(spent).map(([k, v]) => `${k} ${Math.round(v / 1000)} s`).join(", ")}); ${load()}`);
  const after = await measure({ [BLANK]: blankProc.pid, "launcher, after the session": launcher.proc.pid });
  const session = after["launcher, after the session"];
  const grew = (session.pss - idle.pss) / MiB;
  // The blank page's own change between the two readings is the change in sharing (other windows
  // on the machine started or ended), not the launcher's.
  const shared = (after[BLANK].pss - blank.pss) / MiB;
  console.log(`after the session − idle: ${grew.toFixed(1)} MiB, ${(grew - shared).toFixed(1)} MiB less the blank page's own change (${shared.toFixed(1)} MiB) (goal ≤ 30 MiB); idle − blank ${diff.toFixed(1)} MiB (goal ≤ 70 MiB)`);
  Object.assign(report, { session, blankAfter: after[BLANK], rounds, seconds });
}

if (jsonOut) writeFileSync(jsonOut, JSON.stringify(report, null, 1));
launcher.proc.kill("SIGTERM");
await Promise.race([new Promise((r) => launcher.proc.on("exit", r)), sleep(10000)]);
await Promise.allSettled([mr.close?.(), platform.close?.(), game.close?.()]);
cleanup();
rmSync(home, { recursive: true, force: true });
rmSync(blankHome, { recursive: true, force: true });
process.exit(process.exitCode ?? 0);

// Starts two desktops at once (Xvfb, openbox and trayer, as the window tests start them) round after
// round, and counts the starts that fail or are slow. For a slow tray host it saves what the X
// server and the two programs were doing, while the start still waits.
//   node tests/shell/desktop_start_pairs.mjs ROUNDS OUT_DIR [SLOW_SECONDS]
// Under load on two cores:
//   scripts/repeat-test -n 1 -c 6,7 -- node tests/shell/desktop_start_pairs.mjs 100 /tmp/pairs
import { execSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { desktopEnv, endChildrenOnExit, sleep, startDisplay, startTrayHost, startWindowManager } from "./window_harness.mjs";

const [rounds = "20", out = "/tmp/desktop-start-pairs", slowSeconds = "8"] = process.argv.slice(2);
mkdirSync(out, { recursive: true });
const children = [];
endChildrenOnExit(children);

const run = (cmd, env) => {
  try {
    return execSync(cmd, { env, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: 30000 });
  } catch (e) {
    return `(${cmd} failed: ${e.message})\n`;
  }
};
const proc = (pid, file) => {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return "?";
  }
};

function snapshot(env, [xvfb, wm, tray]) {
  let text = `display ${env.DISPLAY} at ${new Date().toISOString()}\n`;
  for (const [name, p] of [["Xvfb", xvfb], ["openbox", wm], ["trayer", tray]]) {
    if (p) text += `${name} ${p.pid}: wchan ${proc(p.pid, "wchan")}, exit ${p.exitCode ?? p.signalCode}\n`;
  }
  text += "--- root\n" + run("xprop -root _NET_CLIENT_LIST _NET_CURRENT_DESKTOP _NET_SUPPORTING_WM_CHECK", env);
  text += "--- tree\n" + run("xwininfo -root -tree", env);
  for (const id of run("xdotool search --class trayer", env).split(/\s+/).filter((s) => /^\d+$/.test(s))) {
    text += `--- window ${id}\n` + run(`xwininfo -id ${id}; xprop -id ${id}`, env);
  }
  return text;
}

let slow = 0, failed = 0;
for (let r = 1; r <= Number(rounds); r++) {
  const one = async (k) => {
    // This desktop's programs, in the list that ends them all as well.
    const mine = [];
    const list = { push: (...p) => mine.push(...p) && children.push(...p) };
    const started = Date.now();
    let err = null, trayAt = null, display = "?";
    try {
      display = await startDisplay(list);
      const env = desktopEnv(display);
      await startWindowManager(list, env);
      trayAt = Date.now();
      let done = false;
      const tray = startTrayHost(list, env).finally(() => (done = true));
      sleep(Number(slowSeconds) * 1000).then(() => {
        if (done) return;
        slow += 1;
        const file = path.join(out, `round-${r}-${k}.txt`);
        writeFileSync(file, snapshot(env, mine));
        console.log(`  round ${r}: the tray host on ${display} is slow; its state: ${file}`);
      });
      await tray;
    } catch (e) {
      err = e;
      failed += 1;
      // Whether the display's server still runs and answers, and who listens on the X sockets.
      const file = path.join(out, `round-${r}-${k}-failed.txt`);
      const server = `Xvfb ${mine[0]?.pid}: ${proc(mine[0]?.pid, "stat")}`;
      writeFileSync(file, `${e.stack}\n--- ${server}\n--- ${display} now\n${run(`xdpyinfo -display ${display} | head -5`)}--- the X sockets\n${run("ls -la --time-style=full-iso /tmp/.X11-unix/; ss -xlp | grep X11")}`);
    }
    for (const c of mine) if (c.exitCode === null) c.kill("SIGKILL");
    const ms = (t) => (t ? `${Date.now() - t} ms` : "-");
    return `${ms(started)} (tray ${ms(trayAt)})${err ? ` FAILED: ${err.message.split("\n")[0].slice(0, 300)}` : ""}`;
  };
  const res = await Promise.all([one(1), one(2)]);
  console.log(`round ${r}: ${res.join(" | ")}`);
}
console.log(`${rounds} rounds of two desktops: ${slow} slow tray hosts (over ${slowSeconds} s), ${failed} failed starts`);
process.exit(failed ? 1 : 0);

// A window test cut short ends what it started: desktop_e2e.mjs, sent SIGTERM (as CTest's timeout
// sends it) or SIGINT while its first window is up, leaves no Xvfb, openbox, trayer or launcher
// behind, and ends with the status of the signal.
//   node desktop_ends_children.mjs TARNWICK GRAB_SCREEN ARTIFACT_DIR
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { finalError, waitFor } from "./window_harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const PROGRAMS = ["Xvfb", "openbox", "trayer", "tarnwick"];

// A process as /proc has it: its name, parent, state and start time (which tells it from a later
// process given the same number).
function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const name = text.slice(text.indexOf("(") + 1, text.lastIndexOf(")"));
    const rest = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { pid, name, state: rest[0], parent: Number(rest[1]), start: rest[19] };
  } catch {
    return null;
  }
}
const childrenOf = (pid) =>
  readdirSync("/proc").filter((d) => /^\d+$/.test(d)).map(stat).filter((p) => p && p.parent === pid);
const running = (p) => {
  const now = stat(p.pid);
  return Boolean(now && now.start === p.start && now.state !== "Z");
};

let failures = 0;
for (const [signal, status] of [["SIGTERM", 143], ["SIGINT", 130]]) {
  const test = spawn(process.execPath, [path.join(here, "desktop_e2e.mjs"), ...process.argv.slice(2)], {
    env: { ...process.env, DESKTOP_E2E_ONLY: "the title bar drags the window" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  test.stdout.on("data", (d) => (output += d));
  test.stderr.on("data", (d) => (output += d));
  const ended = new Promise((r) => test.on("exit", (code, sig) => r({ code, signal: sig })));
  let started = [];
  try {
    started = await waitFor("the test's desktop and its first window", () => {
      if (test.exitCode !== null) throw finalError(`the test ended first (${test.exitCode}): ${output}`);
      const kids = childrenOf(test.pid);
      return PROGRAMS.every((name) => kids.some((k) => k.name === name)) && kids.filter((k) => PROGRAMS.includes(k.name));
    }, 90000);
    test.kill(signal);
    const end = await Promise.race([ended, new Promise((r) => setTimeout(() => r({ code: "still running" }), 30000))]);
    await waitFor(`the test's programs ended after its ${signal}`, () => !started.some(running), 30000).catch(() => {
      throw new Error(`left running after ${signal}: ${started.filter(running).map((p) => `${p.name} ${p.pid}`).join(", ")}`);
    });
    if (end.code !== status) throw new Error(`the test ended with ${JSON.stringify(end)} on ${signal}, not ${status}: ${output}`);
    console.log(`ok   ${signal} ends the desktop test with ${status} and its ${started.map((p) => p.name).join(", ")}`);
  } catch (e) {
    failures += 1;
    console.log(`FAIL ${signal}\n     ${e.stack ?? e}`);
  } finally {
    if (test.exitCode === null && test.signalCode === null) test.kill("SIGKILL");
    for (const p of started) if (running(p)) process.kill(p.pid, "SIGKILL");
  }
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);

// Runs every page test under e2e/ (files named *.e2e.mjs) against Debian's chromium.
//
// Each file runs in a process of its own (with its own browser, shared by the file's tests), and up
// to E2E_JOBS files run at once (default: the CPU count, at least 2 and at most 6: most of a page
// test's time is spent waiting on the page, not computing). A file's lines are printed together
// when it ends. Files that bind the same fixed port never run at the same time.
//
//   node e2e/run.mjs                 every file
//   node e2e/run.mjs console play    the files whose names hold one of the words
//   node e2e/run.mjs --file F        one file in this process (what the lanes run)
import { spawn } from "node:child_process";
import { availableParallelism } from "node:os";
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));

async function runFile(f) {
  const { closeShared } = await import("./support.mjs");
  let passed = 0;
  let failed = 0;
  try {
    const mod = await import(pathToFileURL(join(here, f)).href);
    for (const [name, fn] of Object.entries(mod.tests ?? {})) {
      const start = Date.now();
      try {
        await fn();
        passed++;
        console.log(`ok   ${f} ${name} (${Date.now() - start} ms)`);
      } catch (e) {
        failed++;
        console.log(`FAIL ${f} ${name}\n${e?.stack ?? e}`);
      }
    }
  } catch (e) {
    failed++;
    console.log(`FAIL ${f} (the file did not load)\n${e?.stack ?? e}`);
  } finally {
    await closeShared();
  }
  console.log(`@@e2e-file ${JSON.stringify({ passed, failed })}`);
  return failed;
}

// The fixed ports a file's tests bind (the sign-in redirects), read from its text.
function portsOf(f) {
  const text = readFileSync(join(here, f), "utf8");
  return new Set([...text.matchAll(/127\.0\.0\.1:(1420|25568|25565)\b/g)].map((m) => m[1]));
}

function runLane(f) {
  return new Promise((resolveRun) => {
    const start = Date.now();
    const child = spawn(process.execPath, [fileURLToPath(import.meta.url), "--file", f], {
      stdio: ["ignore", "pipe", "pipe"],
      env: process.env,
    });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (out += d));
    child.on("close", (code) => {
      let passed = 0;
      let failed = 0;
      const lines = [];
      for (const line of out.split("\n")) {
        if (line.startsWith("@@e2e-file ")) {
          const r = JSON.parse(line.slice("@@e2e-file ".length));
          passed += r.passed;
          failed += r.failed;
        } else {
          lines.push(line);
        }
      }
      if (passed + failed === 0 || (code !== 0 && failed === 0)) {
        failed++;
        lines.push(`FAIL ${f} (its process ended with ${code} before reporting)`);
      }
      process.stdout.write(lines.join("\n").replace(/\n+$/, "") + "\n");
      resolveRun({ passed, failed, seconds: (Date.now() - start) / 1000 });
    });
  });
}

async function runAll(files) {
  const jobs = Math.max(1, Number(process.env.E2E_JOBS) || Math.min(6, Math.max(2, availableParallelism())));
  const waiting = files.map((f) => ({ f, ports: portsOf(f) }));
  const busyPorts = new Set();
  let passed = 0;
  let failed = 0;
  const times = [];
  const running = new Set();
  const runStart = Date.now();
  await new Promise((done) => {
    const next = () => {
      while (running.size < jobs) {
        const i = waiting.findIndex((w) => ![...w.ports].some((p) => busyPorts.has(p)));
        if (i < 0) break;
        const [w] = waiting.splice(i, 1);
        w.ports.forEach((p) => busyPorts.add(p));
        const lane = runLane(w.f).then((r) => {
          passed += r.passed;
          failed += r.failed;
          times.push([w.f, r.seconds]);
          w.ports.forEach((p) => busyPorts.delete(p));
          running.delete(lane);
          next();
        });
        running.add(lane);
      }
      if (running.size === 0 && waiting.length === 0) done();
    };
    next();
  });
  times.sort((a, b) => b[1] - a[1]);
  console.log(`page test files by time: ${times.map(([f, s]) => `${f} ${s.toFixed(1)} s`).join(", ")}`);
  console.log(`page tests took ${((Date.now() - runStart) / 1000).toFixed(1)} s with ${jobs} at once`);
  console.log(`e2e: ${passed} passed, ${failed} failed`);
  return failed;
}

const argv = process.argv.slice(2);
if (argv[0] === "--file") {
  const failed = await runFile(argv[1]);
  process.exit(failed ? 1 : 0);
} else {
  // Words on the command line keep only the files whose names hold one of them.
  const files = readdirSync(here)
    .filter((f) => f.endsWith(".e2e.mjs") && (argv.length === 0 || argv.some((w) => f.includes(w))))
    .sort();
  const failed = await runAll(files);
  process.exit(failed ? 1 : 0);
}

// Runs every page test under e2e/ (files named *.e2e.mjs) against Debian's headless chromium.
//
// Up to E2E_JOBS files run at once (default: the CPU count, at least 2 and at most 6), each in a
// lane: a process that runs the files it is handed one after another with one browser, started
// once (a browser's start costs a few CPU-seconds, as much as a short file's tests); a file that
// exports `webgl = true` gets the lane's second browser, the one with WebGL (support.mjs). Between
// files a lane stops everything else the file started; its tests' pages are cleaned as between two
// tests (support.mjs's `lendPage`). A lane that dies fails the file it ran and is started anew for the
// next. A file's lines are printed together when it ends. Files that bind the same fixed port never
// run at the same time.
//
//   node e2e/run.mjs                 every file
//   node e2e/run.mjs console play    the files whose names hold one of the words
//   node e2e/run.mjs --file F        one file in this process
//   node e2e/run.mjs --lane          the files named on standard input, one JSON line each
import { spawn } from "node:child_process";
import { availableParallelism } from "node:os";
import { createInterface } from "node:readline";
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath, pathToFileURL } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));

const FILE_DONE = "@@e2e-file ";

// Runs one file's tests; `keepBrowser` leaves the browser (and its lent pages) to the lane's next file.
async function runFile(f, { keepBrowser = false } = {}) {
  const { closeShared, useWebGL } = await import("./support.mjs");
  let passed = 0;
  let failed = 0;
  try {
    const mod = await import(pathToFileURL(join(here, f)).href);
    useWebGL(mod.webgl === true);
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
    await closeShared({ keepBrowser });
  }
  console.log(`${FILE_DONE}${JSON.stringify({ passed, failed })}`);
  return failed;
}

async function runLaneFiles() {
  const { closeShared } = await import("./support.mjs");
  for await (const line of createInterface({ input: process.stdin })) {
    if (line.trim()) await runFile(JSON.parse(line).file, { keepBrowser: true });
  }
  await closeShared();
}

// The fixed ports a file's tests bind (the sign-in redirects), read from its text.
function portsOf(f) {
  const text = readFileSync(join(here, f), "utf8");
  return new Set([...text.matchAll(/127\.0\.0\.1:(1420|25568|25565)\b/g)].map((m) => m[1]));
}

/** A lane process; `run(f)` resolves with the file's `{ passed, failed, lines }`. */
function startLane() {
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), "--lane"], {
    stdio: ["pipe", "pipe", "pipe"],
    env: process.env,
  });
  const lane = { alive: true, current: null, out: "" };
  const take = (d) => {
    lane.out += d;
    for (let end = lane.out.indexOf("\n"); end >= 0; end = lane.out.indexOf("\n")) {
      const line = lane.out.slice(0, end);
      lane.out = lane.out.slice(end + 1);
      const file = lane.current;
      if (!file) continue;
      if (line.startsWith(FILE_DONE)) {
        lane.current = null;
        file.resolve({ ...JSON.parse(line.slice(FILE_DONE.length)), lines: file.lines });
      } else {
        file.lines.push(line);
      }
    }
  };
  child.stdout.on("data", take);
  child.stderr.on("data", take);
  // A lane that died before it read its next file is told by its close, below.
  child.stdin.on("error", () => {});
  child.on("close", (code) => {
    lane.alive = false;
    const file = lane.current;
    lane.current = null;
    if (file) {
      if (lane.out) file.lines.push(lane.out);
      file.lines.push(`FAIL ${file.f} (its lane's process ended with ${code} before reporting)`);
      file.resolve({ passed: 0, failed: 1, lines: file.lines });
    }
  });
  lane.run = (f) =>
    new Promise((resolve) => {
      lane.current = { f, lines: [], resolve };
      child.stdin.write(JSON.stringify({ file: f }) + "\n");
    });
  lane.end = () => new Promise((r) => (lane.alive ? (child.once("close", r), child.stdin.end()) : r()));
  return lane;
}

async function runOnLane(lanes, f) {
  let lane = lanes.pop();
  if (!lane?.alive) lane = startLane();
  const start = Date.now();
  const r = await lane.run(f);
  lanes.push(lane);
  let { passed, failed } = r;
  if (passed + failed === 0) {
    failed++;
    r.lines.push(`FAIL ${f} (it ran no test)`);
  }
  process.stdout.write(r.lines.join("\n").replace(/\n+$/, "") + "\n");
  return { passed, failed, seconds: (Date.now() - start) / 1000 };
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
  const lanes = [];
  await new Promise((done) => {
    const next = () => {
      while (running.size < jobs) {
        const i = waiting.findIndex((w) => ![...w.ports].some((p) => busyPorts.has(p)));
        if (i < 0) break;
        const [w] = waiting.splice(i, 1);
        w.ports.forEach((p) => busyPorts.add(p));
        const lane = runOnLane(lanes, w.f).then((r) => {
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
  await Promise.all(lanes.map((l) => l.end()));
  times.sort((a, b) => b[1] - a[1]);
  console.log(`page test files by time: ${times.map(([f, s]) => `${f} ${s.toFixed(1)} s`).join(", ")}`);
  console.log(`page tests took ${((Date.now() - runStart) / 1000).toFixed(1)} s with ${jobs} at once`);
  console.log(`e2e: ${passed} passed, ${failed} failed`);
  return failed;
}

const argv = process.argv.slice(2);
if (argv[0] === "--lane") {
  await runLaneFiles();
  // Whatever a file left running (a server, a timer) does not hold the lane.
  process.exit(0);
} else if (argv[0] === "--file") {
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

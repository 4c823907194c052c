// A TURN relay for the rooms' page tests: Debian's coturn on 127.0.0.1 (a port of its own, relays on
// loopback, one long-term user), started by the test and stopped by it. Its `answer` is what the
// fake platform's "/network/turn" gives the page; `stun` is a value for TARNWICK_STUN_URL.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const accepts = (port) =>
  new Promise((resolve) => {
    const c = connect(port, "127.0.0.1");
    c.once("connect", () => (c.destroy(), resolve(true)));
    c.once("error", () => resolve(false));
  });

export async function startTurn({ username = "u", password = "p", realm = "tarnwick.test" } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "tarnwick-turn-"));
  const port = await freePort();
  // prettier-ignore
  const child = spawn("turnserver", [
    "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1", `--listening-port=${port}`,
    "--allow-loopback-peers", "--lt-cred-mech", `--user=${username}:${password}`, `--realm=${realm}`,
    "--no-tls", "--no-dtls", "--no-cli", "--log-file=stdout",
    `--pidfile=${join(dir, "turnserver.pid")}`, `--db=${join(dir, "turndb")}`,
  ], { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output = (output + d).slice(-20000)));
  child.stderr.on("data", (d) => (output = (output + d).slice(-20000)));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    }
    rmSync(dir, { recursive: true, force: true });
  };
  const end = Date.now() + 10000;
  while (!(await accepts(port))) {
    if (child.exitCode !== null || Date.now() > end) {
      await stop();
      throw new Error(`turnserver did not listen on ${port}:\n${output.slice(-3000)}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  const url = `turn:127.0.0.1:${port}`;
  return {
    port,
    url,
    username,
    password,
    /** The answer of "/network/turn": this relay with its credentials. */
    answer: { urls: [url], username, password },
    /** This relay's STUN side, as TARNWICK_STUN_URL takes it. */
    stun: `stun:127.0.0.1:${port}`,
    output: () => output,
    stop,
  };
}

import { afterEach, describe, expect, it, vi } from "vitest";
import { commandNames, eventNames } from "../../src/bridge/generated";
import {
  invokePending,
  PENDING_COMMANDS,
  PENDING_EVENTS,
  readExitCode,
} from "../../src/bridge/pending";
import { logFailure, setTransportForTests } from "../../src/bridge";

describe("pending commands and events", () => {
  it("name nothing the back end already declares", () => {
    const declared = new Set<string>([...commandNames, ...eventNames]);
    expect([...PENDING_COMMANDS, ...PENDING_EVENTS].filter((name) => declared.has(name))).toEqual([]);
  });

  it("are listed once each", () => {
    expect(new Set(PENDING_COMMANDS).size).toBe(PENDING_COMMANDS.length);
    expect(new Set(PENDING_EVENTS).size).toBe(PENDING_EVENTS.length);
  });
});

describe("a command the back end does not have", () => {
  afterEach(() => setTransportForTests(null));

  it("rejects with its text and is logged as a warning naming it", async () => {
    setTransportForTests({
      invoke: (cmd) => Promise.reject(`Command ${cmd} not found`),
      listen: () => () => undefined,
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await invokePending("launch_game").catch((e) => logFailure("launch_game", e));
    logFailure("set_settings", "диск полон");
    expect(warn.mock.calls).toEqual([["launch_game: Command launch_game not found"]]);
    expect(error.mock.calls).toEqual([["set_settings:", "диск полон"]]);
    warn.mockRestore();
    error.mockRestore();
  });
});

describe("readers of answers not declared yet", () => {
  it("reads exit codes", () => {
    expect([{ exit_code: 0 }, { exit_code: 1 }, { exit_code: "1" }, null].map(readExitCode)).toEqual([0, 1, null, null]);
  });
});

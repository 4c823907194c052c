import { afterEach, describe, expect, it, vi } from "vitest";
import { commandNames, eventNames } from "../../src/bridge/generated";
import {
  invokePending,
  PENDING_COMMANDS,
  PENDING_EVENTS,
  type PendingCommand,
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
    // Any name stands for one the back end has not landed yet.
    const name = "resolve_future_thing" as PendingCommand;
    await invokePending(name).catch((e) => logFailure(name, e));
    logFailure("set_settings", "диск полон");
    expect(warn.mock.calls).toEqual([["resolve_future_thing: Command resolve_future_thing not found"]]);
    expect(error.mock.calls).toEqual([["set_settings:", "диск полон"]]);
    warn.mockRestore();
    error.mockRestore();
  });
});

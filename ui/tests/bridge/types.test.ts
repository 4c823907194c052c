import { describe, expect, it } from "vitest";
import { invoke, listen, setTransportForTests } from "../../src/bridge";

// Type checks run with the build (tsc covers tests/): each marked line must fail to compile.
function typeChecks() {
  // @ts-expect-error an unknown command name
  void invoke("no_such_command");
  // @ts-expect-error set_settings needs its record
  void invoke("set_settings");
  // @ts-expect-error a wrong argument shape
  void invoke("plugin:window|set_title", { title: "x" });
  // @ts-expect-error an unknown event name
  listen("no-such-event", () => undefined);
  listen("profile-launch-request", (payload) => {
    // @ts-expect-error the payload is the declared record, not any value
    payload.no_such_field.trim();
  });
  // Commands without required arguments may be called without a record.
  void invoke("get_settings");
}

describe("typed bridge", () => {
  it("passes the arguments given, or an empty record", async () => {
    const seen: unknown[] = [];
    setTransportForTests({
      invoke: async (cmd, args) => {
        seen.push([cmd, args]);
        return null;
      },
      listen: () => () => undefined,
    });
    await invoke("get_settings");
    await invoke("plugin:window|set_title", { value: "Tarnwick" });
    setTransportForTests(null);
    expect(seen).toEqual([
      ["get_settings", {}],
      ["plugin:window|set_title", { value: "Tarnwick" }],
    ]);
    expect(typeof typeChecks).toBe("function");
  });
});

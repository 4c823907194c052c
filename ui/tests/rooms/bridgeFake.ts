// An in-memory back end for the rooms modules: commands answer through a handler the test sets,
// events are sent by the test, every call is logged.
import { setTransportForTests, type EventHandler } from "../../src/bridge";

export function roomsBridge(answer: (cmd: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const handlers = new Map<string, Set<EventHandler>>();
  const bridge = {
    calls,
    answer,
    emit(event: string, payload: unknown) {
      handlers.get(event)?.forEach((h) => h(payload, event));
    },
    listeners(event: string) {
      return handlers.get(event)?.size ?? 0;
    },
    callsOf(cmd: string) {
      return calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
  };
  setTransportForTests({
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      return bridge.answer(cmd, args);
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
  });
  return bridge;
}

export const b64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));

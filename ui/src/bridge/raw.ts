// The bridge's untyped core: the transport in use and calls by any name. Only the bridge's own
// modules use it; everything else goes through the typed `invoke` and `listen` of index.ts, or
// through pending.ts for commands the back end does not have yet.
import { SocketTransport, socketUrl, type EventHandler, type Transport, type Unlisten } from "./transport";
import { logFailure } from "./errors";

let transport: Transport | null = null;

function current(): Transport {
  if (transport) return transport;
  transport = window.__TARNWICK_FAKE_BRIDGE__ ?? new SocketTransport(socketUrl());
  return transport;
}

/**
 * Whether this page runs in one of the launcher's desktop windows. The desktop shell injects the
 * invoke key before any page script; a browser page on the headless launcher finds the key in its
 * address and has no window whose state it could ask for. A page on a fake transport acts as a window.
 */
export function hasDesktopWindow(win: Window = window): boolean {
  return !(current() instanceof SocketTransport) || (typeof win.__TARNWICK_KEY__ === "string" && win.__TARNWICK_KEY__ !== "");
}

// For tests that replace the transport after the module has loaded.
export function setTransportForTests(t: Transport | null) {
  transport = t;
}

export function invokeRaw(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return current().invoke(cmd, args);
  } catch (e) {
    return Promise.reject(e);
  }
}

/**
 * Registers a handler and answers its removal at once. A transport may register asynchronously
 * (page-test fakes answer a promise); removal before that ends removes the handler as soon as it
 * is in place, and a failed registration is logged.
 */
export function listenRaw(event: string, handler: EventHandler): Unlisten {
  let registered: Unlisten | Promise<Unlisten>;
  try {
    registered = current().listen(event, handler);
  } catch (e) {
    logFailure(`Listening to ${event} failed`, e);
    return () => undefined;
  }
  if (typeof registered === "function") return registered;
  let removed = false;
  let remove: Unlisten | null = null;
  Promise.resolve(registered).then(
    (u) => {
      if (removed) u();
      else remove = u;
    },
    (e) => logFailure(`Listening to ${event} failed`, e),
  );
  return () => {
    removed = true;
    remove?.();
  };
}

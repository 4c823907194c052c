import { useEffect, useState } from "react";
import { app, invoke } from "./bridge";

type State =
  | { kind: "connecting" }
  | { kind: "ready"; version: string; pendingLaunch: string | null; pendingMrpack: string | null }
  | { kind: "error"; message: string };

export function App() {
  const [state, setState] = useState<State>({ kind: "connecting" });

  useEffect(() => {
    let cancelled = false;
    (async () => {
      try {
        // The start-up requests are taken once, right after the page has loaded.
        const pendingLaunch = await invoke("take_pending_profile_launch");
        const pendingMrpack = await invoke("take_pending_mrpack_open");
        const version = await app.getVersion();
        if (!cancelled) setState({ kind: "ready", version, pendingLaunch, pendingMrpack });
      } catch (e) {
        if (!cancelled) setState({ kind: "error", message: String(e) });
      }
    })();
    return () => {
      cancelled = true;
    };
  }, []);

  // The strip across the top shows whether the page reaches the back end (green), is still connecting
  // (grey) or failed (red).
  const stripColor = state.kind === "ready" ? "#2e9e52" : state.kind === "error" ? "#c0392b" : "#888888";
  return (
    <main data-state={state.kind} style={{ fontFamily: "sans-serif", margin: 0 }}>
      <div data-testid="bridge-status" style={{ background: stripColor, height: 24 }} />
      <div style={{ padding: 24 }}>
      <h1>Tarnwick</h1>
      {state.kind === "connecting" && <p>Connecting…</p>}
      {state.kind === "error" && <p role="alert">{state.message}</p>}
      {state.kind === "ready" && (
        <dl>
          <dt>Version</dt>
          <dd data-testid="version">{state.version}</dd>
          <dt>Profile to launch</dt>
          <dd data-testid="pending-launch">{state.pendingLaunch ?? "—"}</dd>
          <dt>Modpack to import</dt>
          <dd data-testid="pending-mrpack">{state.pendingMrpack ?? "—"}</dd>
        </dl>
      )}
      </div>
    </main>
  );
}

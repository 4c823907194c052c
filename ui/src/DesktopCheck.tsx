import { useState } from "react";
import { invoke } from "./bridge";
import type { Settings } from "./bridge/generated";

// The desktop check page (?view=desktop-check): a column of buttons that change the settings the
// desktop shell follows (the tray, its language, the autostart entry) through the real set_settings
// command, so the window tests can drive them with the pointer. Each button sits at a fixed place:
// left 40 px, top 40 + 80·i px, 240 x 60 px.
const actions: { id: string; change: Partial<Settings> }[] = [
  { id: "tray-on-de", change: { minimize_to_tray_on_close: true, interface_language: "de" } },
  { id: "tray-off-en", change: { minimize_to_tray_on_close: false, interface_language: "en" } },
  { id: "tray-on-es", change: { minimize_to_tray_on_close: true, interface_language: "es" } },
  { id: "autostart-on", change: { autostart_enabled: true } },
  { id: "autostart-off", change: { autostart_enabled: false } },
];

export function DesktopCheck() {
  const [done, setDone] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const apply = async (id: string, change: Partial<Settings>) => {
    try {
      const current = await invoke("get_settings");
      await invoke("set_settings", { settings: { ...current, ...change } });
      setDone((d) => [...d, id]);
    } catch (e) {
      setError(String(e));
    }
  };
  return (
    <main style={{ fontFamily: "sans-serif", margin: 0, background: "#1d2330", color: "#fff", minHeight: "100vh" }}>
      {actions.map((a, i) => (
        <button
          key={a.id}
          type="button"
          data-testid={a.id}
          onClick={() => void apply(a.id, a.change)}
          style={{ position: "absolute", left: 40, top: 40 + 80 * i, width: 240, height: 60 }}
        >
          {a.id}
        </button>
      ))}
      <p data-testid="done" style={{ position: "absolute", left: 320, top: 40 }}>
        {done.join(" ")}
      </p>
      {error ? (
        <p role="alert" style={{ position: "absolute", left: 320, top: 80 }}>
          {error}
        </p>
      ) : null}
    </main>
  );
}

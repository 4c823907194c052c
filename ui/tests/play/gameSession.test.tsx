import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { translatorFor } from "../../src/i18n";
import { createDownloadJobStore } from "../../src/state/downloadJobs";
import { useGameSession } from "../../src/shell/useGameSession";
import type { PlaySession } from "../../src/screens/play/playSession";
import { fakeBridge, flush } from "../support/shell";
import { setTransportForTests } from "../../src/bridge";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.innerHTML = "";
  localStorage.clear();
});

async function renderSession(accountKind: string | null) {
  const bridge = fakeBridge({
    list_installed_versions: { ok: ["1.21.4"] },
    fetch_versions_for_loader: { ok: [{ id: "1.21.4", version_type: "release", url: "https://meta/1.21.4.json", release_time: "" }] },
    set_profile: { ok: null },
    launch_game: { ok: null },
    get_selected_profile: { ok: null },
  });
  setTransportForTests(bridge.transport);
  const session: { current: PlaySession | null } = { current: null };
  const showNotification = vi.fn();
  function Probe() {
    session.current = useGameSession({
      translator: () => translatorFor("en"),
      showNotification,
      downloads: createDownloadJobStore(),
      setSelected: () => undefined,
      settings: null,
      language: "en",
      selectedProfile: null,
      nickname: () => "Steve",
      activeAccountKind: () => accountKind,
      profiles: () => [],
      replaceProfiles: () => undefined,
      openPlayTab: () => undefined,
    }).play;
    return null;
  }
  const root = createRoot(document.body.appendChild(document.createElement("div")));
  await act(async () => root.render(<Probe />));
  await flush();
  return { bridge, session, root };
}

describe("the server launch", () => {
  it("refuses an offline account before any command when an online one is required", async () => {
    for (const kind of ["offline", null]) {
      const { bridge, session, root } = await renderSession(kind);
      expect(session.current?.installed).toBe(true);
      await expect(session.current!.launchToServer("friend.example:25565", { requireOnlineAccount: true })).rejects.toThrow(
        "Войти в мир друга нельзя в офлайн-режиме",
      );
      expect(bridge.calls.map((c) => c.cmd)).not.toContain("set_profile");
      expect(bridge.calls.map((c) => c.cmd)).not.toContain("launch_game");
      act(() => root.unmount());
    }
  });

  it("launches a signed-in player into the address, and refuses a second launch while the game runs", async () => {
    const { bridge, session, root } = await renderSession("microsoft");
    await act(async () => session.current!.launchToServer("friend.example:25565", { requireOnlineAccount: true }));
    expect(bridge.calls.filter((c) => c.cmd === "launch_game").map((c) => c.args)).toEqual([
      { versionId: "1.21.4", versionUrl: "https://meta/1.21.4.json", serverAddress: "friend.example:25565" },
    ]);
    expect(session.current?.gameStatus).toBe("running");
    await expect(session.current!.launchToServer("other.example")).rejects.toThrow("Close the running game first.");
    act(() => root.unmount());
  });
});

// The versions manager's flows over a fake bridge: which command runs with which arguments, which
// dialog opens, and which toast follows.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { translatorFor } from "../../src/i18n";
import { VersionsManager } from "../../src/screens/versions/VersionsManager";
import { FALLBACK_SETTINGS } from "../../src/state/settings";
import { LanguageProvider, SettingsProvider } from "../../src/state/contexts";
import { fakeBridge, flush, type Answer } from "../support/shell";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const VANILLA = [
  { id: "1.21.4", version_type: "release", url: "https://meta/1.21.4.json", release_time: "2024-12-03T10:12:57+00:00" },
  { id: "1.20.1", version_type: "release", url: "https://meta/1.20.1.json", release_time: "2023-06-12T13:25:51+00:00" },
];
const BASE: Record<string, Answer> = {
  fetch_versions_for_loader: { ok: VANILLA },
  list_installed_versions: { ok: ["1.20.1"] },
  list_installed_fabric_game_versions: { ok: ["1.20.1"] },
  list_installed_quilt_game_versions: { err: "boom" },
};

let root: Root | null = null;
let host: HTMLElement;
const toasts: Array<[string, string]> = [];

async function render(table: Record<string, Answer> = {}) {
  const bridge = fakeBridge({ ...BASE, ...table });
  setTransportForTests(bridge.transport);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  const t = translatorFor("en");
  await act(async () =>
    root!.render(
      <SettingsProvider value={{ settings: { ...FALLBACK_SETTINGS }, updateSettings: async () => undefined, systemMemoryGb: 16 }}>
        <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>
          <VersionsManager showNotification={(kind, message) => toasts.push([kind, message])} />
        </LanguageProvider>
      </SettingsProvider>,
    ),
  );
  await flush();
  return bridge;
}
const click = async (el: Element | null | undefined) => {
  expect(el, "element to click").toBeTruthy();
  await act(async () => (el as HTMLElement).click());
  await flush();
};
const row = (id: string) => host.querySelector(`[data-version="${id}"]`);
const sent = (bridge: ReturnType<typeof fakeBridge>, cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const inDialog = (text: string) => [...document.querySelectorAll<HTMLElement>('[role="dialog"] button')].find((b) => b.textContent === text);

async function showLoader(loader: string) {
  await click(host.querySelector('[data-testid="loader-filter"]'));
  await click(host.querySelector(`[data-loader="${loader}"]`));
}

beforeEach(() => {
  toasts.length = 0;
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  setTransportForTests(null);
  vi.restoreAllMocks();
});

describe("versions manager", () => {
  it("lists the loader's versions with installed marks and clears the version filter on a loader change", async () => {
    const bridge = await render();
    expect(row("1.20.1")!.getAttribute("data-installed")).toBe("true");
    expect(row("1.21.4")!.getAttribute("data-installed")).toBe("false");
    await click(host.querySelector('[data-testid="version-filter"]'));
    const search = host.querySelector<HTMLInputElement>('[data-testid="version-search"]')!;
    expect(document.activeElement).toBe(search);
    await act(async () => search.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(host.querySelectorAll("[data-version]").length).toBe(1);

    await showLoader("fabric");
    expect(sent(bridge, "fetch_versions_for_loader").at(-1)).toEqual({ loader: "fabric", showSnapshots: false, showAlpha: false });
    expect(host.querySelector('[data-testid="version-filter"]')!.textContent).toBe("All versions");
    expect(host.querySelectorAll("[data-version]").length).toBe(2);
    // The Quilt set failed to load: it counts as empty, not as a failure of the list.
    expect(toasts).toEqual([]);
  });

  it("fails a Fabric install when no loader version is known", async () => {
    const bridge = await render({ "fetch_fabric_loaders": { ok: [] } });
    await showLoader("fabric");
    await click(row("1.21.4")!.querySelector('[data-action="install"]'));
    expect(sent(bridge, "install_fabric")).toEqual([]);
    expect(toasts).toEqual([["error", "Failed to install version 1.21.4. no Fabric loader for this version"]]);
    expect(row("1.21.4")!.querySelector('[data-action="install"]')!.textContent).toBe("Install");
  });

  it.each([
    ["a different loader version deletes the installed loader first", "0.15.0", [{ loader: "fabric", itemId: "1.20.1", scope: "loader" }]],
    ["the installed loader version deletes nothing", "0.16.5", []],
  ])("reinstalls Fabric: %s", async (_, chosen, deletes) => {
    const bridge = await render({
      get_version_install_details: { ok: { gameVersion: "1.20.1", hasGameFiles: true, hasLoader: true, loaderVersions: ["0.16.5"], profileIds: [], loaderVersionId: null } },
      fetch_fabric_loaders: { ok: [{ version: "0.16.5", channel: "stable" }, { version: "0.15.0", channel: "stable" }] },
      delete_minecraft_installation: { ok: null },
      install_fabric: { ok: "fabric-loader-x" },
    });
    await showLoader("fabric");
    await click(row("1.20.1")!.querySelector('[data-action="install"]'));
    expect(host.ownerDocument.querySelector('[data-testid="reinstall-version"]')!.textContent).toBe("0.16.5");
    await click(document.querySelector('[data-testid="reinstall-version"]'));
    await click([...document.querySelectorAll('[role="option"]')].find((o) => o.textContent === chosen));
    await click(document.querySelector('[data-testid="reinstall-confirm"]'));
    expect(sent(bridge, "delete_minecraft_installation")).toEqual(deletes);
    expect(sent(bridge, "install_fabric")).toEqual([{ gameVersion: "1.20.1", loaderVersion: chosen }]);
    expect(toasts).toEqual([["success", "Version 1.20.1 installed."]]);
  });

  it("repairs without asking when the flag is set, and a failed repair shows only the install failure", async () => {
    localStorage.setItem("skip_version_repair_prompt", "1");
    const bridge = await render({
      check_version_files_integrity: { ok: { is_ok: false, checked_files: 10, missing_files: 2, corrupted_files: 1 } },
      install_version: { err: "network down" },
    });
    await click(row("1.20.1")!.querySelector('[data-action="verify"]'));
    expect(sent(bridge, "check_version_files_integrity")).toEqual([{ versionId: "1.20.1", versionUrl: "https://meta/1.20.1.json" }]);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(sent(bridge, "install_version")).toEqual([{ versionId: "1.20.1", versionUrl: "https://meta/1.20.1.json" }]);
    expect(toasts).toEqual([["error", "Failed to install version 1.20.1. network down"]]);
  });

  it("asks before repairing; clearing the check box stores 0", async () => {
    localStorage.setItem("skip_version_repair_prompt", "1");
    await render({ check_version_files_integrity: { ok: { is_ok: false, checked_files: 10, missing_files: 2, corrupted_files: 1 } }, install_version: { ok: null } });
    localStorage.setItem("skip_version_repair_prompt", "0");
    await click(row("1.20.1")!.querySelector('[data-action="verify"]'));
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain("missing 2, corrupted 1 (checked 10)");
    const box = document.querySelector<HTMLInputElement>('[data-testid="repair-skip"]')!;
    await click(box);
    expect(localStorage.getItem("skip_version_repair_prompt")).toBe("1");
    await click(box);
    expect(localStorage.getItem("skip_version_repair_prompt")).toBe("0");
    await click(document.querySelector('[data-testid="repair-confirm"]'));
    expect(toasts).toEqual([["warning", "Files for version 1.20.1 were overwritten."]]);
  });

  it("deletes a vanilla entry after the simple question, never the choice", async () => {
    const bridge = await render({
      get_version_install_details: { ok: { gameVersion: "1.20.1", hasGameFiles: true, hasLoader: true, loaderVersions: ["x"], profileIds: [], loaderVersionId: null } },
      delete_minecraft_installation: { ok: null },
    });
    await click(row("1.20.1")!.querySelector('[data-action="delete"]'));
    expect(document.querySelector("[data-scope]")).toBeNull();
    await click(document.querySelector('[data-testid="delete-confirm"]'));
    expect(sent(bridge, "delete_minecraft_installation")).toEqual([{ loader: "vanilla", itemId: "1.20.1", scope: "all" }]);
    expect(toasts).toEqual([["success", "Deleted: 1.20.1"]]);
  });

  it("keeps a progress bar at its last percent after the install ended", async () => {
    const bridge = await render({ install_version: { ok: null } });
    await act(async () => bridge.emit("download-progress", { version_id: "1.21.4", downloaded: 1, total: 3, percent: 33.4 }));
    await click(row("1.21.4")!.querySelector('[data-action="install"]'));
    expect(row("1.21.4")!.querySelector('[data-testid="version-progress"]')!.textContent).toBe("33%");
  });

  it("imports a custom version with its jar, and shows the failure text otherwise", async () => {
    const bridge = await render({ "plugin:dialog|open": { ok: "/tmp/v.json" }, import_custom_version: { ok: "my-custom" } });
    await click(host.querySelector('[data-testid="version-import"]'));
    await click(inDialog("No"));
    expect(sent(bridge, "import_custom_version")).toEqual([{ jsonPath: "/tmp/v.json", jarPath: null }]);
    expect(toasts).toEqual([["success", "Version my-custom imported."]]);

    toasts.length = 0;
    await act(async () => root?.unmount());
    await render({});
    await click(host.querySelector('[data-testid="version-import"]'));
    expect(toasts).toEqual([["error", "Failed to import version: Command plugin:dialog|open not found"]]);
  });
});

// Escape closes every dialog of the Modpacks tab, and only the top one of a stack.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import type { ProfileSummary } from "../../src/bridge/generated";
import { translatorFor } from "../../src/i18n";
import { BackupsDialog } from "../../src/screens/modpacks/BackupsDialog";
import { DeleteConfirmDialog } from "../../src/screens/modpacks/DeleteConfirmDialog";
import { ProfileSettingsDialog } from "../../src/screens/modpacks/ProfileSettingsDialog";
import { ScreenshotsDialog } from "../../src/screens/modpacks/ScreenshotsDialog";
import { VersionChangeDialog } from "../../src/screens/modpacks/VersionChangeDialog";
import { LanguageProvider } from "../../src/state/contexts";
import { fakeBridge, flush } from "../support/shell";

const PROFILE = { id: "p1", name: "Build", game_version: "1.20.1", loader: "vanilla", loader_version: null } as unknown as ProfileSummary;
const notify = () => undefined;
let root: Root | null = null;
let host: HTMLElement;

async function render(node: ReactNode) {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  const t = translatorFor("en");
  await act(async () => root!.render(<LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>{node}</LanguageProvider>));
  await flush();
}
async function escape() {
  await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
  await flush();
}

beforeEach(() => {
  // Every command waits: the dialogs stay as they opened.
  setTransportForTests({ invoke: () => new Promise(() => undefined), listen: () => () => undefined });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

describe("Escape in the Modpacks dialogs", () => {
  const dialogs: Array<[string, (close: () => void) => ReactNode]> = [
    ["delete confirmation", (close) => <DeleteConfirmDialog profile={PROFILE} onCancel={close} onConfirm={() => undefined} />],
    ["screenshots", (close) => <ScreenshotsDialog open profileId="p1" language="en" notify={notify} onClose={close} />],
    [
      "backups",
      (close) => (
        <BackupsDialog profileId="p1" profileName="Build" reloadKey={0} creating={false} language="en" notify={notify} onCreate={() => undefined} onClose={close} onRestored={async () => undefined} />
      ),
    ],
    ["profile settings", (close) => <ProfileSettingsDialog profile={PROFILE} notify={notify} onClose={close} onMigrated={() => undefined} />],
    ["version change", (close) => <VersionChangeDialog profile={PROFILE} notify={notify} onClose={close} onMigrated={() => undefined} />],
  ];
  it.each(dialogs)("closes the %s dialog", async (_name, make) => {
    const close = vi.fn();
    await render(make(close));
    expect(document.querySelector('[aria-modal="true"]')).not.toBeNull();
    await escape();
    expect(close).toHaveBeenCalledTimes(1);
  });

  it("keeps a busy backups dialog open", async () => {
    const close = vi.fn();
    await render(<BackupsDialog profileId="p1" profileName="Build" reloadKey={0} creating language="en" notify={notify} onCreate={() => undefined} onClose={close} onRestored={async () => undefined} />);
    await escape();
    expect(close).not.toHaveBeenCalled();
  });

  it("closes only the version dialog stacked on the profile settings", async () => {
    const close = vi.fn();
    await render(<ProfileSettingsDialog profile={PROFILE} notify={notify} onClose={close} onMigrated={() => undefined} />);
    const opener = [...document.querySelectorAll<HTMLButtonElement>(".mp-settings button")].find((b) => /version/i.test(b.textContent ?? ""));
    expect(opener).toBeTruthy();
    await act(async () => opener!.click());
    await flush();
    expect(document.querySelector(".mp-version-change")).not.toBeNull();
    await escape();
    expect(document.querySelector(".mp-version-change")).toBeNull();
    expect(close).not.toHaveBeenCalled();
    await escape();
    expect(close).toHaveBeenCalledTimes(1);
  });

  it("closes an open list of the version dialog before the dialog", async () => {
    const close = vi.fn();
    setTransportForTests(fakeBridge({ fetch_all_versions: { ok: [{ id: "1.21.4", version_type: "release", url: "u", release_time: "" }] }, list_installed_versions: { ok: [] } }).transport);
    await render(<VersionChangeDialog profile={PROFILE} notify={notify} onClose={close} onMigrated={() => undefined} />);
    await act(async () => document.querySelector<HTMLButtonElement>('[data-dropdown="game-version"]')!.click());
    await flush();
    expect(document.querySelector(".mp-dropdown-list")).not.toBeNull();
    await escape();
    expect(document.querySelector(".mp-dropdown-list")).toBeNull();
    expect(close).not.toHaveBeenCalled();
    await escape();
    expect(close).toHaveBeenCalledTimes(1);
  });
});

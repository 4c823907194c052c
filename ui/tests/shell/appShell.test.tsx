import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flush, quietPage } from "../support/shell";
import { host, renderShell, tearDownShell } from "../support/appShell";

// The title bar renders whenever the shell does: counting its renders counts the shell's.
const shellRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("../../src/shell/TitleBar", () => ({
  TitleBar: () => {
    shellRenders.count += 1;
    return <header className="titlebar" />;
  },
}));

beforeEach(() => {
  shellRenders.count = 0;
  quietPage();
});
afterEach(tearDownShell);

describe("application shell", () => {
  it("moves the download card on a progress event without rendering the shell again", async () => {
    const bridge = await renderShell({
      fetch_versions_for_loader: { ok: [{ id: "1.21.4", url: "https://meta.example/1.21.4.json", version_type: "release" }] },
      list_installed_versions: { ok: [] },
      install_version: { hold: true },
    });
    const install = host.querySelector<HTMLButtonElement>('[data-testid="main-button"]');
    expect(install).not.toBeNull();
    await act(async () => install!.click());
    await flush();
    const card = () => host.querySelector('.download-card[data-job-id="version:1.21.4"]');
    expect(card()).not.toBeNull();

    const before = shellRenders.count;
    await act(async () => bridge.emit("download-progress", { version_id: "1.21.4", downloaded: 426, total: 1000, percent: 42.6 }));
    expect(card()!.querySelector(".download-card-percent")!.textContent).toBe("43%");
    expect(shellRenders.count).toBe(before);
  });

  it("shows a game folder move as a card with its bytes, done when it ends well and gone when it fails", async () => {
    const bridge = await renderShell({});
    const card = () => host.querySelector('.download-card[data-job-id^="game-dir-move-"]');
    const gib = 1024 ** 3;
    const progress = (moved: number, finished = false, error: string | null = null) =>
      act(async () => bridge.emit("game-dir-move-progress", { moved_bytes: moved, total_bytes: 2 * gib, finished, error }));

    await progress(gib / 2);
    expect(card()!.querySelector(".download-card-percent")!.textContent).toBe("25% · 512 MB of 2 GB");
    await progress(2 * gib, true);
    expect(card()!.getAttribute("data-status")).toBe("done");
    expect(card()!.querySelector(".download-card-percent")!.textContent).toBe("100% · 2 GB of 2 GB");

    // A later move that fails takes its card away at once (the save's answer carries the error).
    const running = () => host.querySelector('.download-card[data-job-id^="game-dir-move-"][data-status="running"]');
    await progress(gib);
    expect(running()).not.toBeNull();
    await progress(gib, true, "Не удалось скопировать");
    expect(running()).toBeNull();
  });

  it("logs the commands the back end does not have yet and still shows the main screen", async () => {
    await renderShell({});
    expect(host.querySelector(".main-screen")).not.toBeNull();
    const warned = vi.mocked(console.warn).mock.calls.map((c) => String(c[0]));
    expect(warned).toContain("get_profile: Command get_profile not found");
    expect(warned).toContain("list_launcher_accounts: Command list_launcher_accounts not found");
  });

  it("keeps a settled language when it also marks the onboarding as completed", async () => {
    localStorage.setItem("mctarnwick:onboarding_completed", "1");
    const bridge = await renderShell({ get_settings: { ok: { interface_language: "xx", onboarding_completed: false } } });
    const writes = bridge.calls.filter((c) => c.cmd === "set_settings").map((c) => c.args.settings as Record<string, unknown>);
    expect(writes.length).toBeGreaterThan(0);
    expect(writes.at(-1)).toMatchObject({ interface_language: "en", onboarding_completed: true });
    expect(host.querySelector(".main-screen")).not.toBeNull();
  });
});

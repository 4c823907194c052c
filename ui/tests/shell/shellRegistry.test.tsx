import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { quietPage } from "../support/shell";
import { host, renderShell, tearDownShell } from "../support/appShell";
import type { ScreenEntry } from "../../src/screens/registry";
import { DICTIONARIES, lookupText, SUPPORTED_LANGUAGES } from "../../src/i18n";

// A registry of two made-up screens: the shell offers exactly these.
vi.mock("../../src/screens/registry", () => {
  const entry = (id: string, titleKey: string, keepMounted = false): ScreenEntry => ({
    id: id as ScreenEntry["id"],
    titleKey,
    lazy: false,
    keepMounted,
    render: (h) => <p data-testid={`screen-${id}`}>{`${id} on ${h.activeTab}`}</p>,
  });
  const SCREENS = [entry("play", "app.sidebar.play"), entry("rooms", "app.sidebar.rooms", true)];
  return { SCREENS, screenFor: (id: string) => SCREENS.find((s) => s.id === id) };
});

beforeEach(quietPage);
afterEach(tearDownShell);

describe("the shell and its screen registry", () => {
  it("offers the registered screens only, keeping a kept-mounted one beside the active tab", async () => {
    await renderShell({});
    const tabs = [...host.querySelectorAll<HTMLElement>(".sidebar [data-tab]")].map((b) => [b.dataset.tab, b.textContent]);
    expect(tabs).toEqual([
      ["play", "Play"],
      ["rooms", "Rooms"],
    ]);
    expect(host.querySelector('[data-tab-pane="play"] [data-testid="screen-play"]')?.textContent).toBe("play on play");
    expect(host.querySelector('[data-testid="screen-rooms"]')?.textContent).toBe("rooms on play");

    await act(async () => host.querySelector<HTMLElement>('[data-tab="rooms"]')!.click());
    expect(host.querySelector("[data-tab-pane]")).toBeNull();
    expect(host.querySelector('[data-testid="screen-rooms"]')?.textContent).toBe("rooms on rooms");
  });
});

describe("the real registry", () => {
  it("lists each tab once, with a title in every language", async () => {
    const { SCREENS } = await vi.importActual<typeof import("../../src/screens/registry")>("../../src/screens/registry");
    const ids = SCREENS.map((s) => s.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect([...ids].sort()).toEqual(["accounts", "friends", "modpacks", "mods", "play", "rooms", "settings"]);
    const missing = SCREENS.flatMap((s) => SUPPORTED_LANGUAGES.filter((l) => !lookupText(DICTIONARIES[l], s.titleKey)).map((l) => `${s.titleKey} (${l})`));
    expect(missing).toEqual([]);
  });
});

// A renamed profile keeps its new name through the next list load: the list shows the cached one
// while the load runs, and keeps it when the load fails.
import { act } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import type { ProfileSummary } from "../../src/bridge/generated";
import { translatorFor } from "../../src/i18n";
import { ModpackTab } from "../../src/screens/modpacks/ModpackTab";
import { LanguageProvider } from "../../src/state/contexts";
import { render } from "../support/render";
import { flush } from "../support/shell";

const PROFILE = { id: "p1", name: "Vanilla 1.20", game_version: "1.20.1", loader: "vanilla", loader_version: null } as unknown as ProfileSummary;
let host: HTMLElement;
afterEach(() => {
  setTransportForTests(null);
  vi.restoreAllMocks();
});

const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent?.trim() === text)!;
async function click(el: Element | null | undefined) {
  expect(el).toBeTruthy();
  await act(async () => void (el as HTMLElement).click());
  await flush();
}

it.each([
  ["answers late", () => new Promise(() => undefined)],
  ["fails", () => Promise.reject("the profiles could not be read")],
])("a renamed profile keeps its name while the next list load %s", async (_case, laterLoad) => {
  let load: () => Promise<unknown> = () => Promise.resolve([PROFILE]);
  setTransportForTests({
    invoke: (cmd) => {
      if (cmd === "get_profiles") return load();
      if (cmd === "rename_profile" || cmd === "get_selected_profile") return Promise.resolve(null);
      return new Promise(() => undefined);
    },
    listen: () => () => undefined,
  });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  const t = translatorFor("en");
  const noop = () => undefined;
  host = render(
    <LanguageProvider value={{ language: "en", setLanguage: noop, t }}>
      <ModpackTab openedMrpackPath={null} onOpenedMrpackPathConsumed={noop} requestedProfileSettingsId={null} onRequestedProfileSettingsApplied={noop} />
    </LanguageProvider>,
  );
  await flush();

  await click(host.querySelector("[data-profile-card]"));
  await click(host.querySelector('.mp-manage-facts button[title="Rename"]'));
  const field = host.querySelector<HTMLInputElement>('[data-field="rename"]')!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "Real world");
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await click(host.querySelector('.mp-rename button[aria-label="Save"]'));

  load = laterLoad;
  await click(button("Back to profiles"));
  await click(button("Refresh"));
  expect(host.querySelector("[data-profile-card]")?.textContent).toContain("Real world");
});

// The manage view's update check when the profile changes under it: an answer asked for the profile
// shown before is dropped, both the known updates of the mods tab and a check the player started.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import type { ProfileContentUpdate } from "../../src/bridge/generated";
import { translatorFor } from "../../src/i18n";
import { useContentUpdates } from "../../src/screens/modpacks/contentUpdates";
import type { ContentTab } from "../../src/screens/modpacks/logic";
import { LanguageProvider } from "../../src/state/contexts";
import { flush } from "../support/shell";

const record = (filename: string): ProfileContentUpdate => ({
  filename, enabled: true, projectId: `id-${filename}`, title: filename, currentVersionId: "c", currentVersionNumber: "1",
  latestVersionId: "l", latestVersionNumber: "2", latestUrl: `https://cdn/${filename}`, latestFilename: `${filename}.new`, latestSha1: null,
});

type Pending = { cmd: string; args: Record<string, unknown>; resolve(v: unknown): void };
let pending: Pending[];
let root: Root | null = null;
let host: HTMLElement;
const notes: Array<[string, string]> = [];
const t = translatorFor("en");

function Harness({ profileId, tab }: { profileId: string | null; tab: ContentTab }) {
  const u = useContentUpdates({ profileId, tab, t, notify: (kind, message) => notes.push([kind, message]), reloadRows: () => undefined });
  return (
    <>
      {u.checkButton}
      {["a.jar", "b.jar"].map((f) => <div key={f} data-row={f}>{u.rowButton(f)}</div>)}
      {u.dialog(profileId ?? "")}
    </>
  );
}

async function show(profileId: string | null, tab: ContentTab = "mods") {
  await act(async () => root!.render(<LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}><Harness profileId={profileId} tab={tab} /></LanguageProvider>));
  await flush();
}
/** Answers the oldest waiting check of `profileId` with `files`. */
async function answer(profileId: string, files: string[]) {
  const i = pending.findIndex((p) => p.cmd === "check_profile_content_updates" && p.args.profileId === profileId);
  expect(i, `a check of ${profileId} waits`).toBeGreaterThanOrEqual(0);
  const [p] = pending.splice(i, 1);
  p.resolve(files.map(record));
  await flush();
}
const rowsWithUpdate = () => [...host.querySelectorAll('[data-action="update-item"]')].map((b) => (b.parentElement as HTMLElement).dataset.row);

beforeEach(() => {
  pending = [];
  notes.length = 0;
  setTransportForTests({
    invoke: (cmd, args) => new Promise((resolve) => pending.push({ cmd, args, resolve })),
    listen: () => () => undefined,
  });
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  setTransportForTests(null);
  vi.restoreAllMocks();
});

it("the known updates of a profile shown before never mark the rows of the one shown now", async () => {
  await show("p1");
  await show("p2");
  await answer("p2", ["b.jar"]);
  await answer("p1", ["a.jar"]);
  expect(rowsWithUpdate()).toEqual(["b.jar"]);
  // An answer for the mods tab that lands after the player moved to another tab is dropped as well.
  await show("p2", "resourcepacks");
  await show("p2", "mods");
  await answer("p2", ["a.jar"]);
  expect(rowsWithUpdate()).toEqual(["a.jar"]);
});

it("a check started for one profile opens no dialog and changes nothing once another profile is shown", async () => {
  await show("p1");
  await answer("p1", []);
  await act(async () => (host.querySelector('[data-action="check-updates"]') as HTMLButtonElement).click());
  await show("p2");
  await answer("p2", ["b.jar"]);
  await answer("p1", ["a.jar", "b.jar"]);
  expect(document.querySelector('[role="dialog"]')).toBeNull();
  expect(notes).toEqual([]);
  expect(rowsWithUpdate()).toEqual(["b.jar"]);
  expect((host.querySelector('[data-action="check-updates"]') as HTMLButtonElement).disabled).toBe(false);

  // The same check for the profile still shown opens its dialog.
  await act(async () => (host.querySelector('[data-action="check-updates"]') as HTMLButtonElement).click());
  await answer("p2", ["a.jar"]);
  expect([...document.querySelectorAll("[data-update]")].map((e) => (e as HTMLElement).dataset.update)).toEqual(["a.jar"]);
});

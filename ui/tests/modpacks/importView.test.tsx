import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { translatorFor } from "../../src/i18n";
import { ImportView } from "../../src/screens/modpacks/ImportView";
import { LanguageProvider } from "../../src/state/contexts";
import { fakeBridge, flush, type Answer } from "../support/shell";

let root: Root | null = null;
let host: HTMLElement;

function downloadsSpy() {
  return { register: vi.fn(), update: vi.fn(), finish: vi.fn(), remove: vi.fn(), makeId: () => "modpack-1" };
}

async function renderImport(importAnswer: Answer, downloads: ReturnType<typeof downloadsSpy>) {
  const bridge = fakeBridge({ reset_download_cancel: { ok: null }, cancel_download: { ok: null }, import_mrpack_as_new_profile: importAnswer });
  setTransportForTests(bridge.transport);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  const t = translatorFor("en");
  await act(async () =>
    root!.render(
      <LanguageProvider value={{ language: "en", setLanguage: () => undefined, t }}>
        <ImportView
          active
          openedMrpackPath="/packs/Pack.mrpack"
          onOpenedMrpackPathConsumed={() => undefined}
          onBack={() => undefined}
          notify={() => undefined}
          downloads={downloads}
          isMounted={() => true}
          onImported={async () => undefined}
        />
      </LanguageProvider>,
    ),
  );
  await flush();
  return bridge;
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

describe("ImportView's download card", () => {
  it.each([
    ["a finished import shows done", { ok: { id: "p" } }, "finish"],
    ["a failed import takes it away", { err: "Ошибка чтения .mrpack" }, "remove"],
  ] as const)("%s", async (_what, answer, ending) => {
    const downloads = downloadsSpy();
    await renderImport(answer as Answer, downloads);
    expect(downloads.register).toHaveBeenCalledWith(expect.objectContaining({ id: "modpack-1", kind: "modpack" }));
    expect(downloads[ending]).toHaveBeenCalledWith("modpack-1");
    expect(downloads[ending === "finish" ? "remove" : "finish"]).not.toHaveBeenCalled();
  });

  it("a cancelled import takes it away", async () => {
    const downloads = downloadsSpy();
    const bridge = await renderImport({ hold: true }, downloads);
    const cancel = [...host.querySelectorAll<HTMLButtonElement>("[data-progress='mrpack'] button")].find((b) => b.textContent === "Cancel");
    expect(cancel).toBeTruthy();
    await act(async () => cancel!.click());
    await flush();
    expect(bridge.calls.map((c) => c.cmd)).toContain("cancel_download");
    expect(downloads.remove).toHaveBeenCalledWith("modpack-1");
    expect(downloads.finish).not.toHaveBeenCalled();
  });
});

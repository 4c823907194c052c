import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { translatorFor } from "../../src/i18n";
import { JavaSettingsPage } from "../../src/screens/java/JavaSettingsPage";
import { fakeBridge, flush, type Answer } from "../support/shell";

const RECORD = { use_custom_jvm_args: true, java_path: null, xms: "2G", xmx: "4G", jvm_args: "-Xss1M", preset: "balanced", prefer_ipv6_network: false };
const MANAGED = [{ path: "/rt/java-runtime-gamma/bin/java", version: "Java 17", source: "Mojang runtime" }];

let root: Root | null = null;
let host: HTMLElement;
const toasts: Array<[string, string]> = [];
const t = translatorFor("en");
const notify = (kind: string, message: string) => void toasts.push([kind, message]);

async function renderPage(table: Record<string, Answer>, props: { profileId?: string; systemMemoryGb?: number } = {}) {
  const bridge = fakeBridge(table);
  setTransportForTests(bridge.transport);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () =>
    root!.render(<JavaSettingsPage language="en" systemMemoryGb={props.systemMemoryGb ?? 16} showNotification={notify} profileId={props.profileId} />),
  );
  await flush();
  return bridge;
}
const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector(sel) as T;
const click = async (sel: string) => {
  await act(async () => q<HTMLElement>(sel).click());
  await flush();
};
async function type(sel: string, value: string) {
  const el = q<HTMLInputElement | HTMLTextAreaElement>(sel);
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  toasts.length = 0;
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

describe("Java settings page", () => {
  it("edits a profile's own record locally until Save, then saves into that profile only", async () => {
    const bridge = await renderPage(
      { get_profile_java_settings: { ok: RECORD }, list_installed_java_runtimes: { ok: MANAGED }, set_profile_java_settings: { ok: null } },
      { profileId: "p1" },
    );
    expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["get_profile_java_settings", { id: "p1" }],
      ["list_installed_java_runtimes", {}],
    ]);
    expect(q('[data-testid="java-profile-hint"]')).not.toBeNull();
    await type('[data-testid="java-path"]', "/opt/jdk/bin/java");
    // A hand-typed path that matches no listed runtime adds the custom option, selected.
    const select = q<HTMLSelectElement>('[data-testid="java-runtime-select"]');
    expect(select.value).toBe("/opt/jdk/bin/java");
    expect(select.options[select.options.length - 1].textContent).toBe(t("javaSettings.runtime.custom"));
    await click('[data-preset="low_memory"]');
    expect(bridge.calls.some((c) => c.cmd.startsWith("set_"))).toBe(false);
    await click('[data-testid="java-save"]');
    const saves = bridge.calls.filter((c) => c.cmd.startsWith("set_"));
    expect(saves).toEqual([
      {
        cmd: "set_profile_java_settings",
        args: { id: "p1", settings: { ...RECORD, java_path: "/opt/jdk/bin/java", xms: "1G", xmx: "2G", jvm_args: "-XX:+UseG1GC", preset: "low_memory" } },
      },
    ]);
    expect(toasts.at(-1)?.[0]).toBe("success");
  });

  it("refuses to save a profile's bad sizes even with the custom arguments off, and Cancel restores the loaded record", async () => {
    const bridge = await renderPage(
      {
        get_profile_java_settings: { ok: { ...RECORD, use_custom_jvm_args: false, xms: "2K" } },
        list_installed_java_runtimes: { err: "offline" },
        set_profile_java_settings: { ok: null },
      },
      { profileId: "p1" },
    );
    await click('[data-testid="java-save"]');
    expect(bridge.calls.filter((c) => c.cmd === "set_profile_java_settings")).toEqual([]);
    expect(q('[data-testid="java-hidden-error"]').textContent).toBe(t("javaSettings.validation.invalidFormatXms"));
    await click('[data-setting="use_custom_jvm_args"] button:nth-of-type(1)');
    expect(q('[data-testid="java-memory-profile-note"]').textContent).toBe(t("javaSettings.memory.profileNote"));
    await type('[data-testid="java-xms"]', "2G");
    await click('[data-testid="java-save"]');
    expect(bridge.calls.filter((c) => c.cmd === "set_profile_java_settings")).toHaveLength(1);
    await type('[data-testid="java-xms"]', "");
    await click('[data-testid="java-cancel"]');
    expect(q<HTMLInputElement>('[data-testid="java-xms"]').value).toBe("2G");
  });

  it("offers no memory fields launcher-wide, where the RAM slider decides, and saves past a stored pair it cannot show", async () => {
    const bridge = await renderPage({
      get_java_settings: { ok: { ...RECORD, xms: "2K" } },
      list_installed_java_runtimes: { ok: [] },
      set_java_settings: { ok: null },
    });
    expect(q('[data-testid="java-xms"]')).toBeNull();
    expect(q('[data-testid="java-xmx"]')).toBeNull();
    expect(q('[data-testid="java-memory-slider"]').textContent).toBe(t("javaSettings.memory.sliderDecides"));
    await click('[data-testid="java-save"]');
    // The stored pair is kept as it was.
    expect(bridge.calls.filter((c) => c.cmd === "set_java_settings").map((c) => c.args)).toEqual([{ settings: { ...RECORD, xms: "2K" } }]);
  });

  it("checks the arguments with the exact values and keeps the result past an edit", async () => {
    const bridge = await renderPage({
      get_java_settings: { ok: RECORD },
      list_installed_java_runtimes: { ok: [] },
      validate_java_args: { ok: { ok: false, warnings: ["w1"], errors: ["bad flag"], output: "openjdk 21" } },
    });
    await click('[data-testid="java-validate"]');
    expect(bridge.calls.find((c) => c.cmd === "validate_java_args")?.args).toEqual({ javaPath: null, args: "-Xss1M" });
    expect(q('[data-testid="java-check"]').textContent).toContain("bad flag");
    expect(toasts.at(-1)?.[0]).toBe("error");
    await type('[data-testid="java-args"]', "-Xss2M");
    expect(q('[data-testid="java-check"]')).not.toBeNull();
    await click('[data-testid="java-reset"]');
    expect(q('[data-testid="java-check"]')).toBeNull();
  });

  it("verifies every managed major when none is installed and reports an empty check", async () => {
    const bridge = await renderPage({
      get_java_settings: { ok: RECORD },
      list_installed_java_runtimes: { ok: [] },
      verify_java_runtimes: { ok: { is_ok: true, checked_files: 0, missing_files: 0, corrupted_files: 0, runtimes_checked: 0 } },
      reinstall_java_runtimes: { err: "Нет сети" },
    });
    await click('[data-testid="java-verify"]');
    const ticked = [...document.querySelectorAll<HTMLInputElement>("[data-major] input")].map((i) => i.checked);
    expect(ticked).toEqual([true, true, true, true]);
    await click('[data-testid="java-manage-confirm"]');
    expect(bridge.calls.find((c) => c.cmd === "verify_java_runtimes")?.args).toEqual({ majors: [8, 17, 21, 25] });
    expect(toasts.at(-1)).toEqual(["warning", t("javaSettings.toast.verifyEmpty")]);
    // A failed reinstall says so and reads the runtime list again.
    await click('[data-testid="java-reinstall"]');
    await act(async () => (document.querySelector('[data-major="8"] input') as HTMLInputElement).click());
    await click('[data-testid="java-manage-confirm"]');
    expect(bridge.calls.find((c) => c.cmd === "reinstall_java_runtimes")?.args).toEqual({ majors: [17, 21, 25] });
    expect(toasts.at(-1)?.[0]).toBe("error");
    expect(bridge.calls.filter((c) => c.cmd === "list_installed_java_runtimes")).toHaveLength(4);
  });

  it("shows the defaults with an error toast when the record cannot be read", async () => {
    await renderPage({ get_java_settings: { err: "Command get_java_settings not found" }, list_installed_java_runtimes: { ok: [] } });
    expect(toasts.map(([kind]) => kind)).toEqual(["error"]);
    expect(q('[data-testid="java-page"]')).not.toBeNull();
    expect(q('[data-testid="java-xms"]')).toBeNull();
  });
});

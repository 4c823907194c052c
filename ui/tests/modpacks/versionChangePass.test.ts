import { afterEach, expect, it, vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { versionChangePass } from "../../src/screens/modpacks/contentUpdates";

const record = (filename: string) => ({
  filename, enabled: true, projectId: "p", title: filename, currentVersionId: "c", currentVersionNumber: "1", latestVersionId: "l",
  latestVersionNumber: "2", latestUrl: `https://cdn/${filename}`, latestFilename: `${filename}.new`, latestSha1: null,
});

function bridge(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  setTransportForTests({
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      return answer(cmd, args);
    },
    listen: () => () => undefined,
  });
  return calls;
}

afterEach(() => {
  setTransportForTests(null);
  vi.restoreAllMocks();
});

it("updates every category it can, logs the one that fails, and disables the enabled incompatible mods", async () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const calls = bridge((cmd, args) => {
    if (cmd === "check_profile_content_updates") {
      if (args.category === "resourcepacks") throw "offline";
      return args.category === "mods" ? [record("a.jar"), record("b.jar")] : [];
    }
    if (cmd === "apply_profile_content_updates") return (args.updates as unknown[]).length;
    if (cmd === "check_profile_incompatible_content")
      return [{ filename: "x.jar", enabled: true, title: "X", projectId: "x" }, { filename: "y.jar", enabled: false, title: "Y", projectId: "y" }, { filename: "z.jar", enabled: true, title: "", projectId: "z" }];
    if (cmd === "set_profile_item_enabled" && args.filename === "x.jar") throw "locked";
    return null;
  });
  const result = await versionChangePass("p1");
  expect(result.updated).toBe(2);
  expect(result.incompatible.map((i) => i.filename)).toEqual(["x.jar", "y.jar", "z.jar"]);
  expect(calls.map(([cmd, a]) => `${cmd} ${a.category ?? ""} ${a.filename ?? ""}`.trim())).toEqual([
    "check_profile_content_updates mods",
    "apply_profile_content_updates mods",
    "check_profile_content_updates resourcepacks",
    "check_profile_content_updates shaderpacks",
    "check_profile_incompatible_content mods",
    "set_profile_item_enabled mods x.jar",
    "set_profile_item_enabled mods z.jar",
  ]);
  expect(warn.mock.calls.map((c) => String(c[0]))).toEqual(["Content update failed for resourcepacks", "Failed to disable incompatible mod x.jar"]);
});

it("a failed incompatibility check leaves the list empty and is answered with its text", async () => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  bridge((cmd) => {
    if (cmd === "check_profile_incompatible_content") throw "Command check_profile_incompatible_content not found";
    return [];
  });
  expect(await versionChangePass("p1")).toEqual({ updated: 0, incompatible: [], checkFailed: "Command check_profile_incompatible_content not found" });
});

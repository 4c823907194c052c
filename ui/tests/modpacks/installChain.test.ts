import { afterEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { resetPageOriginsForTests } from "../../src/bridge/origins";
import { runInstallChain } from "../../src/screens/modpacks/installChain";

type Answers = Record<string, unknown>;
function bridge(answers: Answers, failing: Record<string, string> = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  setTransportForTests({
    invoke: (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd in failing) return Promise.reject(failing[cmd]);
      return cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject(`Command ${cmd} not found`);
    },
    listen: () => () => undefined,
  });
  return calls;
}

const t = (key: string, params?: Readonly<Record<string, unknown>>) => (params ? `${key} ${JSON.stringify(params)}` : key);
const target = { profileId: "p", gameVersion: "1.20.1", versionUrl: "https://meta/1.20.1.json" };

describe("the install chain", () => {
  afterEach(() => {
    setTransportForTests(null);
    resetPageOriginsForTests();
  });

  it("installs nothing for an installed vanilla version", async () => {
    const calls = bridge({ reset_download_cancel: null, list_installed_versions: ["1.20.1"] });
    await runInstallChain({ ...target, loader: "vanilla", loaderVersion: null }, { t, notify: () => undefined });
    expect(calls.map(([c]) => c)).toEqual(["reset_download_cancel", "list_installed_versions"]);
  });

  it("composes the Forge id and installer address on the back end's Forge mirror when the Forge list has no entry", async () => {
    const calls = bridge({
      reset_download_cancel: null,
      list_installed_versions: ["1.20.1"],
      fetch_forge_versions: [{ id: "x", mc_version: "1.19", forge_build: "47.2.0", installer_url: "u" }],
      get_page_origins: { forge_mirror: "https://mirror.example/" },
      install_forge: null,
    });
    await runInstallChain({ ...target, loader: "forge", loaderVersion: "47.2.0" }, { t, notify: () => undefined });
    expect(calls.at(-1)).toEqual([
      "install_forge",
      { versionId: "1.20.1-forge-47.2.0", installerUrl: "https://mirror.example/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar" },
    ]);
  });

  it("finishes the version's download job when its install fails, and stops there", async () => {
    const calls = bridge({ reset_download_cancel: null, list_installed_versions: [] }, { install_version: "нет сети" });
    const jobs: string[] = [];
    const notes: string[] = [];
    const run = runInstallChain(
      { ...target, loader: "fabric", loaderVersion: "0.16.5" },
      { t, notify: (_k, m) => notes.push(m), registerJob: (j) => jobs.push(`+${j.id}`), finishJob: (id) => jobs.push(`-${id}`) },
    );
    await expect(run).rejects.toBe("нет сети");
    expect(jobs).toEqual(["+version:1.20.1", "-version:1.20.1"]);
    expect(calls.map(([c]) => c)).not.toContain("install_fabric");
    expect(notes).toEqual(['modpacks.toast.versionNotInstalled {"version":"1.20.1"}']);
  });
});

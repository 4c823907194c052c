// The Mods tab's CurseForge side against the real headless back end and a loopback stand-in of the
// platform service's CurseForge proxy: the search with the profile's version and loader, the
// project page with its HTML description (served, as CurseForge serves it, apart from the project's
// record), a file saved into a Fabric profile, and a CurseForge file under a name of its own still
// known by its fingerprint in the profile's content list; a CurseForge pack named as uploaded whose
// one file may not be fetched by launchers installs the rest and names that file.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { eventually } from "./support.mjs";
import { backEnd, selectedFabricProfile, withRealShell } from "./fakes/real-shell.mjs";
import { cfFile, cfMod, startCurseForgeFake } from "./fakes/curseforge.mjs";
import { startModrinthFake } from "./fakes/modrinth.mjs";
import { storedZip } from "./packs.mjs";

const toast = (page, kind, text) => page.locator(`.toast[data-kind="${kind}"]`, { hasText: text }).first().waitFor({ timeout: 15000 });

export const tests = {
  async "a CurseForge pack installed without a file its authors keep to their site names that file with its page"() {
    const good = "[1.20.1] Good Mod (Fabric).jar";
    const manifest = {
      minecraft: { version: "1.20.1", modLoaders: [{ id: "fabric-0.16.5", primary: true }] },
      manifestType: "minecraftModpack", manifestVersion: 1, name: "Gappy Pack", version: "1.2", author: "someone",
      files: [{ projectID: 50, fileID: 500, required: true }, { projectID: 60, fileID: 600, required: true }], overrides: "overrides",
    };
    const pack = storedZip([["manifest.json", JSON.stringify(manifest)]]);
    const cf = await startCurseForgeFake({
      mods: {
        100: {
          mod: cfMod(100, { name: "Gappy Pack", classId: 4471 }),
          files: [cfFile(1000, 100, "Gappy Pack-1.2.zip", { gameVersions: ["1.20.1", "Fabric"] })],
          bytes: { "Gappy Pack-1.2.zip": pack },
        },
        50: { mod: cfMod(50, { name: "Good Mod" }), files: [cfFile(500, 50, good)], bytes: { [good]: "good mod bytes" } },
        60: {
          mod: cfMod(60, {
            name: "Locked Mod", allowModDistribution: false,
            links: { websiteUrl: "https://www.curseforge.com/minecraft/mc-mods/locked-mod", wikiUrl: "", issuesUrl: "", sourceUrl: "" },
          }),
          files: [cfFile(600, 60, "locked-mod-1.0.jar")],
        },
      },
    });
    const mr = await startModrinthFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url, PLATFORM_API_BASE_URL: cf.platformUrl } }, async ({ page }) => {
        await selectedFabricProfile(page);
        await page.click('[data-tab="mods"]');
        await page.click('[data-provider="curseforge"]');
        await page.click('[data-type="modpack"]');
        await page.click('[data-key="100"] .mods-card-open');
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="1000"] .mods-version-download');

        const notice = page.locator('[data-testid="mods-missing-files"]');
        await notice.waitFor({ timeout: 30000 });
        const item = notice.locator('li[data-missing-file="locked-mod-1.0.jar"]');
        assert.equal(await item.count(), 1, "the file not fetched is named");
        assert.match(await item.innerText(), /Locked Mod/);
        assert.equal(await item.locator("a").getAttribute("href"), "https://www.curseforge.com/minecraft/mc-mods/locked-mod");
        assert.equal(await notice.locator("li").count(), 1, "only that file is missing");
        assert.equal(await page.locator('.toast[data-kind="success"]').count(), 0, "no success toast");

        // The pack and the other file came through addresses holding their names as uploaded.
        const made = (await backEnd(page, "get_profiles")).find((p) => p.name === "Gappy Pack");
        assert.ok(made, "the pack's profile exists");
        assert.equal(readFileSync(join(made.directory, "mods", good), "utf8"), "good mod bytes");
        assert.ok(cf.requests.some((r) => r.path === "/cdn/100/Gappy%20Pack-1.2.zip"));
        // The warning stays until the player opens the profile.
        await page.click('[data-testid="mods-missing-open-profile"]');
        await notice.waitFor({ state: "detached", timeout: 15000 });
        await page.locator(`[data-profile-id="${made.id}"]`).first().waitFor({ timeout: 15000 });
      });
    } finally {
      await Promise.all([cf.close(), mr.close()]);
    }
  },

  async "CurseForge through the proxy stand-in: search, the project page, and a file into a Fabric profile"() {
    const jar = "curseforge jar bytes";
    const cf = await startCurseForgeFake({
      mods: {
        42: {
          mod: cfMod(42, {
            name: "Just Enough Items",
            links: { websiteUrl: "", wikiUrl: "javascript:alert(1)", issuesUrl: "", sourceUrl: "https://git.example/jei" },
          }),
          description: `<p>Hello <b>there</b></p><script>window.__ran = 1</script><img src=x onerror="window.__ran = 2">`,
          files: [cfFile(777, 42, "jei-15-fabric.jar", { displayName: "JEI 15 Fabric", gameVersions: ["1.20.1", "Fabric"] })],
          bytes: { "jei-15-fabric.jar": jar },
        },
        // Made for Forge alone: CurseForge finds it for no Fabric search.
        43: { mod: cfMod(43, { name: "Forge Only Mod" }), files: [cfFile(778, 43, "forge-only.jar", { gameVersions: ["1.20.1", "Forge"] })] },
      },
    });
    const mr = await startModrinthFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url, PLATFORM_API_BASE_URL: cf.platformUrl } }, async ({ page }) => {
        const made = await selectedFabricProfile(page);
        await page.click('[data-tab="mods"]');
        await page.click('[data-provider="curseforge"]');
        await page.locator('[data-key="42"]', { hasText: "Just Enough Items" }).waitFor({ timeout: 15000 });
        // The search went through the back end with the profile's version and loader.
        const q = cf.searches().at(-1).query;
        assert.deepEqual(
          ["gameId", "classId", "index", "gameVersion", "modLoaderType"].map((k) => q.get(k)),
          ["432", "6", "0", "1.20.1", "4"],
        );
        assert.equal(await page.locator('[data-key="43"]').count(), 0, "a Forge-only mod is not offered to a Fabric profile");

        await page.click('[data-key="42"] .mods-card-open');
        await page.locator('[data-testid="mods-description"] b', { hasText: "there" }).waitFor({ timeout: 15000 });
        assert.equal(await page.evaluate(() => window.__ran), undefined, "nothing in the description ran");
        assert.deepEqual(await page.$$eval(".mods-project-links a", (els) => els.map((e) => e.getAttribute("href"))), ["https://git.example/jei"]);

        await page.click('[data-tab="versions"]');
        await page.click('[data-version="777"] .mods-version-download');
        await toast(page, "success", "jei-15-fabric.jar");
        await eventually(() => assert.equal(readFileSync(join(made.directory, "mods", "jei-15-fabric.jar"), "utf8"), jar), 5000);
        assert.ok(cf.requests.some((r) => r.path.endsWith("/mods/42/files/777/download-url")));
        await page.click('[data-testid="mods-back"]');
        await page.locator('.mods-card-installed[data-key="42"]').waitFor({ timeout: 15000 });
      });
    } finally {
      await Promise.all([cf.close(), mr.close()]);
    }
  },

  async "a CurseForge file renamed on disk is still known by its fingerprint: its row shows the mod's name"() {
    const jar = "curseforge jar bytes";
    const cf = await startCurseForgeFake({
      mods: { 42: { mod: cfMod(42, { name: "Just Enough Items" }), files: [cfFile(777, 42, "jei-15-fabric.jar")], bytes: { "jei-15-fabric.jar": jar } } },
    });
    const mr = await startModrinthFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url, PLATFORM_API_BASE_URL: cf.platformUrl } }, async ({ page }) => {
        const made = await selectedFabricProfile(page);
        mkdirSync(join(made.directory, "mods"), { recursive: true });
        writeFileSync(join(made.directory, "mods", "my-jei.jar"), jar);
        await page.click('[data-tab="modpacks"]');
        await page.click(`[data-profile-id="${made.id}"] .mp-card-body`);
        await page.locator('[data-item="my-jei.jar"] .mp-item-title', { hasText: "Just Enough Items" }).waitFor({ timeout: 15000 });
        assert.equal(await page.locator('[data-item="my-jei.jar"] img[src$="curseforge.png"]').count(), 1);
        const byId = cf.requests.find((r) => r.path.endsWith("/curseforge/v1/mods"));
        assert.equal(byId?.method, "POST");
        assert.deepEqual(JSON.parse(byId.body.toString()), { modIds: [42], filterPcOnly: true });
      });
    } finally {
      await Promise.all([cf.close(), mr.close()]);
    }
  },
};

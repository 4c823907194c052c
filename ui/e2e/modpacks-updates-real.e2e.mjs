// The manage view's content updates against the real headless back end, a loopback Modrinth that
// knows the profile's files by hash, and the CurseForge proxy stand-in (which knows none of them):
// the update dialog's "Update all" puts the new files on disk, removes the old ones, and a mod that
// was switched off stays off.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { eventually } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { startCurseForgeFake } from "./fakes/curseforge.mjs";
import { byHash, mrFile, mrVersion, startModrinthFake } from "./fakes/modrinth.mjs";

const sha1 = (text) => createHash("sha1").update(text).digest("hex");
const toast = (page, kind, text) => page.locator(`.toast[data-kind="${kind}"]`, { hasText: text }).first().waitFor({ timeout: 15000 });

/** Two projects, each with an installed version (old bytes) and a newer one (new bytes). */
async function updatesFake() {
  const mr = await startModrinthFake();
  const projects = ["alpha", "beta"].map((id) => ({ id, old: `${id} old bytes`, new: `${id} new bytes` }));
  const version = (p, n, bytes) => mrVersion(`${p.id}-v${n}`, p.id, {
    name: p.id[0].toUpperCase() + p.id.slice(1), version_number: `${n}.0`, game_versions: ["1.20.1"],
    files: [mrFile(mr.fileUrl(p.id, `${p.id}-${n}.0.jar`), `${p.id}-${n}.0.jar`, { id: `${p.id}-f${n}`, size: bytes.length, hashes: { sha1: sha1(bytes), sha512: createHash("sha512").update(bytes).digest("hex") } })],
  });
  const current = Object.fromEntries(projects.map((p) => [sha1(p.old), version(p, 1, p.old)]));
  const latest = Object.fromEntries(projects.map((p) => [sha1(p.old), version(p, 2, p.new)]));
  mr.route("/v2/version_files", byHash(current));
  mr.route("/v2/version_files/update", byHash(latest));
  for (const p of projects) mr.addProject(p.id, { files: { [`${p.id}-2.0.jar`]: p.new } });
  return { mr, projects };
}

export const tests = {
  async "Update all: the new files on disk, the old ones gone, and a disabled mod stays disabled"() {
    const { mr, projects } = await updatesFake();
    const cf = await startCurseForgeFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url, PLATFORM_API_BASE_URL: cf.platformUrl } }, async ({ page }) => {
        const made = await backEnd(page, "create_profile", { name: "Updates", gameVersion: "1.20.1", loader: "fabric", loaderVersion: "0.16.5" });
        const mods = join(made.directory, "mods");
        mkdirSync(mods, { recursive: true });
        writeFileSync(join(mods, "alpha-1.0.jar"), projects[0].old);
        writeFileSync(join(mods, "beta-1.0.jar.disabled"), projects[1].old);
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="modpacks"]');
        await page.click(`[data-profile-id="${made.id}"] .mp-card-body`);
        await page.locator('[data-view="manage"]').waitFor({ timeout: 15000 });
        await page.click('[data-action="check-updates"]');
        await page.locator("[data-update]").nth(1).waitFor({ timeout: 15000 });
        assert.deepEqual(await page.$$eval("[data-update]", (els) => els.map((e) => e.dataset.update)), ["alpha-1.0.jar", "beta-1.0.jar"]);
        await page.click('[data-action="update-all"]');
        await toast(page, "success", "2");
        await eventually(() => assert.deepEqual(readdirSync(mods).sort(), ["alpha-2.0.jar", "beta-2.0.jar.disabled"]), 10000);
        assert.equal(readFileSync(join(mods, "alpha-2.0.jar"), "utf8"), projects[0].new);
        assert.equal(readFileSync(join(mods, "beta-2.0.jar.disabled"), "utf8"), projects[1].new);
        // The rows show the files as they now are.
        await page.locator('[data-item="alpha-2.0.jar"]').waitFor({ timeout: 15000 });
        assert.equal(await page.locator('[data-item="alpha-1.0.jar"]').count(), 0);
        assert.ok(cf.requests.some((r) => r.path.endsWith("/fingerprints/432")), "CurseForge was asked too");
      });
    } finally {
      await Promise.all([mr.close(), cf.close()]);
    }
  },
};

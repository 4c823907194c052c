// The Mods tab against the real headless back end and a loopback Modrinth: a Fabric profile gets a
// mod with its dependency (both jars on disk with the fake's bytes), the card is marked and a second
// install says it is already there; a resource pack without a profile lands in the shared folder.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { eventually } from "./support.mjs";
import { backEnd, selectedFabricProfile, withRealShell } from "./fakes/real-shell.mjs";
import { byHash, hit, mrFile, mrProject, mrVersion, projectsAnswer, servedVersion, startModrinthFake } from "./fakes/modrinth.mjs";
import { apiReal } from "./fakes/api-real.mjs";
import { startCurseForgeFake } from "./fakes/curseforge.mjs";
import { initCanary, openAndCheck, shapes, withCanary } from "./catalog-hostile.e2e.mjs";
import { fabricPackIndex, packFile, storedZip } from "./packs.mjs";
import { writeFileSync, mkdirSync } from "node:fs";
import { SCREEN_SIZES, shootAtBothSizes } from "./layout-check.mjs";

const sha = (algo, bytes) => createHash(algo).update(bytes).digest("hex");

async function catalogFake() {
  const bytes = { "fmod-1.0.jar": "mod jar bytes", "dep-2.0.jar": "dependency jar bytes", "pack.zip": "resource pack bytes" };
  const mr = await startModrinthFake({
    hits: [hit("fmod", { title: "Fabric Mod" }), hit("rpack", { title: "A Pack", project_type: "resourcepack" })],
  });
  const file = (project, name) => mrFile(mr.fileUrl(project, name), name, {
    id: `file-${name}`, size: bytes[name].length, hashes: { sha1: sha("sha1", bytes[name]), sha512: sha("sha512", bytes[name]) },
  });
  const versions = {
    "v-fmod": mrVersion("v-fmod", "fmod", { version_number: "1.0", game_versions: ["1.20.1"], loaders: ["fabric"], files: [file("fmod", "fmod-1.0.jar")], dependencies: [{ version_id: "v-dep", project_id: null, file_name: null, dependency_type: "required" }] }),
    "v-dep": mrVersion("v-dep", "dep", { version_number: "2.0", game_versions: ["1.20.1"], loaders: ["fabric"], files: [file("dep", "dep-2.0.jar")] }),
    "v-pack": mrVersion("v-pack", "rpack", { version_number: "1", game_versions: ["1.20.1"], loaders: ["minecraft"], files: [file("rpack", "pack.zip")] }),
  };
  for (const v of Object.values(versions)) mr.route(`/v2/version/${v.id}`, () => mr.json(v));
  // Modrinth knows the files it served by their SHA-1: a dependency the folder holds is found by it.
  mr.route("/v2/version_files", byHash(Object.fromEntries(Object.values(versions).map((v) => [v.files[0].hashes.sha1, v]))));
  mr.addProject("fmod", { project: mrProject("fmod", { title: "Fabric Mod", body: "A **mod**.", project_type: "mod" }), versions: [versions["v-fmod"]], files: { "fmod-1.0.jar": bytes["fmod-1.0.jar"] } });
  mr.addProject("dep", { project: mrProject("dep", { title: "Dep", project_type: "mod" }), versions: [versions["v-dep"]], files: { "dep-2.0.jar": bytes["dep-2.0.jar"] } });
  mr.addProject("rpack", { project: mrProject("rpack", { title: "A Pack", project_type: "resourcepack" }), versions: [versions["v-pack"]], files: { "pack.zip": bytes["pack.zip"] } });
  return { mr, bytes };
}

const PNG_1X1 = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

/**
 * Modrinth as it really answers (shared/corpora/api-real/modrinth): Chunky 1.4.16 as recorded in 2024
 * (its file has no `id`) requires Fabric API by project, whose real version list (2026, files with
 * `id`) gives the 1.21.1 build; the by-hash lookups answer those same versions, the update lookup
 * Chunky's 2026 recording, and the projects lookup the real answer for Fabric API. The fake rewrites
 * only file addresses and hashes (to the bytes it serves). The corpus has no search answer listing
 * Chunky, so its one hit is the documented search example (doc-search.json) naming Chunky.
 */
async function realModrinthFake() {
  const chunkyJar = storedZip([
    ["fabric.mod.json", JSON.stringify({ schemaVersion: 1, id: "chunky", version: "1.4.16", name: "Chunky", icon: "assets/chunky/icon.png" })],
    ["assets/chunky/icon.png", PNG_1X1],
  ]);
  const docHit = apiReal("modrinth/doc-search.json").hits[0];
  const mr = await startModrinthFake({ hits: [{ ...docHit, project_id: "fALzjamp", slug: "chunky", title: "Chunky", icon_url: "", versions: ["1.21", "1.21.1"] }] });
  const chunky = servedVersion(mr, apiReal("modrinth/project-versions-chunky-fabric-1.21.1.json")[0], { "Chunky-1.4.16.jar": chunkyJar });
  const fabric = servedVersion(
    mr,
    apiReal("modrinth/project-versions-fabric-api.json").find((v) => v.game_versions.includes("1.21.1") && v.loaders.includes("fabric")),
    { "fabric-api-0.116.7+1.21.1.jar": "fabric api jar bytes" },
  );
  // The 2026 recording is Chunky's build for 1.21.11; the update lookup filters by the build's game
  // version as Modrinth does, so the test's 1.21.1 build is added to the versions it names.
  const recorded = apiReal("modrinth/recorded-2026-project-versions-chunky-fabric.json")[0];
  const newer = servedVersion(mr, { ...recorded, game_versions: [...recorded.game_versions, "1.21.1"] }, { "Chunky-Fabric-1.4.55.jar": "chunky 1.4.55" });
  for (const v of [chunky, fabric]) mr.route(`/v2/version/${v.id}`, () => mr.json(v));
  mr.addProject("fALzjamp", { versions: [chunky] });
  mr.addProject("P7dR8mSH", { project: apiReal("modrinth/project-fabric-api.json", mr.url), versions: [fabric] });
  const sha1 = (bytes) => createHash("sha1").update(bytes).digest("hex");
  mr.route("/v2/version_files", byHash({ [sha1(chunkyJar)]: chunky, [sha1("fabric api jar bytes")]: fabric }));
  mr.route("/v2/version_files/update", byHash({ [sha1(chunkyJar)]: newer, [sha1("fabric api jar bytes")]: fabric }));
  mr.route("/v2/projects", projectsAnswer(apiReal("modrinth/projects-fabric-api-cloth-config.json", mr.url)));
  return { mr, chunky, fabric, chunkyJar };
}

/** A Modrinth fake with one modpack project, "mp", whose .mrpack holds one mod file to download. */
async function packFake() {
  const jar = "packed mod bytes";
  const mr = await startModrinthFake({ hits: [hit("mp", { title: "Catalog Pack", project_type: "modpack" })] });
  const index = fabricPackIndex("Catalog Pack", [packFile("mods/inner.jar", mr.fileUrl("mp", "inner.jar"), jar)]);
  const pack = storedZip([["modrinth.index.json", JSON.stringify(index)]]);
  mr.addProject("mp", {
    project: mrProject("mp", { title: "Catalog Pack", project_type: "modpack" }),
    versions: [mrVersion("mv", "mp", { version_number: "1", game_versions: ["1.20.1"], loaders: ["fabric"], files: [mrFile(mr.fileUrl("mp", "pack.mrpack"), "pack.mrpack", { size: pack.length, hashes: { sha1: sha("sha1", pack), sha512: sha("sha512", pack) } })] })],
    files: { "pack.mrpack": pack, "inner.jar": jar },
  });
  return { mr, jar };
}

/** Opens the modpack project "mp" in the catalog and presses Download on its version. */
async function importFromCatalog(page) {
  await page.click('[data-tab="mods"]');
  await page.click('[data-type="modpack"]');
  await page.click('[data-key="mp"] .mods-card-open');
  await page.click('[data-tab="versions"]');
  await page.click('[data-version="mv"] .mods-version-download');
}

// A description as authors write them on Modrinth: Markdown around ordinary HTML.
const AUTHOR_HTML = [
  `<h1 align="center">Sodium Extra</h1>`,
  `<h2>Features</h2>`,
  `<ul>`,
  `  <li>Fog control</li>`,
  `  <li>Animations toggle</li>`,
  `</ul>`,
  `### Compatibility`,
  `- Works with Iris`,
  ``,
  `<b>Note:</b> a <font color="red">coloured</font> remark.`,
  `<details>`,
  `<summary>Changelog</summary>`,
  ``,
  `* Fixed a crash`,
  `</details>`,
  `<iframe width="560" height="315" src="https://www.youtube.com/embed/dQw4w9WgXcQ" frameborder="0" allowfullscreen></iframe>`,
  `<table><tr><td>cell text</td></tr></table>`,
].join("\n");

const overlaps = (a, b) => Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x) > 1 && Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y) > 1;

const toast = (page, kind, text) => page.locator(`.toast[data-kind="${kind}"]`, { hasText: text }).first().waitFor({ timeout: 15000 });

export const tests = {
  async "a Fabric profile gets a mod and its dependency on disk, then hears it is already installed"() {
    const { mr, bytes } = await catalogFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page }) => {
        const made = await selectedFabricProfile(page);
        await page.click('[data-tab="mods"]');
        await page.click('[data-key="fmod"] .mods-card-open');
        await page.locator('[data-testid="mods-description"] strong', { hasText: "mod" }).waitFor();
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="v-fmod"] .mods-version-download');
        await toast(page, "success", "was installed with 1 dependency.");
        const mods = join(made.directory, "mods");
        assert.equal(readFileSync(join(mods, "fmod-1.0.jar"), "utf8"), bytes["fmod-1.0.jar"]);
        assert.equal(readFileSync(join(mods, "dep-2.0.jar"), "utf8"), bytes["dep-2.0.jar"]);
        await page.locator('[data-version="v-fmod"] .mods-installed-badge').waitFor();
        await page.click('[data-version="v-fmod"] .mods-version-download');
        await toast(page, "success", "already installed");
        await page.click('[data-testid="mods-back"]');
        await page.locator('.mods-card-installed[data-key="fmod"]').waitFor();
      });
    } finally {
      await mr.close();
    }
  },

  async "a Quilt profile is offered a Fabric-only mod's Fabric build and installs it with its dependency"() {
    const { mr, bytes } = await catalogFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page }) => {
        const made = await backEnd(page, "create_profile", { name: "Quilted", gameVersion: "1.20.1", loader: "quilt", loaderVersion: "0.26.0" });
        await backEnd(page, "set_selected_profile", { id: made.id });
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="mods"]');
        await page.click('[data-key="fmod"] .mods-card-open');
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="v-fmod"] .mods-version-download');
        await toast(page, "success", "was installed with 1 dependency.");
        const mods = join(made.directory, "mods");
        assert.equal(readFileSync(join(mods, "fmod-1.0.jar"), "utf8"), bytes["fmod-1.0.jar"]);
        assert.equal(readFileSync(join(mods, "dep-2.0.jar"), "utf8"), bytes["dep-2.0.jar"]);
        // The versions list was asked for the loaders a Quilt build runs.
        const asked = mr.requests.filter((r) => r.path === "/v2/project/fmod/version").map((r) => JSON.parse(r.query.get("loaders")));
        assert.deepEqual(asked.at(-1), ["quilt", "fabric"]);
      });
    } finally {
      await mr.close();
    }
  },

  async "the chosen button of each catalog switch and of the project page's tabs stands out from the others"() {
    const { mr } = await catalogFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page }) => {
        await page.click('[data-tab="mods"]');
        await page.locator('[data-key="fmod"]').waitFor();
        // The look under test is the shipped one on this system: the Linux look where the page runs on Linux.
        assert.equal(await page.evaluate(() => document.documentElement.classList.contains("launcher-linux")), process.platform === "linux");
        const backgrounds = (selector) => page.locator(selector).evaluateAll((all) => all.map((b) => [b.getAttribute("aria-pressed") ?? b.getAttribute("aria-selected"), getComputedStyle(b).backgroundColor + " " + getComputedStyle(b).backgroundImage]));
        const standsOut = async (what, selector) => {
          const shown = await backgrounds(selector);
          const chosen = shown.filter(([on]) => on === "true").map(([, bg]) => bg);
          const others = shown.filter(([on]) => on === "false").map(([, bg]) => bg);
          assert.equal(chosen.length, 1, `${what}: ${JSON.stringify(shown)}`);
          assert.ok(others.length > 0 && others.every((bg) => bg !== chosen[0]), `${what}: ${JSON.stringify(shown)}`);
        };
        await standsOut("provider", "button[data-provider]");
        await standsOut("source", "button[data-source]");
        await standsOut("layout", "button[data-layout]");
        await page.click('[data-key="fmod"] .mods-card-open');
        await page.locator('[data-testid="mods-description"]').waitFor();
        await standsOut("project page tab", ".mods-project-tab");
      });
    } finally {
      await mr.close();
    }
  },

  async "the Discord activity on the Mods tab names the open project, and no project once the list is back"() {
    const { mr } = await catalogFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page, sent }) => {
        const activities = () => sent.filter((c) => c.cmd === "discord_presence_update").map((c) => c.args);
        await page.click('[data-tab="mods"]');
        await page.click('[data-key="fmod"] .mods-card-open');
        await eventually(() => assert.deepEqual(activities().at(-1), { details: "Browsing mods", state: "Fabric Mod", tab: "mods" }), 8000);
        await page.click('[data-testid="mods-back"]');
        await eventually(() => assert.equal(activities().at(-1)?.state, null), 8000);
      });
    } finally {
      await mr.close();
    }
  },

  async "a real mod and its required dependency install from the catalog, show their names and icons, and the update check finds the newer one"() {
    const { mr, chunky, fabric, chunkyJar } = await realModrinthFake();
    const cf = await startCurseForgeFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url, PLATFORM_API_BASE_URL: cf.platformUrl } }, async ({ page }) => {
        const made = await backEnd(page, "create_profile", { name: "Chunky", gameVersion: "1.21.1", loader: "fabric", loaderVersion: "0.16.5" });
        await backEnd(page, "set_selected_profile", { id: made.id });
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="mods"]');
        await page.click('[data-key="fALzjamp"] .mods-card-quick');
        await toast(page, "success", "1 dependenc");
        const mods = join(made.directory, "mods");
        const chunkyFile = chunky.files[0].filename;
        const fabricFile = fabric.files[0].filename;
        assert.deepEqual(readFileSync(join(mods, chunkyFile)), chunkyJar);
        assert.equal(readFileSync(join(mods, fabricFile), "utf8"), "fabric api jar bytes");

        await page.click('[data-tab="modpacks"]');
        await page.click(`[data-profile-id="${made.id}"] .mp-card-body`);
        await page.locator('[data-view="manage"]').waitFor({ timeout: 15000 });
        const row = (name) => page.locator(`[data-item="${name}"]`);
        const title = (name) => row(name).locator(".mp-name").first().innerText();
        await row(chunkyFile).waitFor({ timeout: 15000 });
        await eventually(async () => assert.equal(await title(fabricFile), "Fabric API"), 15000);
        await eventually(async () => assert.equal(await title(chunkyFile), "Chunky"), 15000);
        // Chunky's icon is the one in its jar (Modrinth's projects answer kept here names Fabric API
        // only); Fabric API's is the address Modrinth gives, which the page's image policy refuses
        // for the fake's plain-http origin, so the answer is checked for it.
        await eventually(async () => {
          const got = await row(chunkyFile).locator("img.mp-item-icon").evaluate((img) => ({ src: img.getAttribute("src") ?? "", loaded: img.complete && img.naturalWidth > 0 }));
          assert.ok(got.src.startsWith("data:image/png;base64,") && got.loaded, JSON.stringify(got));
        }, 10000);
        const meta = await backEnd(page, "resolve_profile_item_metadata", { profileId: made.id, category: "mods" });
        assert.deepEqual(meta.find((m) => m.filename === fabricFile), { filename: fabricFile, title: "Fabric API", iconUrl: `${mr.url}/cdn/data/P7dR8mSH/icon.png`, source: "modrinth" });

        await page.click('[data-action="check-updates"]');
        await page.locator(`[data-update="${chunkyFile}"]`).waitFor({ timeout: 15000 });
        assert.deepEqual(await page.$$eval("[data-update]", (els) => els.map((e) => e.dataset.update)), [chunkyFile]);
      });
    } finally {
      await Promise.all([mr.close(), cf.close()]);
    }
  },

  async "the Russian page: authors, types, the loader and counts in Russian, a broken icon falls back, no page asset from outside"() {
    const { mr } = await catalogFake();
    // The icon's address answers 404, on the card and on the project page.
    const missing = `${mr.url}/icons/missing.png`;
    mr.state.hits[0].icon_url = missing;
    mr.state.projects.fmod.project.icon_url = missing;
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url }, settings: { interface_language: "ru" } }, async ({ page, consoleLines }) => {
        const outside = [];
        // Page assets (styles, fonts, scripts, pictures) come from the launcher alone; the services'
        // own origins (the news feed here) are the address table's.
        const ASSETS = new Set(["document", "stylesheet", "font", "script", "image", "media"]);
        page.on("request", (r) => ASSETS.has(r.resourceType()) && !/^(?:https?:\/\/(?:127\.0\.0\.1|localhost)[:/]|data:|blob:)/.test(r.url()) && outside.push(r.url()));
        const made = await selectedFabricProfile(page);
        await page.click('[data-tab="mods"]');
        const card = page.locator('[data-key="fmod"]');
        await card.locator(".mods-noicon").waitFor({ timeout: 10000 });
        assert.equal(await card.locator("img.mods-card-icon").count(), 0, "no broken picture is left");
        const cardText = await card.innerText();
        assert.match(cardText, /от someone/);
        assert.equal(await card.locator(".mods-type-badge").innerText(), "Мод");
        assert.doesNotMatch(cardText, /\bby\b|\bmod\b/);
        // The picker's name: its label, then the value it shows.
        const pickerName = await page.locator('[data-picker="loader"]').evaluate((el) => el.getAttribute("aria-labelledby").split(" ").map((id) => document.getElementById(id).textContent.trim()).join(" "));
        assert.match(pickerName, /^Загрузчик /);
        await shootAtBothSizes(page, "catalog-ru", '[data-testid="mods-tab"]');

        await card.locator(".mods-card-open").click();
        await page.locator('[data-testid="mods-description"]').waitFor();
        await page.locator(".mods-project-title-row .mods-noicon").waitFor({ timeout: 10000 });
        assert.equal(await page.locator(".mods-project-title-row .mods-type-badge").innerText(), "Мод");
        assert.doesNotMatch(await page.locator(".mods-project-title-row").innerText(), /\bby\b/);
        await shootAtBothSizes(page, "catalog-project-ru", '[data-testid="mods-tab"]');
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="v-fmod"] .mods-version-download');
        // One dependency, in the Russian form for one.
        await toast(page, "success", "fmod-1.0.jar установлен вместе с 1 зависимостью.");

        // The build's facts name the loader, not its id.
        await page.click('[data-tab="modpacks"]');
        const facts = page.locator(`[data-profile-id="${made.id}"] .mp-facts`).first();
        await facts.waitFor({ timeout: 15000 });
        assert.match(await facts.innerText(), /1\.20\.1 • Fabric/);
        assert.deepEqual(outside, [], "no page asset comes from outside");
        assert.deepEqual(consoleLines.filter((l) => /style-src|font-src|fonts\.g/i.test(l)), []);
      });
    } finally {
      await mr.close();
    }
  },

  async "a failure text of two hashes shows in a toast of a few lines, the whole text one press away"() {
    const { mr } = await catalogFake();
    // The file's published SHA-512 is another file's: the download is refused with both hashes named.
    const v = mr.state.projects.fmod.versions[0];
    const published = createHash("sha512").update("other bytes").digest("hex");
    v.files[0].hashes = { sha1: createHash("sha1").update("other bytes").digest("hex"), sha512: published };
    v.dependencies = [];
    mr.route("/v2/version/v-fmod", () => mr.json(v));
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url }, viewport: { width: 960, height: 600 } }, async ({ page }) => {
        await selectedFabricProfile(page);
        await page.click('[data-tab="mods"]');
        await page.click('[data-key="fmod"] .mods-card-open');
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="v-fmod"] .mods-version-download');
        const shown = page.locator('.toast[data-kind="error"]').first();
        await shown.waitFor({ timeout: 15000 });
        const message = shown.locator('[data-testid="toast-message"]');
        const lineHeight = await message.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight));
        const clipped = await message.boundingBox();
        assert.ok(clipped.height <= 3 * lineHeight + 1, `the toast shows at most three lines (${clipped.height} px)`);
        // The toolbar under the toasts stays reachable beside a toast of three lines.
        const toast = await shown.boundingBox();
        assert.ok(toast.y + toast.height < 600 / 2, `the toast stays in the top half (${toast.y + toast.height} px)`);
        await shown.locator('[data-testid="toast-more"]').click();
        const whole = await message.innerText();
        assert.ok(whole.includes(published), "the whole text, the published hash in it, is shown");
        assert.ok((await message.boundingBox()).height > clipped.height);
        // A press on the toast dismisses it.
        await shown.click();
        await page.locator('.toast[data-kind="error"][data-leaving="false"]').waitFor({ state: "detached", timeout: 5000 });
      });
    } finally {
      await mr.close();
    }
  },

  async "a resource pack without a profile lands in the game folder's resourcepacks"() {
    const { mr, bytes } = await catalogFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page, server }) => {
        await page.click('[data-tab="mods"]');
        await page.click('[data-type="resourcepack"]');
        await page.click('[data-key="rpack"] .mods-card-quick');
        await toast(page, "success", "resourcepacks");
        const found = [];
        const walk = (dir, depth) => {
          for (const e of readdirSync(dir, { withFileTypes: true })) {
            const p = join(dir, e.name);
            if (e.isDirectory() && depth < 6) walk(p, depth + 1);
            else if (e.name === "pack.zip") found.push(p);
          }
        };
        await eventually(() => {
          found.length = 0;
          walk(server.dataHome, 0);
          assert.equal(found.length, 1);
        }, 5000);
        assert.ok(found[0].includes(join("resourcepacks", "pack.zip")), found[0]);
        assert.ok(!existsSync(join(found[0], "..", "..", "instances", "pack.zip")));
        assert.equal(readFileSync(found[0], "utf8"), bytes["pack.zip"]);
      });
    } finally {
      await mr.close();
    }
  },

  async "a description's ordinary HTML renders and, hostile shapes beside it, runs nothing under the launcher's own policy"() {
    await withCanary(async (canary) => {
      const mr = await startModrinthFake({ hits: [hit("evil")] });
      const body = [AUTHOR_HTML, ...shapes(canary.url)].join("\n\n");
      mr.addProject("evil", { project: mrProject("evil", { title: "Evil", body, project_type: "mod" }), versions: [] });
      try {
        await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page, context, opened }) => {
          await context.addInitScript(initCanary);
          await page.reload();
          await page.waitForSelector(".main-screen", { timeout: 15000 });
          await openAndCheck(page, canary, "evil", async () => opened);
          const shown = await page.locator('[data-testid="mods-description"]').evaluate((root) => ({
            headings: [...root.querySelectorAll("h1, h2, h3")].map((h) => `${h.tagName} ${h.textContent}`),
            items: [...root.querySelectorAll("ul > li")].map((li) => li.textContent),
            bold: [...root.querySelectorAll("b, strong")].map((b) => b.textContent),
            links: [...root.querySelectorAll("a")].map((a) => a.getAttribute("href")),
            text: root.textContent,
          }));
          assert.deepEqual(shown.headings.slice(0, 3), ["H1 Sodium Extra", "H2 Features", "H3 Compatibility"]);
          assert.deepEqual(shown.items.slice(0, 3), ["Fog control", "Animations toggle", "Works with Iris"]);
          assert.ok(shown.bold.includes("Note:") && shown.bold.includes("Changelog"), shown.bold.join("|"));
          assert.ok(shown.links.includes("https://www.youtube.com/embed/dQw4w9WgXcQ"), "the video shows as a link");
          assert.ok(shown.text.includes("cell text") && shown.text.includes("coloured"), "the text of dropped tags stays");
          // No tag is shown as text: neither the ordinary ones nor the dropped hostile ones (the text
          // an author wrote around a removed script, "<scr" + "ipt>", stays text).
          assert.doesNotMatch(shown.text.slice(0, shown.text.indexOf("cell text")), /[<>]/);
          assert.doesNotMatch(shown.text, /<\/?(?:h\d|ul|li|b|p|div|details|summary|iframe|object|embed|table|td|font|x-foo|marquee|svg|math|form|input|textarea|title|noscript|xmp|video|body|style|meta|base|link)\b/i);
        });
      } finally {
        await mr.close();
      }
    });
  },

  async "a test-made .mrpack from the catalog becomes a profile, shown selected in the Modpacks tab"() {
    const { mr, jar } = await packFake();
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page }) => {
        await importFromCatalog(page);
        await toast(page, "success", "Catalog Pack");
        const profiles = await backEnd(page, "get_profiles");
        assert.deepEqual(profiles.map((p) => p.name), ["Catalog Pack"]);
        assert.equal(readFileSync(join(profiles[0].directory, "mods", "inner.jar"), "utf8"), jar);
        assert.equal((await backEnd(page, "get_selected_profile"))?.id, profiles[0].id);
        // The Modpacks tab opens with the new profile as the selected one.
        await page.locator(`.mp-card.is-selected[data-profile-id="${profiles[0].id}"]`).waitFor({ timeout: 15000 });
      });
    } finally {
      await mr.close();
    }
  },

  async "a modpack import cancelled while its files download leaves no profile behind, and the next import works"() {
    const { mr, jar } = await packFake();
    // The pack's mod file is held until the player has pressed cancel.
    let release;
    const held = new Promise((r) => (release = r));
    mr.route("/files/mp/inner.jar", async () => {
      await held;
      return { headers: { "access-control-allow-origin": "*" }, type: "application/java-archive", body: Buffer.from(jar) };
    });
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page, sent }) => {
        const keep = await backEnd(page, "create_profile", { name: "Keep", gameVersion: "1.20.1", loader: "vanilla" });
        const instances = dirname(keep.directory);
        const folderBefore = readdirSync(instances).sort();
        await page.reload();
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await importFromCatalog(page);
        // The import made its profile and waits on the pack's file.
        await eventually(() => assert.ok(mr.requests.some((r) => r.path === "/files/mp/inner.jar")), 15000);
        assert.equal((await backEnd(page, "get_profiles")).length, 2, "the import's profile exists while it runs");
        // The pack's only file has not arrived: the bar and the download card count none finished.
        // (The socket keeps its order: once the command above answered, every event sent before it is in.)
        const bar = page.locator('[data-testid="mods-import-box"] [role="progressbar"]');
        assert.equal(await bar.getAttribute("aria-valuenow"), "0");
        // The download card leaves the import box's bar and Cancel in view at both sizes.
        for (const size of SCREEN_SIZES) {
          await page.setViewportSize(size);
          await eventually(async () => {
            const card = await page.locator(".download-card").first().boundingBox();
            for (const part of [bar, page.locator('[data-testid="mods-import-cancel"]')]) {
              const box = await part.boundingBox();
              assert.ok(box && box.y + box.height <= size.height && box.x + box.width <= size.width, `in view at ${size.width}x${size.height}`);
              assert.ok(!card || !overlaps(box, card), `the download card covers the import box at ${size.width}x${size.height}`);
            }
          }, 3000);
        }
        await shootAtBothSizes(page, "catalog-import", '[data-testid="mods-tab"]');
        await page.click('[data-testid="mods-import-cancel"]');
        await eventually(() => assert.ok(sent.some((c) => c.cmd === "cancel_download")), 5000);
        // Commands run in turn: once this one answers, the cancel has been taken.
        await backEnd(page, "get_profiles");
        release();
        await toast(page, "info", "");
        await eventually(() => assert.ok(sent.some((c) => c.cmd === "reset_download_cancel")), 5000);
        await eventually(async () => assert.deepEqual((await backEnd(page, "get_profiles")).map((p) => p.name), ["Keep"]), 10000);
        assert.deepEqual(readdirSync(instances).sort(), folderBefore, "nothing is left in the profiles folder");
        await page.click('[data-tab="modpacks"]');
        await page.locator(`[data-profile-id="${keep.id}"]`).waitFor({ timeout: 15000 });
        assert.equal(await page.locator("[data-profile-card]").count(), 1, "the list shows only the profile that was there");

        // The cancel flag was reset: the same import now goes through.
        await importFromCatalog(page);
        await toast(page, "success", "Catalog Pack");
        const made = (await backEnd(page, "get_profiles")).find((p) => p.name === "Catalog Pack");
        assert.equal(readFileSync(join(made.directory, "mods", "inner.jar"), "utf8"), jar);
      });
    } finally {
      release();
      await mr.close();
    }
  },

  async "two fabric-api files: keep latest renames the older one to .disabled on disk"() {
    await withRealShell({}, async ({ page }) => {
      const made = await backEnd(page, "create_profile", { name: "Dupes", gameVersion: "1.20.1", loader: "fabric", loaderVersion: "0.16.5" });
      const mods = join(made.directory, "mods");
      mkdirSync(mods, { recursive: true });
      writeFileSync(join(mods, "fabric-api-0.91.0+1.20.1.jar"), "old");
      writeFileSync(join(mods, "fabric-api-0.92.0+1.20.1.jar"), "new");
      await page.reload();
      await page.waitForSelector(".main-screen", { timeout: 15000 });
      await page.click('[data-tab="modpacks"]');
      await page.click(`[data-profile-id="${made.id}"]`, { button: "right" });
      await page.locator(".context-menu-item", { hasText: "Settings" }).click();
      await page.click('[data-conflict="dup:fabric-api"] [data-conflict-action="keep_latest"]');
      await eventually(() => {
        assert.ok(existsSync(join(mods, "fabric-api-0.91.0+1.20.1.jar.disabled")), "the older file is disabled");
        assert.ok(existsSync(join(mods, "fabric-api-0.92.0+1.20.1.jar")));
      }, 10000);
      await eventually(async () => assert.equal(await page.locator('[data-conflict="dup:fabric-api"]').count(), 0), 10000);
    });
  },

  async "a Modrinth search that goes quiet after its head says the catalog cannot be reached, a 503 that it is busy, and Retry brings the list"() {
    let answer = "stall";
    const mr = await startModrinthFake({
      hits: [hit("fmod", { title: "Fabric Mod" })],
      search: (_req, state) => {
        const body = { hits: state.hits, total_hits: state.hits.length };
        if (answer === "stall") return { ...mr.json(body), stall: "after-head" };
        return answer === "busy" ? mr.json({ error: "service_unavailable" }, 503) : mr.json(body);
      },
    });
    try {
      await withRealShell({ env: { TARNWICK_MODRINTH_API_URL: mr.url } }, async ({ page }) => {
        await page.click('[data-tab="mods"]');
        const errorText = page.locator('[data-testid="mods-error-text"]');
        await errorText.waitFor({ timeout: 30_000 });
        assert.equal(await errorText.textContent(), "Could not reach the catalog. Check your connection and try again.");
        await toast(page, "error", "Could not reach the catalog.");
        assert.equal(await page.locator('[data-testid="mods-list"]').count(), 0);

        answer = "busy";
        await page.click('[data-testid="mods-retry"]');
        await eventually(async () => assert.equal(await errorText.textContent(), "The catalog is busy right now. Try again in a moment."));

        answer = "ok";
        const searched = mr.searches().length;
        await page.click('[data-testid="mods-retry"]');
        await page.locator('[data-key="fmod"]').waitFor({ timeout: 15_000 });
        assert.equal(await errorText.count(), 0);
        assert.ok(mr.searches().length > searched, "Retry searched again");
      });
    } finally {
      await mr.close();
    }
  },
};

// The Mods tab's catalog against the fake bridge and a loopback Modrinth: the search's query and
// facets, CurseForge's arguments, categories, the pager, the profile lock, stored keys, installed
// marks, a superseded search, and the project page's installs and modpack imports.
import assert from "node:assert/strict";
import { emit, eventually, invokes, settle, withShell } from "./fake-bridge.mjs";
import { hit, mrFile, mrGameVersion, mrProject, mrVersion, originsWith, startModrinthFake } from "./fakes/modrinth.mjs";

const profile = (id, extra = {}) => ({
  id, name: `Pack ${id}`, icon_path: null, game_version: "1.20.1", loader: "fabric", loader_version: "0.16.5", created_at: 1,
  play_time_seconds: 0, last_played_at: null, mods_count: 0, resourcepacks_count: 0, shaderpacks_count: 0, total_size_bytes: 0,
  directory: `/profiles/${id}`, ...extra,
});

async function withCatalog({ modrinth = {}, table = {}, storage, profiles = [], selected = null }, body) {
  const mr = await startModrinthFake(modrinth);
  try {
    await withShell(
      {
        storage,
        table: {
          get_page_origins: { ok: originsWith(mr.url) },
          get_profiles: { ok: profiles },
          get_selected_profile: { ok: selected },
          list_profile_items: { ok: [] },
          curseforge_list_categories: { ok: [] },
          curseforge_list_minecraft_versions: { ok: ["1.20.1", "1.19.2"] },
          cancel_download: { ok: null },
          ...table,
        },
      },
      async (shell) => {
        await shell.page.click('[data-tab="mods"]');
        await shell.page.waitForSelector('[data-testid="mods-tab"]');
        await body({ ...shell, mr });
      },
    );
  } finally {
    await mr.close();
  }
}

const lastSearch = (mr) => {
  const r = mr.searches().at(-1);
  return r && { ...Object.fromEntries(r.query), facets: JSON.parse(r.query.get("facets")) };
};
const toast = (page, kind, text) => page.locator(`.toast[data-kind="${kind}"]`, { hasText: text }).first().waitFor();
const cards = (page) => page.$$eval(".mods-card", (els) => els.map((e) => e.dataset.key));

export const tests = {
  async "Modrinth search: facets, blank text, pager and Russian grouping"() {
    await withCatalog({ modrinth: { hits: Array.from({ length: 30 }, (_, i) => hit(`p${i}`)), totalHits: 31 } }, async ({ page, mr }) => {
      await eventually(() => assert.deepEqual(lastSearch(mr), { limit: "30", index: "downloads", offset: "0", facets: [["project_type:mod"]] }));
      assert.equal(await page.locator('[data-testid="mods-page"]').innerText(), "Page 1 of 2");
      assert.ok((await page.locator('[data-testid="mods-downloads"]').first().innerText()).includes((1234567).toLocaleString("ru-RU")));

      await page.fill(".mods-search", "   ");
      await page.locator('[data-picker="loader"]').click();
      await page.locator('[data-picker-list="loader"] button', { hasText: "Fabric" }).click();
      await eventually(() => assert.deepEqual(lastSearch(mr).facets, [["project_type:mod"], ["categories:fabric"]]));
      assert.equal(lastSearch(mr).query, undefined);

      await page.click('[data-type="resourcepack"]');
      await eventually(() => assert.deepEqual(lastSearch(mr).facets, [["project_type:resourcepack"]]));
      mr.state.totalHits = 30;
      await page.fill(".mods-search", "x");
      await eventually(() => assert.equal(lastSearch(mr).query, "x"));
      await page.locator('[data-testid="mods-list"]').waitFor();
      await eventually(async () => assert.equal(await page.locator(".mods-pager").count(), 0));
    });
  },

  async "Modrinth search: text with &, +, # and Cyrillic intact, page offsets, popularity stored"() {
    await withCatalog({ modrinth: { hits: Array.from({ length: 30 }, (_, i) => hit(`p${i}`)), totalHits: 31 } }, async ({ page, mr }) => {
      await page.locator('[data-testid="mods-page"]').waitFor();
      const text = "a&b+c#d Шейдеры";
      await page.fill(".mods-search", text);
      await eventually(() => assert.equal(lastSearch(mr).query, text));
      await page.click('[data-testid="mods-next"]');
      await eventually(() => assert.equal(lastSearch(mr).offset, "30"));
      await page.click('[data-testid="mods-sort"]');
      await page.click('[data-sort="popularity"]');
      await eventually(() => assert.deepEqual([lastSearch(mr).index, lastSearch(mr).offset], ["downloads", "0"]));
      assert.equal(await page.evaluate(() => localStorage.getItem("mods_sort")), "popularity");

    });
  },

  async "CurseForge: arguments, sort fields, one category, stored provider"() {
    const cfPage = { hits: [{ id: 42, slug: "jei", name: "JEI", summary: "items", downloadCount: 5000, thumbnailUrl: null, author: "mezz", classId: 6 }], index: 0, pageSize: 30, totalCount: 1 };
    await withCatalog(
      {
        storage: { mods_content_provider: "curseforge", mods_sort: "popularity" },
        table: { curseforge_search_mods: { ok: cfPage }, curseforge_list_categories: { ok: [{ id: 412, name: "Magic", slug: "", iconUrl: null }, { id: 7, name: "Tech", slug: "tech", iconUrl: null }] } },
      },
      async ({ page }) => {
        await eventually(async () => assert.deepEqual((await invokes(page, "curseforge_search_mods")).at(-1)?.args, {
          contentType: "mod", searchFilter: "", gameVersion: "", loader: "any", index: 0, pageSize: 30, sortField: 2, categoryId: null,
        }));
        assert.deepEqual(await cards(page), ["42"]);
        await page.fill(".mods-search", "  ");
        await eventually(async () => assert.equal((await invokes(page, "curseforge_search_mods")).at(-1)?.args.searchFilter, "  "));
        await page.click('[data-category="412"]');
        await eventually(async () => assert.equal((await invokes(page, "curseforge_search_mods")).at(-1)?.args.categoryId, 412));
        await page.click('[data-category="7"]');
        await eventually(async () => assert.equal((await invokes(page, "curseforge_search_mods")).at(-1)?.args.categoryId, 7));
        assert.equal(await page.locator("[data-category]:checked").count(), 1);
        await page.click('[data-provider="modrinth"]');
        assert.equal(await page.evaluate(() => localStorage.getItem("mods_content_provider")), "modrinth");
      },
    );
  },

  async "a Fabric profile locks the pickers, marks installed projects, and unlocks on confirmation"() {
    const p = profile("fab");
    await withCatalog(
      {
        profiles: [p],
        selected: p,
        modrinth: {
          hits: [hit("sodium"), hit("lithium")],
          gameVersions: [mrGameVersion("1.20.1"), mrGameVersion("1.21"), mrGameVersion("24w01a", "snapshot")],
          projects: { sodium: { versions: [{ id: "v1", files: [{ filename: "sodium-0.5.jar" }] }] }, lithium: { versions: [{ id: "v2", files: [{ filename: "lithium.jar" }] }] } },
        },
        table: { list_profile_items: { ok: [{ name: "sodium-0.5.jar", enabled: true }] } },
      },
      async ({ page, mr }) => {
        await eventually(() => assert.deepEqual(lastSearch(mr).facets, [["project_type:mod"], ["versions:1.20.1"], ["categories:fabric"]]));
        await page.locator('.mods-card-installed[data-key="sodium"]').waitFor();
        assert.equal(await page.locator('.mods-card-installed[data-key="lithium"]').count(), 0);
        assert.equal(await page.locator('[data-key="sodium"] .mods-card-quick').count(), 0);
        const picker = page.locator('[data-picker="version"]');
        assert.equal(await picker.getAttribute("aria-disabled"), "true");
        assert.equal(await picker.getAttribute("title"), "Synced with the selected profile");
        await picker.click({ force: true });
        assert.equal(await page.locator('[data-picker-list="version"]').count(), 0);
        await page.click('[data-testid="mods-unlock"]');
        await page.click('[data-testid="mods-unlock-confirm"]');
        await picker.click();
        assert.deepEqual(await page.locator('[data-picker-list="version"] button').allInnerTexts(), ["Any", "1.20.1", "1.21"]);
        await page.keyboard.press("Escape");
        assert.equal(await page.locator('[data-picker-list="version"]').count(), 0);
      },
    );
  },

  async "a slow first search that answers last is never shown"() {
    let first = true;
    await withCatalog(
      {
        modrinth: {
          search: async (req, state) => {
            if (first) {
              first = false;
              await new Promise((r) => setTimeout(r, 1500));
              return { headers: { "access-control-allow-origin": "*" }, body: JSON.stringify({ hits: [hit("old")], total_hits: 1 }) };
            }
            return { headers: { "access-control-allow-origin": "*" }, body: JSON.stringify({ hits: [hit("new")], total_hits: 1 }) };
          },
        },
      },
      async ({ page, mr }) => {
        await eventually(() => assert.equal(mr.searches().length, 1));
        await page.fill(".mods-search", "fresh");
        await page.locator('[data-key="new"]').waitFor();
        await new Promise((r) => setTimeout(r, 1800));
        assert.deepEqual(await cards(page), ["new"]);
      },
    );
  },

  async "recent list: a bad stored value reads empty, an opened project goes first once"() {
    await withCatalog(
      { storage: { mods_recent: "{not json" }, modrinth: { hits: [hit("a")], projects: { a: { project: mrProject("a", { slug: "a-slug", title: "Alpha", body: "Hi", project_type: "mod" }), versions: [] } } } },
      async ({ page }) => {
        await page.click('[data-source="recent"]');
        await page.locator(".ui-empty", { hasText: "You haven't opened anything yet." }).waitFor();
        await page.click('[data-source="catalog"]');
        for (let i = 0; i < 2; i++) {
          await page.click('[data-key="a"] .mods-card-open');
          await page.locator('[data-testid="mods-project"]').waitFor();
          await page.click('[data-testid="mods-back"]');
        }
        const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("mods_recent")));
        assert.deepEqual(stored.map((e) => [e.provider, e.id, e.title]), [["modrinth", "a", "Alpha"]]);
        await page.click('[data-source="recent"]');
        assert.deepEqual(await cards(page), ["a"]);
      },
    );
  },

  async "project page: Modrinth mod install toasts and filtered versions, no download without a file"() {
    const p = profile("fab");
    const versions = [
      mrVersion("v2", "m", { version_number: "2.0", game_versions: ["1.20.1"], loaders: ["fabric"], files: [mrFile("https://cdn/m-2.jar", "m-2.jar")] }),
      mrVersion("v1", "m", { version_number: "1.0", game_versions: ["1.20.1"], loaders: ["fabric"], files: [] }),
      mrVersion("v0", "m", { version_number: "0.9", game_versions: ["1.20.1"], loaders: ["forge"], files: [mrFile("https://cdn/f.jar", "f.jar", { primary: false })] }),
    ];
    const dep = (skipped, filename) => ({ versionId: "v", projectId: "p", fileId: "f", url: "u", filename, skipped });
    await withCatalog(
      {
        profiles: [p],
        selected: p,
        modrinth: { hits: [hit("m")], projects: { m: { project: mrProject("m", { title: "Mod M", body: "**bold**", project_type: "mod", followers: 3 }), versions } } },
        table: { download_modrinth_with_dependencies: [{ ok: [dep(true, "m-2.jar"), dep(true, "lib.jar")] }, { ok: [dep(false, "m-2.jar"), dep(false, "lib.jar")] }] },
      },
      async ({ page, mr }) => {
        await page.click('[data-key="m"] .mods-card-open');
        await page.locator('[data-testid="mods-description"] strong', { hasText: "bold" }).waitFor();
        const versionRequest = mr.requests.filter((r) => r.path === "/v2/project/m/version").at(-1);
        assert.deepEqual(Object.fromEntries(versionRequest.query), { game_versions: '["1.20.1"]', loaders: '["fabric"]' });
        await page.click('[data-tab="versions"]');
        assert.deepEqual(await page.$$eval(".mods-version-row", (els) => els.map((e) => e.dataset.version)), ["v2", "v1"]);
        assert.equal(await page.locator('[data-version="v1"] .mods-version-download').isDisabled(), true);
        await page.click('[data-version="v2"] .mods-version-download');
        await toast(page, "success", "already installed");
        assert.deepEqual((await invokes(page, "download_modrinth_with_dependencies"))[0].args, { category: "mod", versionId: "v2", gameVersion: "1.20.1", loader: "fabric", profileId: "fab" });
        await page.click('[data-version="v2"] .mods-version-download');
        await toast(page, "success", "1 dependenc");
        await page.locator('[data-version="v2"] .mods-installed-badge').waitFor();
      },
    );
  },

  async "project page: a Modrinth resource pack without a profile goes to the shared folder"() {
    await withCatalog(
      {
        modrinth: { hits: [hit("rp", { project_type: "resourcepack" })], projects: { rp: { project: mrProject("rp", { title: "Pack", project_type: "resourcepack" }), versions: [mrVersion("r1", "rp", { version_number: "1", game_versions: ["1.20.1"], loaders: ["minecraft"], files: [mrFile("https://cdn/rp.zip", "rp.zip", { hashes: { sha1: "1".repeat(40), sha512: "5".repeat(128) } })] })] } } },
        table: { download_modrinth_file: { ok: null } },
      },
      async ({ page }) => {
        await page.click('[data-type="resourcepack"]');
        await page.click('[data-key="rp"] .mods-card-quick');
        await toast(page, "success", "resourcepacks");
        assert.deepEqual((await invokes(page, "download_modrinth_file"))[0].args, {
          category: "resourcepack",
          url: "https://cdn/rp.zip",
          filename: "rp.zip",
          profileId: null,
          // The published hashes go along, so the back end checks the pack as it checks mods.
          sha1: "1".repeat(40),
          sha512: "5".repeat(128),
        });
      },
    );
  },

  async "modpack imports: progress box, cancel as info with the cancel flag reset, success opens the new profile"() {
    const pack = mrProject("mp", { title: "Big Pack", project_type: "modpack", icon_url: "https://cdn/icon.png" });
    const mpVersions = [mrVersion("mv", "mp", { version_number: "5", game_versions: ["1.20.1"], loaders: ["fabric"], files: [mrFile("https://cdn/mp.mrpack", "mp.mrpack", { hashes: { sha1: "1".repeat(40), sha512: "5".repeat(128) } })] })];
    await withCatalog(
      {
        modrinth: { hits: [hit("mp", { project_type: "modpack" })], projects: { mp: { project: pack, versions: mpVersions } } },
        table: { download_modrinth_modpack_and_import: { hold: true } },
      },
      async ({ page }) => {
        await page.click('[data-type="modpack"]');
        await page.click('[data-key="mp"] .mods-card-open');
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="mv"] .mods-version-download');
        await page.locator('[data-testid="mods-import-box"]').waitFor();
        await emit(page, "mrpack-import-progress", { phase: "files", current: 1, total: 4, message: "a.jar" });
        await eventually(async () => assert.equal(await page.locator(".mods-import-bar").getAttribute("aria-valuenow"), "25"));
        assert.ok((await page.locator('[data-testid="mods-import-box"]').innerText()).includes("a.jar"));
        assert.equal(await page.locator('[data-version="mv"] .mods-version-download').isDisabled(), true);
        const resetsBefore = (await invokes(page, "reset_download_cancel")).length;
        await page.click('[data-testid="mods-import-cancel"]');
        await eventually(async () => assert.equal((await invokes(page, "cancel_download")).length, 1));
        await settle(page, "download_modrinth_modpack_and_import", { err: "Загрузка отменена пользователем" });
        await toast(page, "info", "cancel");
        await eventually(async () => assert.equal((await invokes(page, "reset_download_cancel")).length, resetsBefore + 1));
        assert.equal(await page.locator('[data-testid="mods-import-box"]').count(), 0);
        assert.equal(await page.locator('.toast[data-kind="error"]').count(), 0);

        await page.click('[data-version="mv"] .mods-version-download');
        await settle(page, "download_modrinth_modpack_and_import", { ok: profile("new-pack", { name: "Big Pack" }) });
        await eventually(async () => assert.deepEqual((await invokes(page, "set_selected_profile")).at(-1)?.args, { id: "new-pack" }));
        const imports = await invokes(page, "download_modrinth_modpack_and_import");
        assert.deepEqual(imports[0].args, { url: "https://cdn/mp.mrpack", filename: "mp.mrpack", iconUrl: "https://cdn/icon.png", sha1: "1".repeat(40), sha512: "5".repeat(128) });
        await toast(page, "success", "Big Pack");
        await eventually(async () => assert.equal(await page.locator('[data-testid="mods-tab"]').count(), 0));
      },
    );
  },

  async "CurseForge page: details mapping, file install, modpack through the pending import and no header quick install"() {
    const details = {
      id: 42, name: "JEI", summary: "items", description: "<p onclick=x()>Hello <b>there</b></p>", downloadCount: 9, thumbnailUrl: null, author: "",
      websiteUrl: "https://cf/jei", wikiUrl: "javascript:alert(1)", issuesUrl: null, sourceUrl: "https://git/jei", categories: [{ id: 1, name: "Utility", slug: "u", iconUrl: null }],
      screenshots: [{ url: "https://cf/shot.png", title: "shot" }, { url: "data:image/png;base64,AA", title: "bad" }],
    };
    const files = [{ id: 777, displayName: "JEI 15", fileName: "jei-15.jar", downloadUrl: "https://cf/jei.jar", gameVersions: ["1.20.1"], loaders: ["Forge"], fileDate: "" }];
    const cfHit = { id: 42, slug: "jei", name: "JEI", summary: "items", downloadCount: 9, thumbnailUrl: null, author: "mezz", classId: 6 };
    await withCatalog(
      {
        storage: { mods_content_provider: "curseforge" },
        table: {
          curseforge_search_mods: { ok: { hits: [cfHit], index: 0, pageSize: 30, totalCount: 1 } },
          curseforge_get_mod: { ok: details },
          curseforge_get_mod_files: { ok: files },
          download_curseforge_file: { ok: null },
          download_curseforge_modpack_and_import: { ok: { profile: profile("cfp", { name: "CF Pack" }), missingFiles: [] } },
          "plugin:opener|open_url": { ok: null },
        },
      },
      async ({ page }) => {
        await page.click('[data-key="42"] .mods-card-open');
        await page.locator('[data-testid="mods-description"] b', { hasText: "there" }).waitFor();
        assert.equal(await page.locator('[data-testid="mods-description"] [onclick]').count(), 0);
        assert.ok((await page.locator('[data-testid="mods-project"]').innerText()).includes("by mezz"));
        assert.deepEqual(await page.$$eval(".mods-gallery img", (els) => els.map((e) => e.getAttribute("src"))), ["https://cf/shot.png"]);
        assert.deepEqual(await page.$$eval(".mods-project-links a", (els) => els.map((e) => e.textContent)), ["Source code"]);
        await page.click('[data-testid="mods-open-web"]');
        await eventually(async () => assert.deepEqual((await invokes(page, "plugin:opener|open_url")).at(-1)?.args, { url: "https://www.curseforge.com/minecraft/mc-mods/jei" }));
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="777"] .mods-version-download');
        await toast(page, "success", "launcher's mods folder");
        assert.deepEqual((await invokes(page, "download_curseforge_file"))[0].args, { modId: 42, fileId: 777, category: "mod", filename: "jei-15.jar", profileId: null });

        await page.click('[data-type="modpack"]');
        await page.click('[data-key="42"] .mods-card-open');
        await page.locator('[data-testid="mods-project"]').waitFor();
        assert.equal(await page.locator('[data-testid="mods-project-install"]').count(), 0);
        await page.click('[data-tab="versions"]');
        await page.click('[data-version="777"] .mods-version-download');
        await eventually(async () => assert.deepEqual((await invokes(page, "download_curseforge_modpack_and_import"))[0]?.args, { modId: 42, fileId: 777, filename: "jei-15.jar", iconUrl: null }));
        await eventually(async () => assert.deepEqual((await invokes(page, "set_selected_profile")).at(-1)?.args, { id: "cfp" }));
      },
    );
  },
};

// The Mods tab photographed in its states at 1280x720 and 960x600 and checked from element boxes,
// and the catalog worked by keyboard alone: search, a picker, a card, the page's tabs, the gallery,
// Download and back, with focus visible and returned when an overlay closes.
import assert from "node:assert/strict";
import { emit, eventually, invokes, withShell } from "./fake-bridge.mjs";
import { hit, mrCategory, mrFile, mrGameVersion, mrProject, mrVersion, originsWith, startModrinthFake } from "./fakes/modrinth.mjs";
import { screenshotBoth } from "./modpacks-list.e2e.mjs";

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+ip1sAAAAASUVORK5CYII=";
const LONG = Array.from({ length: 40 }, (_, i) => `## Part ${i}\nSome **text** with a [link](https://example.org/${i}) and \`code\`.\n- one\n- two`).join("\n\n");

async function withCatalogShell({ search, project, table = {} }, body) {
  const mr = await startModrinthFake({
    hits: Array.from({ length: 12 }, (_, i) => hit(`p${i}`, { title: `A project with a longer name ${i}`, description: "A description that runs on for a while to fill two lines of the card ".repeat(2) })),
    totalHits: 90,
    gameVersions: [mrGameVersion("1.21"), mrGameVersion("1.20.1")],
    categories: [mrCategory("adventure"), mrCategory("world-gen")],
    search,
  });
  mr.addProject("p0", {
    project: mrProject("p0", { title: "A project with a longer name 0", body: LONG, project_type: "modpack", gallery: [1, 2, 3].map((n) => ({ url: `${mr.url}/g${n}.png`, title: `Shot ${n}` })), wiki_url: "https://wiki.example" }),
    versions: [mrVersion("v1", "p0", { version_number: "1.0.0", game_versions: ["1.20.1", "1.20.2", "1.20.3", "1.20.4", "1.20.5"], loaders: ["fabric"], files: [mrFile("https://cdn/p.mrpack", "p.mrpack")] })],
    ...project,
  });
  for (const n of [1, 2, 3]) mr.route(`/g${n}.png`, () => ({ headers: { "access-control-allow-origin": "*" }, type: "image/png", body: Buffer.from(PNG.split(",")[1], "base64") }));
  try {
    await withShell(
      { table: { get_page_origins: { ok: originsWith(mr.url) }, download_modrinth_modpack_and_import: { hold: true }, cancel_download: { ok: null }, "plugin:opener|open_url": { ok: null }, ...table } },
      async (shell) => {
        await shell.page.click('[data-tab="mods"]');
        await body({ ...shell, mr });
      },
    );
  } finally {
    await mr.close();
  }
}

const ROOT = '[data-testid="mods-tab"]';
const focusVisible = (page) => page.evaluate(() => document.activeElement?.matches(":focus-visible") ?? false);

export const tests = {
  async "screens: list, grid, an open picker, the project page with gallery, the versions tab with the import box"() {
    await withCatalogShell({}, async ({ page }) => {
      await page.locator(".mods-card").nth(11).waitFor();
      await screenshotBoth(page, "mods-list", ROOT);
      await page.click('[data-layout="grid"]');
      await screenshotBoth(page, "mods-grid", ROOT);
      await page.click('[data-picker="version"]');
      await page.locator('[data-picker-list="version"]').waitFor();
      const [button, list] = await Promise.all([page.locator('[data-picker="version"]').boundingBox(), page.locator('[data-picker-list="version"]').boundingBox()]);
      assert.ok(Math.abs(list.y - (button.y + button.height + 4)) <= 1 && Math.abs(list.x - button.x) <= 1 && list.width >= button.width - 1, "anchored under its button");
      await screenshotBoth(page, "mods-picker-open", ROOT);
      await page.keyboard.press("Escape");
      await page.click('[data-type="modpack"]');
      await page.click('[data-key="p0"] .mods-card-open');
      await page.locator(".mods-gallery img").first().waitFor();
      await screenshotBoth(page, "mods-project", ROOT);
      await page.click('[data-tab="versions"]');
      await page.click('[data-version="v1"] .mods-version-download');
      await emit(page, "mrpack-import-progress", { phase: "files", current: 3, total: 10, message: "sodium.jar" });
      await page.locator('[data-testid="mods-import-box"]').waitFor();
      await screenshotBoth(page, "mods-versions-import", ROOT);
    });
  },

  async "screens: loading, empty and error"() {
    let mode = "slow";
    await withCatalogShell(
      {
        search: async () => {
          if (mode === "slow") await new Promise((r) => setTimeout(r, 60_000));
          if (mode === "empty") return { headers: { "access-control-allow-origin": "*" }, body: JSON.stringify({ hits: [], total_hits: 0 }) };
          return { status: 500, headers: { "access-control-allow-origin": "*" }, body: "{}" };
        },
      },
      async ({ page }) => {
        await page.locator('[data-testid="mods-loading"]').waitFor();
        assert.equal(await page.locator('[data-testid="mods-loading"] .ui-skel-card').count(), 5);
        await screenshotBoth(page, "mods-loading", ROOT);
        mode = "empty";
        await page.fill(".mods-search", "nothing");
        await page.locator(".mods-results .ui-empty").waitFor();
        await screenshotBoth(page, "mods-empty", ROOT);
        mode = "error";
        await page.fill(".mods-search", "broken");
        await page.locator(".mods-error").waitFor();
        await screenshotBoth(page, "mods-error", ROOT, { ignore: [".toast-stack", ".toast-stack *"] });
      },
    );
  },

  async "keyboard only: search, a picker, a card, the page's tabs, the gallery, Download and back"() {
    await withCatalogShell({}, async ({ page, mr }) => {
      await page.locator(".mods-card").first().waitFor();
      await page.locator(".mods-search").focus();
      await page.keyboard.type("abc");
      await eventually(() => assert.equal(mr.searches().at(-1).query.get("query"), "abc"));

      await page.locator('[data-picker="loader"]').focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-picker-list="loader"]').waitFor();
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await eventually(() => assert.ok(mr.searches().at(-1).query.get("facets").includes("categories:fabric")));
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.picker), "loader", "focus back on the picker");

      await page.locator('[data-type="modpack"]').focus();
      await page.keyboard.press("Enter");
      await eventually(() => assert.ok(mr.searches().at(-1).query.get("facets").includes("project_type:modpack")));
      await page.locator('[data-key="p0"] .mods-card-open').focus();
      assert.ok(await focusVisible(page), "a card shows focus");
      await page.keyboard.press("Enter");
      await page.locator(".mods-gallery-item").first().waitFor();
      await page.locator(".mods-gallery-item").first().focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-testid="mods-lightbox"]').waitFor();
      await page.keyboard.press("Escape");
      await eventually(async () => assert.equal(await page.locator('[data-testid="mods-lightbox"]').count(), 0));
      assert.ok(await page.evaluate(() => document.activeElement?.classList.contains("mods-gallery-item")), "focus back on the picture");

      await page.locator('[data-tab="versions"]').focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-version="v1"] .mods-version-download').focus();
      await page.keyboard.press("Enter");
      await eventually(async () => assert.equal((await invokes(page, "download_modrinth_modpack_and_import")).length, 1));
      await page.locator('[data-testid="mods-back"]').focus();
      await page.keyboard.press("Enter");
      await page.locator(".mods-card").first().waitFor();
    });
  },
};

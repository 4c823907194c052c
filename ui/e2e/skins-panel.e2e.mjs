// The skins and capes panel and the player heads against the fake bridge: which tools each kind of
// account gets, every tool's commands and texts, closing, one request at a time, the face crop's
// pixels, and screenshots of the manager with each popover and of the open switcher.
import assert from "node:assert/strict";
import { eventually, invokes, settle, withShell } from "./fake-bridge.mjs";
import { shootAndCheck } from "./layout-check.mjs";
import { dataUrl, encodePng, faceMismatches, skinPng } from "./fakes/skins.mjs";

const ORIGINS = {
  news: "http://news.test", news_mirror: "http://news-mirror.test", platform_api: "http://platform.test",
  modrinth_api: "http://modrinth.test", ely_account: "http://ely-account.test", ely_auth: "http://ely-auth.test",
  ely_skins: "http://ely-skins.test", skin_render: "http://render.test", forge_mirror: "http://forge.test",
};
const SKIN = dataUrl(skinPng(64, 64, 255));
const OTHER_SKIN = dataUrl(skinPng(64, 64, 128));
const CAPE = dataUrl(encodePng(64, 32, new Uint8Array(64 * 32 * 4).fill(200)));
const UUID = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
const cape = (state) => ({ id: "c1", alias: "Migrator", url: "http://textures.test/cape/c1", state });
const SKINS = [
  { id: "s1", alias: "Classic one", url: "http://textures.test/skin/s1", variant: "CLASSIC", state: "ACTIVE" },
  // Normalised by the page: an unknown variant is classic, an unknown state inactive.
  { id: "s2", alias: "Odd two", url: "http://textures.test/skin/s2", variant: "slim", state: "weird" },
];
const MS_TABLE = {
  get_page_origins: { ok: ORIGINS },
  list_launcher_accounts: { ok: [{ id: "m1", label: "Steve", kind: "microsoft", is_active: true }] },
  get_profile: { ok: { nickname: "Steve", ely_username: null, mc_username: "Steve", mc_uuid: UUID, ms_id_token: "ID" } },
  get_mc_skin: { ok: SKIN },
  get_mc_avatar: { ok: null },
  get_ely_avatar: { ok: null },
  list_mc_capes: { ok: [cape("INACTIVE")] },
  get_mc_texture_data_url: { ok: CAPE },
  set_mc_active_cape: [{ ok: [cape("ACTIVE")] }, { ok: [cape("INACTIVE")] }],
  list_mc_skins: { ok: SKINS },
  set_mc_active_skin: { hold: true },
  "plugin:dialog|open": { ok: "/home/player/skins/my skin.png" },
  upload_mc_skin: { ok: OTHER_SKIN },
  apply_mc_skin_by_username: [{ ok: null }, { err: "Player 'x' was not found upstream" }, { ok: OTHER_SKIN }],
};
const SKIN_COMMANDS = ["get_mc_skin", "get_ely_skin", "set_mc_active_skin", "upload_mc_skin", "apply_mc_skin_by_username", "set_mc_active_cape"];
const SIZES = [
  { width: 1280, height: 720 },
  { width: 960, height: 600 },
];

async function openManager(page) {
  await page.waitForSelector(".main-screen");
  await page.click('[data-testid="account-switcher"]');
  await page.click('[data-testid="switcher-manage"]');
  await page.waitForSelector('[data-testid="skin-panel"]');
}

const argsOf = async (page, cmd) => (await invokes(page, cmd)).map((c) => c.args);
const open = (page, testid) => page.locator(`[data-testid="${testid}"]`);

/** The picture at `src` drawn at size x size in the page, as RGBA rows. */
function pixelsOf(page, src, size) {
  return page.evaluate(
    async ([s, n]) => {
      const img = new Image();
      img.src = s;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = c.height = n;
      const ctx = c.getContext("2d");
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(img, 0, 0, n, n);
      return [...ctx.getImageData(0, 0, n, n).data];
    },
    [src, size],
  );
}

/** Whether the preview's canvas has drawn anything but the background. */
function previewDrawn(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector(".skin-preview-canvas");
    const c = document.createElement("canvas");
    c.width = canvas.width;
    c.height = canvas.height;
    const ctx = c.getContext("2d");
    ctx.drawImage(canvas, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) return true;
    return false;
  });
}

/** The popover lies inside the panel and the window and covers none of the panel's buttons. */
async function popoverPlaced(page, selector) {
  const problems = await page.evaluate((sel) => {
    const box = (el) => el.getBoundingClientRect();
    const pop = box(document.querySelector(sel));
    const panel = box(document.querySelector('[data-testid="skin-panel"]'));
    const out = [];
    if (pop.left < panel.left - 1 || pop.right > panel.right + 1 || pop.top < panel.top - 1 || pop.bottom > panel.bottom + 1) out.push(`${sel} leaves the panel`);
    if (pop.right > innerWidth || pop.bottom > innerHeight) out.push(`${sel} leaves the window`);
    for (const b of document.querySelectorAll(".skin-tool, .skin-cape-button, .skin-panel-settings")) {
      const r = box(b);
      if (Math.min(r.right, pop.right) - Math.max(r.left, pop.left) > 1 && Math.min(r.bottom, pop.bottom) - Math.max(r.top, pop.top) > 1) out.push(`${sel} covers ${b.textContent}`);
    }
    return out;
  }, selector);
  assert.deepEqual(problems, []);
}

// The preview draws the model here: its browser has WebGL.
export const webgl = true;

export const tests = {
  async "offline and Ely.by accounts get the preview only; a context lost later leaves the skin flat"() {
    for (const kind of ["offline", "ely"]) {
      const table = {
        get_page_origins: { ok: ORIGINS },
        list_launcher_accounts: { ok: [{ id: "a1", label: "Alex", kind, is_active: true }] },
        get_profile: { ok: { nickname: "Alex", ely_username: kind === "ely" ? "Alex" : null, mc_uuid: null } },
        get_ely_skin: { ok: SKIN },
        get_ely_avatar: { ok: null },
      };
      await withShell({ table, routes: { "http://ely-skins.test/": { contentType: "image/png", body: skinPng(64, 64, 0) } } }, async ({ page }) => {
        await openManager(page);
        await eventually(async () => assert.equal(await previewDrawn(page), true, `${kind}: the preview draws the model`), 15000);
        assert.equal(await page.locator(".skin-cape-button, .skin-tool").count(), 0, `${kind}: no tools`);
        assert.equal(await open(page, "skin-panel").getAttribute("data-tools-enabled"), "false");
        assert.deepEqual(await argsOf(page, "get_ely_skin"), kind === "ely" ? [{ username: "Alex" }] : []);
        assert.equal((await invokes(page, "list_mc_capes")).length + (await invokes(page, "list_mc_skins")).length, 0);
        if (kind !== "offline") return;
        // The GPU process gone, a driver reset: the panel shows the skin flat, not a blank canvas.
        await page.evaluate(() => {
          const c = document.querySelector(".skin-preview-canvas");
          (c.getContext("webgl2") ?? c.getContext("webgl")).getExtension("WEBGL_lose_context").loseContext();
        });
        await open(page, "skin-flat").waitFor();
        assert.equal(await page.locator(".skin-preview-canvas").count(), 0);
      });
    }
  },

  async "a Microsoft account's cape menu and library send their choices, one at a time"() {
    await withShell({ table: MS_TABLE }, async ({ page }) => {
      await openManager(page);
      await open(page, "skin-cape-button").click();
      const menu = open(page, "skin-cape-menu");
      await menu.locator("[data-cape-id=c1]").waitFor();
      assert.equal(await open(page, "skin-cape-none").getAttribute("aria-checked"), "true");
      await menu.locator("[data-cape-id=c1]").click();
      await eventually(async () => assert.equal(await menu.locator("[data-cape-id=c1]").getAttribute("aria-checked"), "true"));
      assert.equal(await page.locator(".skin-cape-button .skin-dot-green").count(), 1, "a dot while a cape is shown");
      assert.match(await menu.locator(".skin-popover-head").innerText(), /Migrator/);
      await open(page, "skin-cape-none").click();
      await eventually(async () => assert.deepEqual(await argsOf(page, "set_mc_active_cape"), [{ capeId: "c1" }, { capeId: null }]));
      // A press elsewhere in the panel keeps the cape menu; Escape closes it.
      await open(page, "skin-preview").click({ position: { x: 40, y: 200 } });
      assert.equal(await menu.count(), 1);
      await page.keyboard.press("Escape");
      assert.equal(await menu.count(), 0);

      // The library: normalised rows, the check on the active one, one choice at a time.
      await open(page, "skin-tool-library").click();
      const lib = open(page, "skin-popover-library");
      await lib.locator("[data-skin-id=s2]").waitFor();
      assert.equal(await lib.locator("[data-skin-id=s2]").getAttribute("title"), "Odd two (Classic model)");
      assert.equal(await lib.locator("[data-skin-id=s1] .skin-check").count(), 1);
      const listed = (await invokes(page, "list_mc_skins")).length;
      await lib.locator("[data-skin-id=s2]").click();
      await lib.locator("[data-skin-id=s2]").click({ force: true });
      await lib.locator("[data-skin-id=s1]").click({ force: true });
      assert.deepEqual(await argsOf(page, "set_mc_active_skin"), [{ skinId: "s2" }]);
      assert.equal(await settle(page, "set_mc_active_skin", { ok: OTHER_SKIN }), true);
      await eventually(async () => assert.equal((await invokes(page, "list_mc_skins")).length, listed + 1, "the library reloads"));
      await eventually(async () => assert.equal(await open(page, "skin-preview").getAttribute("data-skin"), "override"));
      // A press outside the tools closes the popover.
      await open(page, "skin-preview").click({ position: { x: 200, y: 60 } });
      assert.equal(await lib.count(), 0);
    });
  },

  async "upload: the file dialog, the model and the uploaded texture"() {
    await withShell({ table: MS_TABLE }, async ({ page }) => {
      await openManager(page);
      await open(page, "skin-tool-upload").click();
      assert.equal(await open(page, "skin-upload-apply").isDisabled(), true, "no upload without a file");
      await open(page, "skin-upload-pick").click();
      await eventually(async () => assert.equal(await open(page, "skin-upload-pick").innerText(), "my skin.png"));
      assert.deepEqual((await argsOf(page, "plugin:dialog|open"))[0].options.filters, [{ name: "PNG skin", extensions: ["png"] }]);
      await page.click('[data-testid="skin-popover-upload"] [data-model=slim]');
      await open(page, "skin-upload-apply").click();
      await eventually(async () => assert.deepEqual(await argsOf(page, "upload_mc_skin"), [{ filePath: "/home/player/skins/my skin.png", variant: "slim" }]));
      await eventually(async () => assert.equal(await open(page, "skin-popover-upload").count(), 0, "a done upload closes its popover"));
      await eventually(async () => assert.equal(await open(page, "skin-preview").getAttribute("data-skin"), "override"));
    });
  },

  async "skin by name: focus, not found, a refusal, the shown name, and a reset without commands"() {
    await withShell({ table: MS_TABLE }, async ({ page }) => {
      await openManager(page);
      await open(page, "skin-tool-byname").click();
      const input = open(page, "skin-byname-input");
      await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), "skin-byname-input"));
      assert.equal(await open(page, "skin-byname-apply").isDisabled(), true, "nothing to apply for a blank name");
      const status = open(page, "skin-byname-status");
      await input.fill("ghost");
      await input.press("Enter");
      await eventually(async () => assert.equal(await status.innerText(), "Player not found."));
      // A refusal that quotes "not found" is still the command's failure, not an unknown player.
      await input.fill("x");
      await input.press("Enter");
      await eventually(async () => assert.equal(await status.innerText(), "Failed to load skin."));
      await input.fill("  Notch ");
      await open(page, "skin-byname-apply").click();
      await eventually(async () => assert.equal(await status.innerText(), "Notch"));
      assert.deepEqual(await argsOf(page, "apply_mc_skin_by_username"), [{ username: "ghost" }, { username: "x" }, { username: "Notch" }]);
      assert.equal(await page.locator('[data-testid="skin-tool-byname"] .skin-dot').count(), 1);

      const before = (await invokes(page)).filter((c) => SKIN_COMMANDS.includes(c.cmd)).length;
      await open(page, "skin-byname-reset").click();
      await eventually(async () => assert.equal(await open(page, "skin-preview").getAttribute("data-skin"), "own"));
      assert.equal(await input.inputValue(), "");
      assert.equal(await page.locator('[data-testid="skin-tool-byname"] .skin-dot').count(), 0);
      assert.equal((await invokes(page)).filter((c) => SKIN_COMMANDS.includes(c.cmd)).length, before, "a reset sends no command");
      await page.keyboard.press("Escape");
      assert.equal(await open(page, "skin-popover-byname").count(), 0);
    });
  },

  async "heads cropped in the page match the fixtures' faces"() {
    const FIXTURES = { hat0: [64, 64, 0], hat255: [64, 64, 255], hat128: [64, 64, 128], old: [64, 32, 128] };
    const routes = Object.fromEntries(
      Object.entries(FIXTURES).map(([name, [w, h, a]]) => [`http://ely-skins.test/skins/${name}.png`, { contentType: "image/png", body: skinPng(w, h, a) }]),
    );
    const accounts = [{ id: "o", label: "Alex", kind: "offline", is_active: true }, ...Object.keys(FIXTURES).map((n) => ({ id: n, label: n, kind: "ely", is_active: false }))];
    const table = { get_page_origins: { ok: ORIGINS }, list_launcher_accounts: { ok: accounts }, get_profile: { ok: { nickname: "Alex" } }, get_ely_avatar: { ok: null } };
    await withShell({ table, routes }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-testid="account-switcher"]');
      for (const [name, [, , alpha]] of Object.entries(FIXTURES)) {
        const img = page.locator(`.account-switcher-row[data-account-id="${name}"] img`);
        await eventually(async () => assert.match(await img.getAttribute("src"), /^data:image\/png;base64,/), 10000);
        const bad = faceMismatches(await pixelsOf(page, await img.getAttribute("src"), 64), 64, alpha, alpha === 128 ? 1 : 0);
        assert.deepEqual(bad.slice(0, 5), [], `${name}: ${bad.length} pixels differ`);
      }
      assert.deepEqual((await argsOf(page, "get_ely_avatar")).map((a) => a.username).sort(), Object.keys(FIXTURES).sort());
    });
  },

  async "screenshots of the manager with each popover and of the open switcher hold their layout"() {
    for (const viewport of SIZES) {
      await withShell({ table: { ...MS_TABLE, set_mc_active_skin: { ok: OTHER_SKIN } }, viewport }, async ({ page }) => {
        const size = `${viewport.width}x${viewport.height}`;
        await page.waitForSelector(".main-screen");
        await page.click('[data-testid="account-switcher"]');
        await page.waitForSelector('[data-testid="account-switcher-menu"]');
        await shootAndCheck(page, `skins-switcher-${size}`, '[data-testid="account-switcher-menu"]');
        await page.click('[data-testid="switcher-manage"]');
        await page.waitForSelector('[data-testid="skin-cape-button"]');
        for (const [button, popover] of [
          ["skin-cape-button", "skin-cape-menu"],
          ["skin-tool-byname", "skin-popover-byname"],
          ["skin-tool-upload", "skin-popover-upload"],
          ["skin-tool-library", "skin-popover-library"],
        ]) {
          await open(page, button).click();
          await open(page, popover).waitFor();
          await page.waitForTimeout(0);
          await shootAndCheck(page, `skins-${popover}-${size}`, '[data-testid="accounts-manager"]');
          await popoverPlaced(page, `[data-testid="${popover}"]`);
          await page.keyboard.press("Escape");
        }
      });
    }
  },
};

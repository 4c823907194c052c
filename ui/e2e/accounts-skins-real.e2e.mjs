// Heads and the skins panel against the real headless back end and the Microsoft services fake: the
// switcher and the manager draw the head of the fake's skin, and a library choice, an upload and
// the cape menu reach the fake as the game services expect them.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { eventually } from "./support.mjs";
import { withRealShell } from "./fakes/real-shell.mjs";
import { startMsServices } from "./fakes/ms-services.mjs";
import { encodePng, faceMismatches, skinPng } from "./fakes/skins.mjs";

const UUID = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
const HAT = 128;

function signedInProfile(dataHome) {
  mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
  writeFileSync(
    join(dataHome, "Tarnwick", "profile.json"),
    JSON.stringify({
      nickname: "Steve", ely_username: null, ely_uuid: null, ely_access_token: null, ely_client_token: null, ely_refresh_token: null,
      ms_access_token: "MS-AT", ms_refresh_token: "MS-RT", ms_id_token: "MS-ID", mc_uuid: UUID, mc_username: "Steve", mc_access_token: "MC-AT",
    }),
  );
}

/** The picture of an <img> drawn at 64 x 64 in the page, as RGBA rows. */
async function headPixels(page, selector) {
  const img = page.locator(selector).first();
  await eventually(async () => assert.match(await img.getAttribute("src"), /^data:image\/png;base64,/), 30000);
  return page.evaluate(async (s) => {
    const el = document.createElement("img");
    el.src = s;
    await el.decode();
    const c = document.createElement("canvas");
    c.width = c.height = 64;
    const ctx = c.getContext("2d");
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(el, 0, 0, 64, 64);
    return [...ctx.getImageData(0, 0, 64, 64).data];
  }, await img.getAttribute("src"));
}

const requests = (ms, path) => ms.requests.filter((r) => r.path === path).map((r) => `${r.method} ${r.body.toString("latin1")}`);

const UPLOAD = skinPng(64, 64, 0);

/** Runs `body({ page, ms, server, sent })` on a launcher signed in to the fake, the file dialog answering a skin file. */
async function withSignedIn(body) {
  const ms = await startMsServices({
    name: "Steve",
    uuid: UUID,
    textures: { own: skinPng(64, 64, HAT), second: skinPng(64, 64, 255), cape: encodePng(64, 32, new Uint8Array(64 * 32 * 4).fill(180)) },
    skins: [
      { id: "s1", alias: "Own", variant: "CLASSIC", texture: "own" },
      { id: "s2", alias: "Second", variant: "SLIM", texture: "second" },
    ],
    capes: [{ id: "c1", alias: "Migrator", texture: "cape" }],
    activeSkin: "s1",
  });
  const files = mkdtempSync(join(tmpdir(), "tarnwick-skin-"));
  const file = join(files, "new skin.png");
  writeFileSync(file, UPLOAD);
  try {
    await withRealShell({ env: ms.env, seed: signedInProfile, answers: { "plugin:dialog|open": () => file } }, ({ page, server, sent }) => body({ page, ms, server, sent }));
  } finally {
    rmSync(files, { recursive: true, force: true });
    await ms.close();
  }
}

async function openManager(page) {
  await page.click('[data-testid="account-switcher"]');
  await page.click('[data-testid="switcher-manage"]');
  await page.waitForSelector('[data-testid="skin-cape-button"]', { timeout: 30000 });
}

export const tests = {
  async "the switcher and the manager draw the head of the fake's skin"() {
    await withSignedIn(async ({ page }) => {
      // The head drawn by the back end from the session server's skin, in the switcher and the manager
      // (until the profile's skin has come, an avatar shows the default one).
      const drawsFakeHead = (where) =>
        eventually(async () => assert.deepEqual(faceMismatches(await headPixels(page, where), 64, HAT, 1).slice(0, 5), [], where), 30000);
      await drawsFakeHead(".account-switcher-button img");
      await openManager(page);
      for (const where of [".accounts-header img", ".accounts-row-active img"]) await drawsFakeHead(where);
    });
  },

  async "a library choice, an upload and the cape menu reach the fake"() {
    await withSignedIn(async ({ page, ms, server, sent }) => {
      await openManager(page);

      // A library choice sends the texture's address and model.
      await page.click('[data-testid="skin-tool-library"]');
      await page.click("[data-skin-id=s2]");
      await eventually(() => assert.equal(ms.state.activeSkin, "s2"), 30000);
      assert.deepEqual(requests(ms, "/minecraft/profile/skins"), [`POST {"url":"${ms.url}/texture/second","variant":"slim"}`]);
      await eventually(async () => assert.equal(await page.locator("[data-skin-id=s2] .skin-check").count(), 1, await page.locator(".skin-tools").innerText()), 30000);

      // An upload sends the file as the form's "file" after "variant".
      await page.click('[data-testid="skin-tool-upload"]');
      await page.click('[data-testid="skin-upload-pick"]');
      await eventually(async () => assert.equal(await page.locator('[data-testid="skin-upload-pick"]').innerText(), "new skin.png"), 30000);
      const release = ms.holdSkinChanges();
      await page.click('[data-testid="skin-upload-apply"]');
      await eventually(() => assert.equal(ms.state.activeSkin, "upload2"), 30000);
      const uploaded = ms.requests.filter((r) => r.path === "/minecraft/profile/skins").at(-1);
      const body = uploaded.body.toString("latin1");
      assert.ok(body.indexOf('name="variant"') < body.indexOf('name="file"; filename="skin.png"'), body.slice(0, 300));
      assert.ok(uploaded.body.includes(UPLOAD), "the file's bytes are sent as they are");
      assert.equal(uploaded.headers.authorization, "Bearer MC-AT");

      // The cape menu, opened while the upload's answer is still on its way, stays open when it
      // comes (the upload closes its own popover only).
      await page.click('[data-testid="skin-cape-button"]');
      await page.locator('[data-testid="skin-cape-menu"] [data-cape-id=c1]').waitFor({ timeout: 30000 });
      const libraryLoads = () => sent.filter((c) => c.cmd === "list_mc_skins").length;
      const loadsBefore = libraryLoads();
      release();
      // The page has the upload's answer when it loads the library again.
      await eventually(() => assert.equal(libraryLoads(), loadsBefore + 1), 30000);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
      assert.equal(await page.locator('[data-testid="skin-cape-menu"]').count(), 1, "the cape menu stays open");
      // Then a cape is shown with PUT, "No cape" sends the DELETE.
      await page.click('[data-testid="skin-cape-menu"] [data-cape-id=c1]');
      await eventually(() => assert.equal(ms.state.activeCape, "c1"), 30000);
      await eventually(async () => assert.equal(await page.locator('[data-testid="skin-cape-none"]').isDisabled(), false), 30000);
      await page.click('[data-testid="skin-cape-none"]');
      await eventually(() => assert.equal(ms.state.activeCape, null), 30000);
      assert.deepEqual(requests(ms, "/minecraft/profile/capes/active"), ['PUT {"capeId":"c1"}', "DELETE "]);
      for (const token of ["MC-AT", "MS-AT", "MS-RT", "MS-ID"]) assert.ok(!server.stderr().includes(token), `${token} in the launcher's log`);
    });
  },
};

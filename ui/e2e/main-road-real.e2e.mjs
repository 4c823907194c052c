// The main road as a new player walks it, against the real headless back end and a loopback
// stand-in of the game's services: what the Play tab, the Modpacks tab, the accounts and the
// download overlay show after each step.
import assert from "node:assert/strict";
import { eventually, playVersionShown } from "./support.mjs";
import { backEnd, withRealShell } from "./fakes/real-shell.mjs";
import { startGameMeta } from "./fakes/game-meta.mjs";

const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor({ timeout: 20000 });
const card = (page, name) => page.locator("[data-profile-card]", { hasText: name });
const mainButton = (page) => page.locator('[data-testid="main-button"]');
const mainLabel = (page, label, ms = 15000) => eventually(async () => assert.equal(await mainButton(page).getAttribute("data-label"), label), ms);

/** The real shell against a fresh stand-in of the game's services. */
async function withGameServices(body) {
  const meta = await startGameMeta();
  try {
    await withRealShell({ env: meta.env }, (shell) => body({ ...shell, meta }));
  } finally {
    await meta.close();
  }
}

/** Creates a vanilla 1.20.1 build in the Modpacks tab's create view; its version is installed on the way. */
async function createInModpacks(page, name) {
  await page.click('[data-tab="modpacks"]');
  await page.waitForSelector(".mp-list", { timeout: 10000 });
  await page.click('.mp-toolbar button:has-text("Create")');
  await page.click('[data-loader="vanilla"]');
  await page.locator('[data-dropdown="game-version"]', { hasText: "1.20.1" }).waitFor({ timeout: 15000 });
  await page.fill('[data-field="profile-name"]', name);
  await page.click('[data-action="create-profile"]');
}

/** Starts a create whose install waits on the asset store, and goes back to the list meanwhile. */
async function createAndLeaveWhileInstalling(page, meta, name) {
  meta.hold();
  await createInModpacks(page, name);
  await page.locator(".download-card").waitFor({ timeout: 15000 });
  await page.click('.mp-create button:has-text("Back to list")');
}

export const tests = {
  async "after a create that installed its version, the Play tab offers Play, and the title bar's button does not install again"() {
    await withGameServices(async ({ meta, page, sent }) => {
      await mainLabel(page, "app.playAction.install");
      await createInModpacks(page, "Road");
      await toast(page, "Version 1.20.1 installed.");
      await page.locator('[data-modpack-view="manage"] h1', { hasText: "Road" }).waitFor({ timeout: 15000 });
      await page.click('[data-tab="play"]');
      await mainLabel(page, "app.playAction.play");
      assert.equal(await page.locator('[data-testid="version-button"]').innerText(), "1.20.1\n▾");
      await page.click('[data-testid="version-button"]');
      assert.equal(await page.locator('[data-version="1.20.1"]').getAttribute("data-installed"), "true");
      await page.keyboard.press("Escape");
      assert.equal(sent.filter((c) => c.cmd === "install_version").length, 1);
    });
  },

  async "the download card ends full and done, and a cancelled install says so"() {
    await withGameServices(async ({ meta, page }) => {
      await mainLabel(page, "app.playAction.install");
      await playVersionShown(page, "1.20.1");
      // Cancelled while the asset store holds its answers.
      meta.hold();
      await mainButton(page).click();
      await toast(page, "Download started.");
      await page.locator(".download-card").waitFor();
      await page.click('[data-testid="install-cancel"]');
      await toast(page, "Download cancelled.");
      await eventually(async () => assert.equal(await page.locator(".download-card").count(), 0));
      await mainLabel(page, "app.playAction.install");

      // Installed, asked for again at once, while the cancelled command may still be ending: the
      // card shows the job done and full, whatever the last progress event said. It stays 1.5 s,
      // so it is read in the page, every frame from the click on.
      const doneCard = page.waitForFunction(
        () => {
          const card = document.querySelector('.download-card[data-status="done"]');
          if (!card) return null;
          const text = (selector) => card.querySelector(selector)?.innerText;
          return { percent: text(".download-card-percent"), bar: card.querySelector(".download-card-bar")?.style.width, caption: text(".ui-caption") };
        },
        null,
        { timeout: 30000 },
      );
      doneCard.catch(() => undefined); // awaited below; a failure before that is the one reported
      await mainButton(page).click();
      meta.release();
      await toast(page, "Download finished.");
      assert.deepEqual(await (await doneCard).jsonValue(), { percent: "100%", bar: "100%", caption: "Done" }, "the done card");
      assert.equal(await page.locator(".toast", { hasText: "Installation error" }).count(), 0, "the cancelled install's end tells nothing");
      await eventually(async () => assert.equal(await page.locator(".download-card").count(), 0), 10000);
      await mainLabel(page, "app.playAction.play");
    });
  },

  async "a renamed offline nickname shows at once in the account list and the title bar"() {
    await withRealShell({}, async ({ page }) => {
      await backEnd(page, "add_launcher_account", { nickname: "Steve" });
      await page.reload();
      await page.waitForSelector(".main-screen", { timeout: 15000 });
      await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), "Steve"));
      await page.click('[data-testid="account-switcher"]');
      await page.click('[data-testid="switcher-manage"]');
      await page.waitForSelector('[data-testid="accounts-manager"]');
      await page.click('[data-testid="nickname-edit"]');
      await page.fill('[data-testid="nickname-input"]', "Alex");
      await page.press('[data-testid="nickname-input"]', "Enter");
      await eventually(async () => assert.equal((await backEnd(page, "get_profile")).nickname, "Alex"));
      await page.locator(".accounts-row-active .accounts-row-label", { hasText: "Alex" }).waitFor({ timeout: 5000 });
      await eventually(async () => assert.equal(await page.locator('[data-testid="account-switcher-label"]').innerText(), "Alex"));
      assert.equal(await page.locator(".accounts-row-label", { hasText: "Steve" }).count(), 0);
    });
  },

  async "a build whose install runs is listed at once, and the install's end leaves the view the player went to"() {
    await withGameServices(async ({ meta, page }) => {
      await createAndLeaveWhileInstalling(page, meta, "Kept");
      await card(page, "Kept").waitFor({ timeout: 5000 });
      meta.release();
      await toast(page, "Version 1.20.1 installed.");
      await toast(page, "Profile created.");
      assert.equal(await page.locator('[data-modpack-view="manage"]').count(), 0, "the list stays");
      assert.equal(await card(page, "Kept").count(), 1);
    });
  },

  async "a build deleted while its install runs stays gone: not reopened, listed, selected nor announced"() {
    await withGameServices(async ({ meta, page }) => {
      await createAndLeaveWhileInstalling(page, meta, "Gone");
      await card(page, "Gone").click({ button: "right" });
      await page.click('.context-menu-item:has-text("Delete profile")');
      await page.click('.mp-confirm button:has-text("Delete")');
      await eventually(async () => assert.equal(await card(page, "Gone").count(), 0));
      meta.release();
      await toast(page, "Version 1.20.1 installed.");
      await eventually(async () => assert.equal(await page.locator(".download-card").count(), 0), 15000);
      // The end of the create runs after the install's toast: give it a moment to go wrong.
      await page.waitForTimeout(500);
      assert.equal(await page.locator(".toast", { hasText: "Profile created." }).count(), 0, "the deleted build is not announced");
      assert.equal(await page.locator('[data-modpack-view="manage"]').count(), 0, "nor reopened");
      assert.equal(await card(page, "Gone").count(), 0, "nor listed");
      assert.equal(await backEnd(page, "get_selected_profile"), null, "nor selected");
      assert.equal(await page.locator(".titlebar-profile-name", { hasText: "Gone" }).count(), 0, "nor in the title bar");
    });
  },

  async "Escape closes the account settings dialog and a right-click menu"() {
    await withRealShell({}, async ({ page }) => {
      await backEnd(page, "add_launcher_account", { nickname: "Steve" });
      await backEnd(page, "create_profile", { name: "Menu", gameVersion: "1.20.1", loader: "vanilla" });
      await page.click('[data-tab="accounts"]');
      await page.waitForSelector('[data-testid="accounts-manager"]');
      await page.click('.accounts-avatar-button');
      await page.locator(".accounts-settings-dialog").waitFor();
      await page.keyboard.press("Escape");
      await eventually(async () => assert.equal(await page.locator(".accounts-settings-dialog").count(), 0));

      await page.click('[data-tab="modpacks"]');
      await card(page, "Menu").click({ button: "right" });
      await page.locator(".context-menu-item").first().waitFor();
      await page.keyboard.press("Escape");
      await eventually(async () => assert.equal(await page.locator(".context-menu-item").count(), 0));
      assert.equal(await card(page, "Menu").count(), 1, "the list stays");
    });
  },
};


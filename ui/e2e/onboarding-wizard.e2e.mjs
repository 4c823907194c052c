// The first-start wizard and the product tour against the fake bridge: each path of the wizard,
// its stored completion, the tour's card placement on every step at both window sizes, and a
// second start that shows neither.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { emit, eventually, invokes, withShell } from "./fake-bridge.mjs";
import { cutPlaceholders, shootAndCheck } from "./layout-check.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const de = JSON.parse(readFileSync(join(here, "..", "src", "i18n", "locales", "de.json"), "utf8"));

const FIRST_START = { get_settings: { ok: { interface_language: "en", onboarding_completed: false } } };
const NOT_BUILT = (cmd) => ({ err: `Command ${cmd} not found` });
const step = (page, id) => page.waitForSelector(`[data-testid="onboarding"][data-step="${id}"]`);

/** Walks the tour from its first step, checking the card against the window and the spotlight. */
async function walkTour(page, size, shots) {
  await page.waitForSelector('[data-testid="product-tour"]');
  const seen = [];
  for (let i = 0; i < 10; i++) {
    const id = await page.getAttribute('[data-testid="product-tour"]', "data-step");
    seen.push(id);
    // Measured once the step's wait is over: a centred card, or a placed one beside its spotlight.
    const boxes = await eventually(async () => {
      const r = await page.evaluate(() => {
        const layer = document.querySelector('[data-testid="product-tour"]');
        const card = document.querySelector('[data-testid="tour-card"]');
        const spot = document.querySelector('[data-testid="tour-spotlight"]');
        const box = (el) => (el ? el.getBoundingClientRect().toJSON() : null);
        const target = layer.getAttribute("data-target");
        const present = Boolean(target && document.querySelector(`[data-tour-id="${target}"], [data-tour="${target}"]`));
        return { present, visible: getComputedStyle(card).visibility, card: box(card), spot: box(spot) };
      });
      // Every step's card shows; a step whose target is on the page points at it.
      assert.equal(r.visible, "visible", `step ${id}: the card shows`);
      if (r.present) assert.ok(r.spot, `step ${id}: a spotlight`);
      return r;
    }, 4000);
    // The card's fade and the spotlight's move end before the boxes are compared.
    await page.waitForFunction(() =>
      document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== "running"),
    );
    void boxes;
    const [w, h] = size;
    // The card is placed from the measured target once the step has moved there, which on a busy
    // machine can come a frame after the animations end: its final place is waited for.
    await eventually(async () => {
      const { card, spot } = await page.evaluate(() => {
        const box = (el) => (el ? el.getBoundingClientRect().toJSON() : null);
        return { card: box(document.querySelector('[data-testid="tour-card"]')), spot: box(document.querySelector('[data-testid="tour-spotlight"]')) };
      });
      assert.ok(card.left >= 15.5 && card.top >= 15.5 && card.right <= w - 15.5 && card.bottom <= h - 15.5, `step ${id}: card inside the window at ${w}x${h}: ${JSON.stringify(card)}`);
      if (spot) {
        const overlap = Math.min(card.right, spot.right) - Math.max(card.left, spot.left) > 1 && Math.min(card.bottom, spot.bottom) - Math.max(card.top, spot.top) > 1;
        assert.ok(!overlap, `step ${id}: the card covers its target at ${w}x${h}: card ${JSON.stringify(card)}, target ${JSON.stringify(spot)}`);
      }
    }, 4000);
    if (shots) await shootAndCheck(page, `tour-${id}-${w}x${h}`, '[data-testid="tour-card"]');
    if (i < 9) await page.click('[data-testid="tour-next"]');
  }
  return seen;
}

export const tests = {
  async "the wizard in German with the skipped account and the import's missing command, then the tour, then neither"() {
    const table = {
      ...FIRST_START,
      list_importable_instances: NOT_BUILT("list_importable_instances"),
      default_external_launcher_path: NOT_BUILT("default_external_launcher_path"),
    };
    await withShell({ table }, async ({ page }) => {
      await step(page, "welcome");
      await page.click('[data-testid="welcome-cta"]');
      await step(page, "language");
      await page.click('[data-testid="language-de"]');
      await eventually(async () => assert.equal(await page.locator(".wizard-title").innerText(), de.onboarding.language.title));
      await eventually(async () => assert.equal((await invokes(page, "set_settings")).at(-1)?.args.settings.interface_language, "de"));
      await page.click('[data-testid="wizard-next"]');
      await step(page, "account-select");
      await page.click('[data-testid="account-skip"]');

      // The import step scans at once; the "auto" scan skips the launchers that fail.
      await step(page, "import-migration");
      await eventually(async () => assert.equal((await invokes(page, "list_importable_instances")).length, 5));
      assert.deepEqual((await invokes(page, "list_importable_instances")).map((c) => c.args.launcherType), ["prism_launcher", "multi_m_c", "curse_forge", "a_t_launcher", "g_d_launcher"]);
      await page.locator(".wizard-empty").waitFor();
      // A chosen launcher's scan shows the missing command's text.
      await page.click('[data-testid="import-launcher"]');
      await page.locator(".wizard-menu-item", { hasText: "Prism Launcher" }).click();
      await page.click('[data-testid="import-scan"]');
      await page.locator('[data-testid="wizard-error"]', { hasText: "Command list_importable_instances not found" }).waitFor();
      await page.click('[data-testid="import-skip"]');

      await step(page, "finish");
      await page.click('[data-testid="onboarding-finish"]');
      await page.waitForSelector(".main-screen");
      await eventually(async () => assert.equal((await invokes(page, "set_settings")).at(-1)?.args.settings.onboarding_completed, true));

      const seen = await walkTour(page, [1280, 720], true);
      assert.deepEqual(seen, ["welcome", "sidebar", "launch-controls", "profiles", "settings", "mods", "modpacks", "mc-account", "platform", "finish"]);
      // The platform step opened the accounts tab and its settings dialog.
      assert.equal(await page.locator("#account-settings-title").count(), 1);
      await page.click('[data-testid="tour-next"]');
      assert.equal(await page.locator('[data-testid="product-tour"]').count(), 0);
      await eventually(async () => assert.equal(await page.locator("#account-settings-title").count(), 0, "the dialog the tour opened closed with it"));
      assert.equal(await page.evaluate(() => localStorage.getItem("mctarnwick:product_tour_completed")), "1");

      // A second start: the stored completion keeps both away.
      await page.reload();
      await page.waitForSelector(".main-screen");
      await page.locator('[data-testid="account-switcher"]').waitFor();
      assert.equal(await page.locator('[data-testid="onboarding"]').count(), 0);
      assert.equal(await page.locator('[data-testid="product-tour"]').count(), 0);
    });
  },

  async "the tour at 960x600 keeps every card inside the window and off its target"() {
    await withShell({ viewport: { width: 960, height: 600 }, storage: { "mctarnwick:force_product_tour": "1" } }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await walkTour(page, [960, 600], true);
      await page.click('[data-testid="tour-skip"]');
      assert.equal(await page.locator('[data-testid="product-tour"]').count(), 0);
    });
  },

  async "the account settings dialog the tour opened closes with the tour"() {
    await withShell({ storage: { "mctarnwick:force_product_tour": "1" } }, async ({ page }) => {
      await page.waitForSelector('[data-testid="product-tour"]');
      for (let i = 0; i < 12 && (await page.locator(".accounts-settings-dialog").count()) === 0; i++) await page.click('[data-testid="tour-next"]');
      await page.locator(".accounts-settings-dialog").waitFor();
      await page.click('[data-testid="tour-skip"]');
      assert.equal(await page.locator('[data-testid="product-tour"]').count(), 0);
      await eventually(async () => assert.equal(await page.locator(".accounts-settings-dialog").count(), 0));
    });
  },

  async "Ely.by and Microsoft sign-ins move on 600 ms after success; a refusal shows its text"() {
    const table = {
      ...FIRST_START,
      ely_login_with_password: [{ err: "ELYBY_2FA_REQUIRED" }, { ok: null }],
      start_ms_oauth: { ok: "https://login.example/authorize?s=1" },
      "plugin:opener|open_url": { ok: null },
      list_importable_instances: { ok: null },
    };
    await withShell({ table, clock: Date.UTC(2026, 5, 1, 12), viewport: { width: 960, height: 600 } }, async ({ page }) => {
      const run = (ms) => page.clock.runFor(ms);
      await step(page, "welcome");
      await shootAndCheck(page, "onboarding-welcome-960x600", ".wizard-step-card");
      await page.click('[data-testid="welcome-cta"]');
      await shootAndCheck(page, "onboarding-language-960x600", ".wizard-step-card");
      await page.click('[data-testid="wizard-next"]');
      await shootAndCheck(page, "onboarding-account-960x600", ".wizard-step-card");
      await page.click('[data-testid="provider-ely"]');
      await step(page, "account-ely");
      await page.fill('[data-testid="ely-login"]', "  steve ");
      assert.equal(await page.locator('[data-testid="ely-submit"]').isDisabled(), true, "no password yet");
      await page.fill('[data-testid="ely-password"]', "secret");
      await page.click('[data-testid="ely-submit"]');
      // The account has a second factor: the wizard asks for the code, never shows the marker.
      await page.locator('[data-testid="ely-code"]').waitFor();
      assert.deepEqual((await invokes(page, "ely_login_with_password"))[0].args, { username: "steve", password: "secret", totpToken: null });
      assert.equal(await page.getByText("ELYBY_2FA_REQUIRED").count(), 0);
      assert.equal(await page.locator('[data-testid="wizard-error"]').count(), 0);
      assert.equal(await page.locator('[data-testid="ely-submit"]').isDisabled(), true, "no code yet");
      await shootAndCheck(page, "onboarding-ely-code-960x600", ".wizard-step-card");
      await page.fill('[data-testid="ely-code"]', " 123456 ");
      await page.click('[data-testid="ely-submit"]');
      await page.locator(".wizard-success").waitFor();
      assert.deepEqual((await invokes(page, "ely_login_with_password"))[1].args, { username: "steve", password: "secret", totpToken: "123456" });
      await run(590);
      assert.equal(await page.getAttribute('[data-testid="onboarding"]', "data-step"), "account-ely", "not before 600 ms");
      await run(20);
      await step(page, "import-migration");
      await shootAndCheck(page, "onboarding-import-960x600", ".wizard-step-card");
      assert.deepEqual(await cutPlaceholders(page, ".wizard-step-card input"), []);

      // Back to the choice, this time Microsoft: it waits for the completion event.
      await page.click('[data-testid="wizard-back"]');
      await page.click('[data-testid="provider-microsoft"]');
      await page.click('[data-testid="ms-start"]');
      await page.locator(".wizard-url", { hasText: "https://login.example/authorize?s=1" }).waitFor();
      assert.deepEqual((await invokes(page, "plugin:opener|open_url")).map((c) => c.args.url), ["https://login.example/authorize?s=1"]);
      await shootAndCheck(page, "onboarding-microsoft-960x600", ".wizard-step-card");
      await emit(page, "ms-login-complete", { nickname: "x", mc_username: "Steve" });
      await page.locator(".wizard-success").waitFor();
      await run(610);
      await step(page, "import-migration");
      await page.click('[data-testid="import-skip"]');
      await step(page, "finish");
      await shootAndCheck(page, "onboarding-finish-960x600", ".wizard-step-card");
    });
  },

  async "the import lists each instance once, needs a selection and stops at the first failure"() {
    const inst = (launcher_type, path, display_name) => ({ launcher_type, path, display_name, loader: "fabric", game_version: "1.20.1", icon_path: null, icon_data_uri: null });
    const table = {
      ...FIRST_START,
      list_importable_instances: [
        { ok: [inst("prism_launcher", "/p/b", "beta")] },
        { err: "MultiMC missing" },
        { ok: [inst("prism_launcher", "/p/b", "beta"), inst("curse_forge", "/c/a", "Alpha")] },
        { ok: null },
        { ok: [] },
      ],
      import_selected_external_instance: [{ ok: null }, { err: "disk full" }],
    };
    await withShell({ table, viewport: { width: 1280, height: 720 } }, async ({ page }) => {
      await step(page, "welcome");
      await page.click('[data-testid="welcome-cta"]');
      await page.click('[data-testid="wizard-next"]');
      await page.click('[data-testid="account-skip"]');
      await eventually(async () => assert.deepEqual(await page.locator('[data-testid="import-instance"] .wizard-card-title').allInnerTexts(), ["Alpha", "beta"]));
      await shootAndCheck(page, "onboarding-import-list-1280x720", ".wizard-step-card");
      const cta = page.locator('[data-testid="import-cta"]');
      for (const row of await page.locator('[data-testid="import-instance"]').all()) await row.click();
      assert.equal(await cta.isDisabled(), true);
      assert.equal(await page.locator('[data-testid="import-skip"]').isEnabled(), true);
      for (const row of await page.locator('[data-testid="import-instance"]').all()) await row.click();
      await cta.click();
      await page.locator('[data-testid="wizard-error"]', { hasText: "disk full" }).waitFor();
      const calls = (await invokes(page, "import_selected_external_instance")).map((c) => c.args.displayName);
      assert.deepEqual(calls, ["Alpha", "beta"]);
      assert.equal(await page.getAttribute('[data-testid="onboarding"]', "data-step"), "import-migration");
    });
  },
};

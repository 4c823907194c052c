// Screenshots of the accounts manager in its states, and of every step of the first-start wizard,
// at 1280x720 and 960x600, each checked from element boxes for overlap and overflow.
import assert from "node:assert/strict";
import { emit, eventually, withShell } from "./fake-bridge.mjs";
import { SCREEN_SIZES, shootAtBothSizes } from "./layout-check.mjs";

const LONG_URL = `https://login.example/oauth2/v2.0/authorize?client_id=00000000-0000-0000-0000-000000000000&state=${"x".repeat(120)}`;

const shootBoth = (page, name, root) => shootAtBothSizes(page, `screens-${name}`, root);

// The screenshots show the skins panel's 3-D model: their browser has WebGL.
export const webgl = true;

export const tests = {
  async "the accounts manager empty, signed in and waiting on both sign-ins holds its layout"() {
    const signedIn = { nickname: "Steve", ely_username: null, mc_username: "Steve_The_Builder", mc_uuid: "0f0e", ms_id_token: "token" };
    const table = {
      list_launcher_accounts: [{ ok: [] }],
      get_profile: { ok: { nickname: "", ely_username: null, mc_username: null, ms_id_token: null } },
      start_ms_oauth: { ok: LONG_URL },
      start_ely_oauth: { ok: LONG_URL },
      ely_login_with_password: { err: "ELYBY_2FA_REQUIRED" },
      "plugin:opener|open_url": { ok: null },
    };
    await withShell({ table }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      await page.click('[data-tab="accounts"]');
      await page.waitForSelector('[data-testid="account-add-empty"]');
      await shootBoth(page, "accounts-empty", '[data-testid="accounts-manager"]');

      // The Ely.by password box, asking an account with a second factor for its code.
      await page.click('[data-testid="ely-password-open"]');
      await page.fill('[data-testid="ely-password-login"]', "ely-player");
      await page.fill('[data-testid="ely-password-password"]', "pw");
      await page.click('[data-testid="ely-password-submit"]');
      await page.waitForSelector('[data-testid="ely-password-code"]');
      await shootBoth(page, "accounts-ely-code", '[data-testid="accounts-manager"]');
      await page.click('[data-testid="ely-password-form"] >> text=Cancel');

      // A Microsoft sign-in that waits shows its long address wrapped inside its box.
      await page.click('[data-testid="ms-button"]');
      await page.waitForSelector('[data-testid="ms-waiting"]');
      assert.equal(await page.locator('[data-testid="ely-button"]').isDisabled(), true, "the other sign-in waits too");
      await shootBoth(page, "accounts-ms-waiting", '[data-testid="accounts-manager"]');
      await emit(page, "ms-login-complete", signedIn);
      await eventually(async () => assert.equal(await page.locator('[data-testid="ms-waiting"]').count(), 0));
    });

    // Signed in with Microsoft: the nickname is not editable and the hint is gone.
    await withShell(
      {
        table: {
          list_launcher_accounts: { ok: [{ id: "m1", label: "Steve_The_Builder", kind: "microsoft", is_active: true }, { id: "o1", label: "Alex", kind: "offline", is_active: false }] },
          get_profile: { ok: signedIn },
        },
      },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        await page.click('[data-tab="accounts"]');
        await page.waitForSelector('[data-testid="account-switch"]');
        await eventually(async () => assert.equal(await page.locator('[data-testid="nickname"]').innerText(), "Steve_The_Builder"));
        assert.equal(await page.locator('[data-testid="nickname-edit"]').count(), 0);
        assert.equal(await page.locator('[data-testid="accounts-hint"]').count(), 0);
        await shootBoth(page, "accounts-signed-in", '[data-testid="accounts-manager"]');
        // The skin's picture ends above the skin tools at both sizes: the buttons never cover its feet.
        for (const size of SCREEN_SIZES) {
          await page.setViewportSize(size);
          await eventually(async () => {
            const [picture, tools] = await Promise.all(['[data-testid="skin-preview"]', ".skin-tool-buttons"].map((s) => page.locator(s).boundingBox()));
            assert.ok(picture.y + picture.height <= tools.y + 0.5, `at ${size.width}x${size.height} the picture ends at ${picture.y + picture.height}, the tools start at ${tools.y}`);
          });
        }
        await page.setViewportSize(SCREEN_SIZES[0]);
      },
    );
  },

  async "every step of the first-start wizard holds its layout at both sizes"() {
    const inst = (path, display_name) => ({ launcher_type: "prism_launcher", path, display_name, loader: "fabric", game_version: "1.20.1", icon_path: null, icon_data_uri: null });
    const table = {
      get_settings: { ok: { interface_language: "ru", onboarding_completed: false } },
      start_ms_oauth: { ok: LONG_URL },
      "plugin:opener|open_url": { ok: null },
      ely_login_with_password: { err: "Неверный логин или пароль" },
      list_importable_instances: { ok: [inst("/p/a", "Сборка с очень длинным названием для проверки переноса строк"), inst("/p/b", "Beta")] },
    };
    await withShell({ table, storage: { launcher_language: "ru" } }, async ({ page }) => {
      const step = (id) => page.waitForSelector(`[data-testid="onboarding"][data-step="${id}"]`);
      const root = '[data-testid="onboarding"]';
      await step("welcome");
      await shootBoth(page, "onboarding-welcome", root);
      await page.click('[data-testid="welcome-cta"]');
      await shootBoth(page, "onboarding-language", root);
      await page.click('[data-testid="wizard-next"]');
      await step("account-select");
      await shootBoth(page, "onboarding-account", root);
      await page.click('[data-testid="provider-ely"]');
      await page.fill('[data-testid="ely-login"]', "steve");
      await page.fill('[data-testid="ely-password"]', "secret");
      await page.click('[data-testid="ely-submit"]');
      await page.locator('[data-testid="wizard-error"]').waitFor();
      await shootBoth(page, "onboarding-ely-error", root);
      await page.click('[data-testid="wizard-back"]');
      await page.click('[data-testid="provider-microsoft"]');
      await page.click('[data-testid="ms-start"]');
      await page.locator(".wizard-url").waitFor();
      await shootBoth(page, "onboarding-microsoft-waiting", root);
      await page.click('[data-testid="wizard-back"]');
      await page.click('[data-testid="account-skip"]');
      await page.waitForSelector('[data-testid="import-instance"]');
      await shootBoth(page, "onboarding-import-list", root);
      await page.click('[data-testid="import-launcher"]');
      await shootBoth(page, "onboarding-import-menu", root);
      await page.keyboard.press("Escape");
      await page.click('[data-testid="import-skip"]');
      await step("finish");
      await shootBoth(page, "onboarding-finish", root);
    });
  },
};

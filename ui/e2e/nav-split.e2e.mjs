// Navigation against the fake bridge: sidebar order, position and pins, the split view's drag and
// divider, the narrow-window banner, and back and forward on the mouse's side buttons.
import assert from "node:assert/strict";
import { eventually, withShell } from "./fake-bridge.mjs";

const T0 = Date.UTC(2026, 5, 1, 12);
const PROFILES = [
  { id: "p1", name: "Vanilla world", game_version: "1.20.1", loader: "vanilla", loader_version: null },
  { id: "p2", name: "Fabric pack", game_version: "1.21.1", loader: "fabric", loader_version: "0.16.5" },
];
const tabsInSidebar = (page) => page.$$eval(".sidebar [data-tab]", (els) => els.map((e) => e.dataset.tab));
const storedLayout = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("tab_split_layout_v1") ?? "null"));

/** Drags a sidebar entry to a point given as fractions of the work area. */
async function dragTab(page, tab, fx, fy) {
  const from = await page.locator(`.sidebar [data-tab="${tab}"]`).boundingBox();
  const area = await page.locator(".work-area").boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 20, from.y + from.height / 2, { steps: 2 });
  await page.mouse.move(area.x + area.width * fx, area.y + area.height * fy, { steps: 4 });
  await page.mouse.up();
}

export const tests = {
  async "stored order, position and pins shape the sidebar"() {
    await withShell(
      {
        storage: { sidebar_order: '["mods","play"]', modpacks_sidebar_pins: '["p2","gone"," ",7]' },
        table: { get_settings: { ok: { interface_language: "en", onboarding_completed: true, sidebar_position: "middle" } }, get_profiles: { ok: PROFILES } },
      },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        assert.deepEqual((await tabsInSidebar(page)).slice(0, 4), ["mods", "play", "settings", "modpacks"]);
        assert.equal(await page.locator(".main-body").getAttribute("class"), "main-body main-body-left");
        // Only pins of loaded profiles show, and the pruned list is written back.
        await eventually(async () => assert.deepEqual(await page.$$eval("[data-pinned]", (els) => els.map((e) => e.dataset.pinned)), ["p2"]));
        await eventually(async () => assert.equal(await page.evaluate(() => localStorage.getItem("modpacks_sidebar_pins")), '["p2"]'));
        const indicator = await page.locator(".sidebar-indicator").boundingBox();
        const play = await page.locator('.sidebar [data-tab="play"]').boundingBox();
        assert.ok(Math.abs(indicator.y + indicator.height / 2 - (play.y + play.height / 2)) < 2, "the bar sits beside the active entry");
      },
    );
  },

  async "dragging into the work area splits it, and a narrow window hides the panes until widened"() {
    await withShell(
      { clock: T0, table: { get_settings: { ok: { interface_language: "en", onboarding_completed: true, split_view_enabled: true } } } },
      async ({ page }) => {
        await page.waitForSelector(".main-screen");
        assert.equal(await page.locator(".split-hint").count(), 1);
        await dragTab(page, "mods", 0.1, 0.5);
        await eventually(async () =>
          assert.deepEqual(await storedLayout(page), { direction: "horizontal", primary: "mods", secondary: "play", focused: "primary", ratio: 0.5 }),
        );
        // The layout is stored as the drop lands; the panes and the sidebar's marks follow on the next render.
        await eventually(async () => {
          assert.equal(await page.locator(".tab-split-pane").count(), 2);
          assert.equal(await page.locator('.sidebar [data-tab="mods"]').getAttribute("aria-current"), "page");
          assert.equal(await page.locator('.sidebar [data-tab="play"] .sidebar-icon-split-pane').count(), 1);
        });

        // Settings dropped on the top while mods is focused replaces play's pane's partner.
        await dragTab(page, "settings", 0.5, 0.1);
        await eventually(async () => assert.deepEqual(await storedLayout(page), { direction: "vertical", primary: "settings", secondary: "play", focused: "primary", ratio: 0.5 }));

        // The divider never gives a pane less than 22 %.
        const divider = await page.locator(".tab-split-divider").boundingBox();
        await page.mouse.move(divider.x + divider.width / 2, divider.y + 1);
        await page.mouse.down();
        await page.mouse.move(divider.x + divider.width / 2, 0, { steps: 3 });
        await page.mouse.up();
        await eventually(async () => assert.equal(await page.locator(".tab-split-divider").getAttribute("aria-valuenow"), "22"));

        await page.setViewportSize({ width: 900, height: 700 });
        await eventually(async () => assert.equal(await page.locator('[role="status"].split-banner').count(), 1));
        assert.equal(await page.locator(".tab-split-pane").count(), 0);
        await page.setViewportSize({ width: 1280, height: 720 });
        await eventually(async () => assert.equal(await page.locator(".tab-split-pane").count(), 2));

        // A drop on the centre ends the layout and shows the dragged tab alone.
        await dragTab(page, "mods", 0.5, 0.5);
        await eventually(async () => assert.equal(await page.locator(".tab-split-pane").count(), 0));
        assert.equal(await storedLayout(page), null);
        await eventually(async () => assert.equal(await page.locator(".main-screen").getAttribute("data-active-tab"), "mods"));
      },
    );
  },

  async "the mouse's side buttons go back and forward through the places"() {
    await withShell({ clock: T0 }, async ({ page }) => {
      await page.waitForSelector(".main-screen");
      const active = () => page.locator(".main-screen").getAttribute("data-active-tab");
      for (const tab of ["mods", "settings"]) {
        await page.click(`.sidebar [data-tab="${tab}"]`);
        await eventually(async () => assert.equal(await active(), tab));
      }
      const side = (button) =>
        page.evaluate((b) => {
          for (const type of ["mousedown", "mouseup"]) document.body.dispatchEvent(new MouseEvent(type, { button: b, bubbles: true, cancelable: true }));
        }, button);
      await side(3);
      await eventually(async () => assert.equal(await active(), "mods"));
      await side(4);
      await eventually(async () => assert.equal(await active(), "settings"));
      await side(3);
      await side(3);
      await eventually(async () => assert.equal(await active(), "play"));
      await page.click('.sidebar [data-tab="modpacks"]');
      await eventually(async () => assert.equal(await active(), "modpacks"));
      await side(4);
      assert.equal(await active(), "modpacks", "going somewhere new emptied the forward stack");
    });
  },
};

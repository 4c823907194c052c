// The Modpacks tab's profile list against the fake bridge: groups, search, layouts, multi-selection
// with drag and drop, context menus with the delete confirmation, and live updates.
import assert from "node:assert/strict";
import { artifactPath, emit, eventually, invokes, settle, withShell } from "./fake-bridge.mjs";
import { layoutProblems } from "./layout-check.mjs";

export const profile = (id, name, game_version, loader = "vanilla", extra = {}) => ({
  id,
  name,
  icon_path: null,
  game_version,
  loader,
  loader_version: loader === "vanilla" ? null : "0.16.5",
  created_at: 1_760_000_000,
  play_time_seconds: 0,
  last_played_at: null,
  mods_count: 0,
  resourcepacks_count: 0,
  shaderpacks_count: 0,
  total_size_bytes: 1024 * 1024,
  directory: `/data/instances/${id}`,
  ...extra,
});

export const PROFILES = [profile("p1", "Survival", "1.20.1"), profile("p2", "Skyblock", "1.20.4", "fabric"), profile("p3", "Snapshots", "1.21.1")];

export const MODPACK_TABLE = {
  get_profiles: { ok: PROFILES },
  get_profile_icon_data_uri: { ok: null },
  list_profile_items: { ok: [] },
  rename_profile: { ok: null },
  delete_profile: { ok: null },
};

export async function openModpacks(page) {
  await page.click('[data-tab="modpacks"]');
  await page.waitForSelector(".mp-card");
}

const storedGroups = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("modpacks_profile_groups") ?? "[]"));
const cardsIn = (page, groupId) => page.$$eval(`[data-group-id="${groupId}"] [data-profile-card]`, (els) => els.map((e) => e.dataset.profileId));
/** Drags like a pointer does: the drop zones that appear once a drag starts are there to aim at. */
async function drag(page, source, target) {
  const from = await page.locator(source).boundingBox();
  await page.mouse.move(from.x + 20, from.y + 20);
  await page.mouse.down();
  await page.mouse.move(from.x + 40, from.y + 30, { steps: 3 });
  const to = await page.locator(target).boundingBox();
  await page.mouse.move(to.x + to.width / 2, to.y + Math.min(20, to.height / 2), { steps: 5 });
  await page.mouse.up();
}

const toasts = (page) => page.$$eval(".toast-message", (els) => els.map((e) => e.textContent));

export async function screenshotBoth(page, name, root, options) {
  for (const [w, h] of [
    [1280, 720],
    [960, 600],
  ]) {
    await page.setViewportSize({ width: w, height: h });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: artifactPath(`screens/${name}-${w}x${h}.png`) });
    assert.deepEqual(await layoutProblems(page, root, options), [], `${name} at ${w}x${h}`);
  }
  await page.setViewportSize({ width: 1280, height: 720 });
}

export const tests = {
  async "profile list: stored groups, search, layout and moving profiles by drag and drop"() {
    const groups = [
      { id: "g1", name: "Main", color: "green", profileIds: ["p1", "p2"], collapsed: false },
      { id: "g2", name: "Later", color: "orange", profileIds: ["p2"], collapsed: false },
    ];
    await withShell(
      { table: MODPACK_TABLE, storage: { modpacks_profile_groups: JSON.stringify(groups), modpacks_profiles_layout: "tiles" } },
      async ({ page }) => {
        await openModpacks(page);
        // An id listed by two groups shows in the first only; the second shows the drop hint.
        assert.deepEqual(await cardsIn(page, "g1"), ["p1", "p2"]);
        assert.deepEqual(await cardsIn(page, "g2"), []);
        assert.equal(await page.locator('[data-group-id="g2"] .mp-drop-hint').count(), 1);
        assert.deepEqual(await cardsIn(page, "ungrouped"), ["p3"]);
        assert.equal(await page.locator('.mp-layout-switch [aria-pressed="true"]').getAttribute("title"), "List");
        await screenshotBoth(page, "modpacks-list", ".mp-tab");

        await page.click('.mp-layout-switch [title="Grid"]');
        assert.equal(await page.evaluate(() => localStorage.getItem("modpacks_profiles_layout")), "grid");
        await screenshotBoth(page, "modpacks-list-grid", ".mp-tab");

        // A search that is part of a game version; a group without a match is hidden meanwhile.
        await page.fill(".mp-search input", "1.21");
        await eventually(async () => assert.deepEqual(await page.$$eval("[data-profile-card]", (els) => els.map((e) => e.dataset.profileId)), ["p3"]));
        assert.equal(await page.locator('[data-group-id="g1"]').count(), 0);
        await page.fill(".mp-search input", "nothing like it");
        await page.locator(".mp-empty").waitFor();
        await page.fill(".mp-search input", "");

        // Ctrl+click gathers a multi-selection without opening a profile; dragging one of its cards
        // moves all of it and clears it.
        await page.click('[data-profile-id="p1"]', { modifiers: ["Control"] });
        await page.click('[data-profile-id="p3"]', { modifiers: ["Control"] });
        await page.locator(".mp-panel-head", { hasText: "Selected: 2" }).waitFor();
        assert.equal(await page.locator('[data-modpack-view="list"]').count(), 1);
        await drag(page, '[data-profile-id="p3"]', '[data-group-id="g2"] .mp-group-head');
        await eventually(async () => assert.deepEqual(await cardsIn(page, "g2"), ["p1", "p3"]));
        assert.deepEqual(await cardsIn(page, "g1"), ["p2"]);
        assert.equal(await page.locator(".mp-badge-sky").count(), 0);

        // A card outside the selection moves alone; a group left empty goes.
        await drag(page, '[data-profile-id="p2"]', '[data-group-id="g2"] .mp-group-head');
        await eventually(async () => assert.deepEqual((await storedGroups(page)).map((g) => [g.id, g.profileIds]), [["g2", ["p1", "p3", "p2"]]]));
        await drag(page, '[data-profile-id="p1"]', '[data-group-id="ungrouped"]');
        await eventually(async () => assert.deepEqual(await cardsIn(page, "ungrouped"), ["p1"]));
        assert.deepEqual((await storedGroups(page))[0].profileIds, ["p3", "p2"]);

        // Collapsing is stored.
        await page.click('[data-group-id="g2"] .mp-chevron');
        assert.equal((await storedGroups(page))[0].collapsed, true);
        assert.equal(await page.locator('[data-group-id="g2"] [data-profile-card]').count(), 0);
      },
    );
  },

  async "context menus: confirmed deletion, rename, groups and the backup in progress"() {
    await withShell({ table: { ...MODPACK_TABLE, create_profile_backup: { hold: true }, create_profile_desktop_shortcut: { ok: "" } } }, async ({ page }) => {
      await openModpacks(page);
      const menuItem = (text) => page.locator(".context-menu-item", { hasText: text });

      // Deleting asks first, naming the profile; cancelling deletes nothing.
      await page.click('[data-profile-id="p1"]', { button: "right" });
      assert.deepEqual(await page.$$eval(".context-menu-item", (els) => els.map((e) => e.textContent)), [
        "Information",
        "Settings",
        "Change icon",
        "Desktop shortcut",
        "Create backup",
        "Backups",
        "Pin to sidebar",
        "Delete profile",
        "Rename",
      ]);
      await menuItem("Delete profile").click();
      const dialog = page.locator(".mp-confirm");
      await dialog.locator("text=Delete profile “Survival”? This action cannot be undone.").waitFor();
      await screenshotBoth(page, "modpacks-delete-confirm", ".mp-confirm");
      await dialog.locator("button", { hasText: "Cancel" }).click();
      assert.equal((await invokes(page, "delete_profile")).length, 0);
      await page.click('[data-profile-id="p1"]', { button: "right" });
      await menuItem("Delete profile").click();
      await dialog.locator("button", { hasText: "Delete" }).click();
      await eventually(async () => assert.deepEqual((await invokes(page, "delete_profile")).map((c) => c.args), [{ id: "p1" }]));
      await eventually(async () => assert.equal(await page.locator('[data-profile-id="p1"]').count(), 0));

      // A shortcut without a path gives the plain toast.
      await page.click('[data-profile-id="p2"]', { button: "right" });
      await menuItem("Desktop shortcut").click();
      await eventually(async () => assert.ok((await toasts(page)).includes("Shortcut created")));
      assert.deepEqual((await invokes(page, "create_profile_desktop_shortcut")).map((c) => c.args), [{ profileId: "p2" }]);

      // A backup in progress shows in the menu and cannot start twice.
      await page.click('[data-profile-id="p2"]', { button: "right" });
      await menuItem("Create backup").click();
      await page.click('[data-profile-id="p3"]', { button: "right" });
      assert.equal(await menuItem("Creating backup…").isDisabled(), true);
      await page.click(".context-menu-layer", { position: { x: 5, y: 5 } });
      assert.equal(await settle(page, "create_profile_backup", { ok: { id: "b1" } }), true);
      assert.deepEqual((await invokes(page, "create_profile_backup")).map((c) => c.args), [{ profileId: "p2" }]);

      // A right click on the list background makes a group; a blank name is refused.
      await page.click(".mp-panel-head", { button: "right" });
      await menuItem("Create group").click();
      await page.locator(".ui-modal", { hasText: "New group" }).waitFor();
      await screenshotBoth(page, "modpacks-group-dialog", ".ui-modal");
      await page.click('.ui-modal button:has-text("Create")');
      await eventually(async () => assert.ok((await toasts(page)).includes("Enter a group name.")));
      await page.fill('.ui-modal input[placeholder="For example, Survival"]', " Builds ");
      await page.click(".ui-modal .mp-dropdown");
      await page.click('.mp-pick-row:has-text("Skyblock") input');
      await page.click('.ui-modal button:has-text("Create")');
      await page.locator(".mp-group-name", { hasText: "Builds" }).waitFor();
      const [made] = await storedGroups(page);
      assert.match(made.id, /^grp_\d+_[0-9a-z]{1,7}$/);
      assert.deepEqual([made.name, made.color, made.profileIds], ["Builds", "purple", ["p2"]]);

      // Rename from the menu opens the manage view with the editor; Enter saves the trimmed name.
      await page.click('[data-profile-id="p3"]', { button: "right" });
      await menuItem("Rename").click();
      const field = page.locator('[data-field="rename"]');
      await field.waitFor();
      assert.equal(await field.inputValue(), "Snapshots");
      await field.fill("  Snapshots 2 ");
      await field.press("Enter");
      await page.locator("h1.mp-tab-title", { hasText: "Snapshots 2" }).waitFor();
      assert.deepEqual((await invokes(page, "rename_profile")).map((c) => c.args), [{ id: "p3", name: "Snapshots 2" }]);
      assert.ok((await invokes(page, "set_selected_profile")).some((c) => c.args.id === "p3"));
    });
  },

  async "live play time and last play updates; deleting the selected profile clears the selection"() {
    // The shell's list load is answered; the tab's own reload is held so a live change lands while it is in flight.
    const table = { ...MODPACK_TABLE, get_profiles: [{ ok: PROFILES }, { hold: true }], get_profile_play_time_seconds: { ok: 7300 } };
    await withShell({ table }, async ({ page }) => {
      await openModpacks(page);
      const facts = (id) => page.locator(`[data-profile-id="${id}"] .mp-facts`).first().innerText();
      await eventually(async () => assert.equal((await invokes(page, "get_profiles")).length, 2));
      await emit(page, "playtime-updated", { profile_id: "p2", total_seconds: 125.9 });
      await eventually(async () => assert.match(await facts("p2"), /\b2m\b/));
      // The reload's answer predates the change: the change stays.
      assert.ok(await settle(page, "get_profiles", { ok: PROFILES }));
      await eventually(async () => assert.match(await facts("p2"), /\b2m\b/));
      await emit(page, "playtime-updated", { profile_id: "p2" });
      await eventually(async () => assert.deepEqual((await invokes(page, "get_profile_play_time_seconds")).map((c) => c.args), [{ profileId: "p2" }]));
      await eventually(async () => assert.match(await facts("p2"), /2h/));
      await emit(page, "last-played-updated", { profile_id: "p1", last_played_at: 1_767_268_800 });
      await eventually(async () => assert.match(await page.locator('[data-profile-id="p1"]').innerText(), /Played: .*26/));

      // A plain click opens the profile; deleting it there returns to the list with nothing selected.
      await page.click('[data-profile-id="p2"] .mp-card-body');
      await page.locator('[data-modpack-view="manage"]').waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem("modpacks_selected_profile_id")), "p2");
      await page.click('.mp-manage-right button:has-text("Back to profiles")');
      await page.click('[data-profile-id="p2"]', { button: "right" });
      await page.click('.context-menu-item:has-text("Delete profile")');
      await page.click('.mp-confirm button:has-text("Delete")');
      await eventually(async () => assert.equal(await page.locator('[data-profile-id="p2"]').count(), 0));
      assert.equal(await page.evaluate(() => localStorage.getItem("modpacks_selected_profile_id")), null);
      assert.ok((await invokes(page, "set_selected_profile")).some((c) => c.args.id === null));
    });
  },
};

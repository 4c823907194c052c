// Screenshots of the rooms tab in its states at 1280x720 and 960x600, each checked from element
// boxes for overlap and overflow: signed out, an empty list, a full list, the create modal, the join
// form, and a room's view as its owner and as a member.
import { withShell } from "./fake-bridge.mjs";
import { withFakePlatform } from "./fakes/platform.mjs";
import { shootAndCheck } from "./layout-check.mjs";

const SIZES = [
  { width: 1280, height: 720 },
  { width: 960, height: 600 },
];
const TABLE = { fetch_versions_for_loader: { ok: [{ id: "1.21.1" }, { id: "1.20.1" }] }, get_local_lan_ip: { ok: "192.168.1.20" }, lan_bridge_stop: { ok: null } };

async function shootBoth(page, name, root) {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await shootAndCheck(page, `screens-rooms-${name}-${size.width}x${size.height}`, root);
  }
  await page.setViewportSize(SIZES[0]);
}

async function onRooms(fake, who, body) {
  await withShell(fake.shellOptions({ as: who, table: TABLE }), async ({ page }) => {
    await page.locator('[data-tab="rooms"]').click();
    await page.getByTestId("rooms-tab").waitFor({ state: "visible", timeout: 15000 });
    await body(page);
  });
}

export const tests = {
  async "signed out, the sign-in panel holds its layout"() {
    await withFakePlatform(async (fake) => {
      await withShell(fake.shellOptions({ table: TABLE }), async ({ page }) => {
        await page.locator('[data-tab="rooms"]').click();
        await page.locator(".ui-signin").waitFor({ timeout: 15000 });
        await shootBoth(page, "signed-out", '[data-testid="rooms-tab"]');
      });
    });
  },

  async "an empty list, the join form and the create modal hold their layout"() {
    await withFakePlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      await onRooms(fake, alice, async (page) => {
        await page.getByText("No rooms yet").waitFor({ timeout: 10000 });
        await shootBoth(page, "empty", '[data-testid="rooms-tab"]');
        await page.getByTestId("rooms-join-toggle").click();
        await page.getByTestId("join-form").waitFor();
        await shootBoth(page, "join-form", '[data-testid="rooms-tab"]');
        await page.getByTestId("rooms-create").click();
        await page.getByTestId("visibility-menu").click();
        await page.getByRole("option", { name: "Private" }).click();
        await page.getByTestId("create-password").waitFor();
        await shootBoth(page, "create-modal", ".ui-modal");
      });
    });
  },

  async "a full list holds its layout"() {
    await withFakePlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice" });
      const friends = ["Bob", "Carol_With_A_Rather_Long_Nickname", "Dave"].map((nickname) => fake.addUser({ nickname }));
      for (const f of friends) fake.makeFriends(alice, f);
      for (let i = 0; i < 4; i++) {
        const r = fake.createRoom(alice, { name: `Survival world number ${i + 1} with a long name that goes on`, game_version: "1.20.1", loader: i % 2 ? "fabric" : "vanilla" });
        for (const f of friends.slice(0, i)) fake.joinRoom(r.id, f);
      }
      for (const f of friends) fake.createRoom(f, { name: `${f.nickname}'s world`, game_version: "1.21.1" });
      await onRooms(fake, alice, async (page) => {
        await page.getByTestId("friend-room").nth(2).waitFor({ timeout: 10000 });
        await shootBoth(page, "full", '[data-testid="rooms-tab"]');
      });
    });
  },

  async "a room's view as its owner and as a member holds its layout"() {
    await withFakePlatform(async (fake) => {
      const alice = fake.addUser({ nickname: "Alice", is_sponsor: true });
      const bob = fake.addUser({ nickname: "Bob_The_Second_Builder" });
      const carol = fake.addUser({ nickname: "Carol" });
      fake.makeFriends(alice, bob);
      fake.makeFriends(alice, carol);
      const room = fake.createRoom(alice, { name: "Castle on the hill", visibility: "private", password: "castle-pass-1234", game_version: "1.20.1", loader: "fabric" });
      fake.joinRoom(room.id, bob);
      await onRooms(fake, alice, async (page) => {
        await page.getByTestId("own-room").first().click();
        await page.getByTestId("world-owner").waitFor({ timeout: 10000 });
        await shootBoth(page, "room-owner", '[data-testid="rooms-tab"]');
      });
      await onRooms(fake, bob, async (page) => {
        await page.getByTestId("own-room").first().click();
        await page.getByTestId("world-member").waitFor({ timeout: 10000 });
        await shootBoth(page, "room-member", '[data-testid="rooms-tab"]');
      });
    });
  },
};

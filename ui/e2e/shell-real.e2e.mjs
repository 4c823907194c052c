// The application shell against the real headless back end.
import { strict as assert } from "node:assert";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { eventually, startHeadless, withLentPage } from "./support.mjs";

function storedSettings(dataHome) {
  try {
    return JSON.parse(readFileSync(join(dataHome, "Tarnwick", "settings.json"), "utf8"));
  } catch {
    return null;
  }
}

export const tests = {
  async "the shell loads the real settings and a change lands in settings.json"() {
    const server = await startHeadless();
    try {
      // A player who has finished the introduction, with one setting of their own.
      mkdirSync(join(server.dataHome, "Tarnwick"), { recursive: true });
      writeFileSync(
        join(server.dataHome, "Tarnwick", "settings.json"),
        JSON.stringify({ onboarding_completed: true, ram_mb: 3072 }),
      );
      await withLentPage(server.url, {}, async (page) => {
        await page.goto(server.url);
        await page.waitForSelector(".main-screen", { timeout: 15000 });
        await page.click('[data-tab="settings"]');
        await page.click('[data-subtab="launcher"]', { timeout: 10000 });
        await page.waitForSelector('[data-setting="ui_sounds_enabled"]', { timeout: 10000 });
        await page.click('[data-setting="ui_sounds_enabled"] button:nth-of-type(2)');
        const stored = await eventually(() => {
          const s = storedSettings(server.dataHome);
          assert.equal(s?.ui_sounds_enabled, false, "the change reached settings.json");
          return s;
        }, 8000);
        assert.equal(stored.ram_mb, 3072, "the player's own values were kept");
        assert.equal(stored.onboarding_completed, true);
      });
    } finally {
      await server.stop();
    }
  },
};

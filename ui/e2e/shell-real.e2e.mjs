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

// Records every text the page holds from its first script on that has a Cyrillic letter, with the
// time it was seen; the page's own texts only (the document's title and elements).
function recordCyrillic() {
  const seen = [];
  window.__cyrillic = seen;
  const look = () => {
    const text = document.body?.innerText ?? "";
    const found = text.match(/[\u0400-\u04FF][^\n]*/);
    if (found) seen.push({ at: Math.round(performance.now()), text: found[0].slice(0, 80) });
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
}

export const tests = {
  async "an English player's start shows no Russian text from the first paint on"() {
    const server = await startHeadless([], {
      env: { TARNWICK_NEWS_URL: "http://127.0.0.1:1", TARNWICK_NEWS_MIRROR_URL: "http://127.0.0.1:1" },
      prepare: (dataHome) => {
        mkdirSync(join(dataHome, "Tarnwick"), { recursive: true });
        writeFileSync(join(dataHome, "Tarnwick", "settings.json"), JSON.stringify({ onboarding_completed: true, interface_language: "en" }));
      },
    });
    try {
      // A page that has never stored a language on this machine: the settings are its only source.
      await withLentPage(server.url, {}, async (page) => {
        await page.addInitScript(recordCyrillic);
        await page.goto(server.url);
        await page.waitForSelector('.sidebar [data-tab="play"]', { timeout: 15000 });
        await page.locator('[data-testid="play-banner"][data-state="failed"]', { hasText: "Failed to load launcher banner" }).waitFor({ timeout: 15000 });
        assert.deepEqual(await page.evaluate(() => window.__cyrillic), [], "Russian texts were shown before the English ones");
      });
    } finally {
      await server.stop();
    }
  },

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

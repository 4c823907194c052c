// The page with the keyboard alone, against the real headless back end: dialogs take the focus,
// keep it and give it back, and cover the whole window; every Tab stop shows a focus change that
// can be seen.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { eventually } from "./support.mjs";
import { withRealShell } from "./fakes/real-shell.mjs";
import { hit, mrProject, startModrinthFake } from "./fakes/modrinth.mjs";
import { realVersionList } from "./fakes/game-meta.mjs";
import { backEnd } from "./fakes/real-shell.mjs";
import { SCREEN_SIZES, cutPlaceholders, cutTexts } from "./layout-check.mjs";
import { createServer } from "node:http";

/** A loopback version list service answering the real list as it stood when 1.20.1 was newest. */
async function versionList() {
  const server = createServer((req, res) => {
    if (req.url === "/mc/game/version_manifest_v2.json") {
      const { port } = server.address();
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify(realVersionList("1.20.1", (id) => `http://127.0.0.1:${port}/v1/${id}.json`)));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}

/** The focused element's role, selected state and version or loader. */
const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return { role: a?.getAttribute("role"), selected: a?.getAttribute("aria-selected"), value: a?.dataset.version ?? a?.dataset.playLoader ?? a?.textContent?.trim() };
  });

/** Seeds a vanilla profile `id` in instances/<name>. */
function seedProfile(dataHome, id, name) {
  const dir = join(dataHome, "Tarnwick", "game", "instances", name);
  mkdirSync(join(dir, "mods"), { recursive: true });
  writeFileSync(join(dir, "config.json"), JSON.stringify({ id, name, game_version: "1.20.1", loader: "vanilla", created_at: 1 }));
  return dir;
}

/** Where the focus is: inside the element `selector` names, and whether it is a usable control. */
const focusIn = (page, selector) =>
  page.evaluate((sel) => {
    const a = document.activeElement;
    const box = document.querySelector(sel);
    return { inside: !!box && !!a && box.contains(a), disabled: !!a?.disabled, what: a ? `${a.tagName} ${a.className}`.slice(0, 80) : "none" };
  }, selector);

async function tabsStayIn(page, selector, times) {
  for (let i = 0; i < times; i++) {
    await page.keyboard.press("Tab");
    const at = await focusIn(page, selector);
    assert.ok(at.inside && !at.disabled, `Tab ${i + 1} left ${selector}: ${at.what}`);
  }
}

/**
 * How many pixels of two same-sized PNG pictures differ by a contrast ratio of 3:1 or more (WCAG's
 * relative luminance), counted by the page's own picture decoder.
 */
function strongChanges(page, a, b) {
  return page.evaluate(async ([x, y]) => {
    const read = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      return ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    };
    const [p, q] = [await read(x), await read(y)];
    const channel = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    const lum = (d, i) => 0.2126 * channel(d[i]) + 0.7152 * channel(d[i + 1]) + 0.0722 * channel(d[i + 2]);
    let strong = 0;
    for (let i = 0; i < p.length; i += 4) {
      const [l1, l2] = [lum(p, i), lum(q, i)];
      if ((Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05) >= 3) strong++;
    }
    return strong;
  }, [a.toString("base64"), b.toString("base64")]);
}

/**
 * Walks up to `stops` Tab stops inside `within` and measures each one's focus change from pixels:
 * the area around the focused control drawn with and without the focus; at least as many pixels
 * as half the control's outline is long must change by 3:1 or more (a 2 px ring gives about twice
 * its length; a ring as dark as the page around it gives none). Answers how many stops were walked
 * and the ones that fall short.
 */
async function weakFocusStops(page, stops, within) {
  const weak = [];
  let walked = 0;
  let seenFirst = null;
  for (let i = 0; i < stops; i++) {
    await page.keyboard.press("Tab");
    const box = await page.evaluate((sel) => {
      const a = document.activeElement;
      if (!a || a === document.body || !a.closest(sel)) return null;
      a.dataset.focusWalk ??= String(document.querySelectorAll("[data-focus-walk]").length);
      a.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = a.getBoundingClientRect();
      const pad = 5;
      const x = Math.max(0, Math.floor(r.left - pad));
      const y = Math.max(0, Math.floor(r.top - pad));
      const w = Math.min(innerWidth - x, Math.ceil(r.width + 2 * pad));
      const h = Math.min(innerHeight - y, Math.ceil(r.height + 2 * pad));
      const name = a.getAttribute("aria-label") || a.getAttribute("title") || a.textContent?.trim().slice(0, 30) || "";
      return w > 0 && h > 0 ? { x, y, width: w, height: h, perimeter: 2 * (Math.min(r.width, w) + Math.min(r.height, h)), what: `${a.dataset.focusWalk} ${a.tagName.toLowerCase()} "${name}"` } : null;
    }, within);
    if (!box) continue;
    if (box.what === seenFirst) break;
    seenFirst ??= box.what;
    walked++;
    const { what, perimeter, ...clip } = box;
    const focused = await page.screenshot({ clip, animations: "disabled", caret: "hide" });
    // The same control without focus, blurred from the page's side: no hover or press is left.
    await page.evaluate(() => document.activeElement.setAttribute("data-focus-probe", ""));
    await page.evaluate(() => document.activeElement.blur());
    const plain = await page.screenshot({ clip, animations: "disabled", caret: "hide" });
    await page.evaluate(() => {
      const el = document.querySelector("[data-focus-probe]");
      el.removeAttribute("data-focus-probe");
      el.focus({ focusVisible: true });
    });
    const strong = await strongChanges(page, focused, plain);
    if (strong < perimeter / 2) weak.push(`${what} (${strong} px of ${Math.round(perimeter)})`);
    if (process.env.FOCUS_DEBUG && strong < perimeter / 2) {
      const { writeFileSync: w } = await import("node:fs");
      w(`/tmp/w87/focus-${walked}-a.png`, focused);
      w(`/tmp/w87/focus-${walked}-b.png`, plain);
    }
  }
  return { walked, weak };
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/** axe's WCAG 2 A and AA rules over the page as it stands: the critical and serious findings. */
async function axeFindings(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] }, resultTypes: ["violations"] });
    return r.violations
      .filter((v) => v.impact === "critical" || v.impact === "serious")
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.length} × ${v.nodes.slice(0, 4).map((n) => n.target.join(" ")).join(" | ")}${v.nodes[0]?.failureSummary ? ` — ${v.nodes[0].failureSummary.split("\n").slice(1, 2).join("")}` : ""}`);
  });
  return found;
}

export const tests = {
  async "dialogs take the keyboard, keep it, give it back and cover the whole window; text on a yellow accent is black"() {
    await withRealShell(
      {
        // A light accent: text on it must turn dark to stay readable.
        settings: { animations_disabled: true, background_accent_color: "#ffd700" },
        seed(dataHome) {
          seedProfile(dataHome, "keep", "Keep");
        },
      },
      async ({ page, server, sent }) => {
        await page.click('[data-tab="modpacks"]');
        const card = page.locator('[data-profile-id="keep"]');
        await card.waitFor({ timeout: 10000 });

        // The delete question, asked from the card's right-click menu: the focus is in the
        // question and Enter answers it (its first control, Cancel), never the page behind;
        // Tab stays in the question and Escape closes it.
        const ask = async () => {
          await card.click({ button: "right" });
          // The right-click menu takes the focus; the arrows move through it.
          await eventually(async () => assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("role")), "menuitem"));
          await page.keyboard.press("ArrowUp");
          assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Rename");
          await page.click('.context-menu-item:has-text("Delete profile")');
          await page.locator('[role="alertdialog"]').waitFor();
        };
        await ask();
        const at = await focusIn(page, '[role="alertdialog"]');
        assert.ok(at.inside, `the delete question leaves the focus on ${at.what}`);
        await page.keyboard.press("Enter");
        await eventually(async () => assert.equal(await page.locator('[role="alertdialog"]').count(), 0));
        assert.deepEqual(sent.filter((c) => c.cmd === "launch_game" || c.cmd === "delete_profile"), [], "Enter reached the page behind the question");
        assert.ok(existsSync(join(server.dataHome, "Tarnwick", "game", "instances", "Keep", "config.json")));
        await ask();
        await tabsStayIn(page, '[role="alertdialog"]', 6);
        await page.keyboard.press("Shift+Tab");
        assert.ok((await focusIn(page, '[role="alertdialog"]')).inside);
        await page.keyboard.press("Escape");
        await eventually(async () => assert.equal(await page.locator('[role="alertdialog"]').count(), 0));

        // A dialog of the Modpacks tab covers the title bar and the sidebar: a click there reaches
        // the backdrop, closes the dialog and changes no tab.
        await page.click(".mp-list", { button: "right", position: { x: 5, y: 5 } });
        await page.click('.context-menu-item:has-text("Create group")');
        const group = page.locator('[role="dialog"][aria-labelledby="ui-modal-title"]');
        await group.waitFor();
        assert.ok((await focusIn(page, '[role="dialog"]')).inside);
        for (const target of ['[data-tab="play"]', ".titlebar"]) {
          const covered = await page.evaluate((sel) => {
            const r = document.querySelector(sel).getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return !!hit?.closest(".glass-overlay");
          }, target);
          assert.ok(covered, `${target} is not covered by the dialog's backdrop`);
        }
        const play = await page.locator('[data-tab="play"]').boundingBox();
        await page.mouse.click(play.x + play.width / 2, play.y + play.height / 2);
        await eventually(async () => assert.equal(await group.count(), 0));
        assert.equal(await page.getAttribute(".main-screen", "data-active-tab"), "modpacks");

        // The screenshots dialog: the focus lands on a usable control and stays on one while the
        // list loads; Escape closes it and the focus is back on its button.
        await card.locator(".mp-card-body").click();
        const shots = page.locator('button[title="Screenshots"]');
        await shots.click({ timeout: 10000 });
        await page.locator('[aria-labelledby="mp-shots-title"]').waitFor();
        await page.locator('[aria-labelledby="mp-shots-title"] .ui-meta', { hasText: "No screenshots" }).first().waitFor({ timeout: 10000 });
        const inShots = await focusIn(page, '[aria-labelledby="mp-shots-title"]');
        assert.ok(inShots.inside && !inShots.disabled, `the screenshots dialog's focus is on ${inShots.what}`);
        await tabsStayIn(page, '[aria-labelledby="mp-shots-title"]', 4);
        await page.keyboard.press("Escape");
        await eventually(async () => assert.equal(await page.locator('[aria-labelledby="mp-shots-title"]').count(), 0));
        assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("title")), "Screenshots");

        // Buttons drawn in the accent colour keep 4.5:1 between their text and the accent.
        await page.click('[data-tab="modpacks"]');
        const ratios = await page.evaluate(() => {
          const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
          const lin = (v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
          const lum = ([r, g, b]) => 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
          return [...document.querySelectorAll(".main-screen .accent-bg, .main-screen .ui-button-primary")]
            .filter((el) => el.checkVisibility() && el.textContent.trim())
            .map((el) => {
              const s = getComputedStyle(el);
              const [a, b] = [lum(rgb(s.color)), lum(rgb(s.backgroundColor))];
              return [el.textContent.trim(), Math.round(((Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)) * 100) / 100];
            });
        });
        assert.ok(ratios.length > 0);
        assert.deepEqual(ratios.filter(([, r]) => r < 4.5), [], "text on the accent under 4.5:1");
      },
    );
  },

  async "every Tab stop of the Mods tab, a project page and the Modpacks cards shows its focus"() {
    const mr = await startModrinthFake({ hits: [hit("fmod", { title: "Fabric Mod" }), hit("other", { title: "Other Mod" })] });
    mr.addProject("fmod", { project: mrProject("fmod", { title: "Fabric Mod", body: "A **mod** with [a link](https://example.org).", project_type: "mod" }), versions: [], files: {} });
    try {
      await withRealShell(
        {
          env: { TARNWICK_MODRINTH_API_URL: mr.url },
          settings: { animations_disabled: true },
          seed(dataHome) {
            seedProfile(dataHome, "one", "One");
            seedProfile(dataHome, "two", "Two");
          },
        },
        async ({ page }) => {
          const walk = async (within, from, most) => {
            await page.locator(from).focus();
            const { walked, weak } = await weakFocusStops(page, most, within);
            assert.ok(walked >= 3, `only ${walked} Tab stops in ${within}`);
            assert.deepEqual(weak, [], `Tab stops in ${within} whose focus change is under 3:1`);
          };
          await page.click('[data-tab="mods"]');
          await page.locator('[data-key="fmod"]').waitFor({ timeout: 10000 });
          await walk(".mods-tab", '[data-tab="mods"]', 70);

          await page.click('[data-key="fmod"] .mods-card-open');
          await page.locator(".mods-project").waitFor({ timeout: 10000 });
          await walk(".mods-project", '[data-tab="mods"]', 90);

          await page.click('[data-tab="modpacks"]');
          await page.locator('[data-profile-card]').first().waitFor({ timeout: 10000 });
          await walk(".mp-list", '[data-tab="modpacks"]', 40);
        },
      );
    } finally {
      await mr.close();
    }
  },

  async "pickers and menus answer the arrow keys, and axe finds nothing critical or serious on the main screens"() {
    const meta = await versionList();
    const mr = await startModrinthFake({ hits: [hit("fmod", { title: "Fabric Mod" })] });
    mr.addProject("fmod", { project: mrProject("fmod", { title: "Fabric Mod", body: "A **mod**.", project_type: "mod" }), versions: [], files: {} });
    try {
      await withRealShell(
        {
          env: { TARNWICK_MODRINTH_API_URL: mr.url, TARNWICK_GAME_META_URL: meta.url },
          settings: { animations_disabled: true },
          seed(dataHome) {
            seedProfile(dataHome, "one", "One");
          },
        },
        async ({ page }) => {
          const findings = {};
          const check = async (name) => {
            const f = await axeFindings(page);
            if (f.length) findings[name] = f;
          };
          await page.locator('[data-testid="version-button"]:not([disabled])').waitFor({ timeout: 15000 });
          await check("play");

          // The version picker: from its search the arrows go into the list, at the selected
          // version, and on from there.
          await page.focus('[data-testid="version-button"]');
          await page.keyboard.press("Enter");
          await page.locator('[data-testid="version-search"]').waitFor();
          await check("play: version picker");
          await page.keyboard.press("ArrowDown");
          const first = await focused(page);
          assert.deepEqual([first.role, first.selected], ["option", "true"], "the arrow key did not reach the selected version");
          await page.keyboard.press("ArrowDown");
          const second = await focused(page);
          assert.equal(second.role, "option");
          assert.notEqual(second.value, first.value);
          await page.keyboard.press("Escape");
          await page.locator('[data-testid="version-search"]').waitFor({ state: "detached" });

          // The loader picker opens at the selected loader; the arrows move and Enter chooses.
          await page.focus('[data-testid="loader-button"]');
          await page.keyboard.press("Enter");
          await page.locator('[data-testid="loader-picker"]').waitFor();
          await check("play: loader picker");
          const at = await focused(page);
          assert.deepEqual([at.role, at.selected], ["option", "true"]);
          await page.keyboard.press("ArrowDown");
          const next = await focused(page);
          assert.notEqual(next.value, at.value);
          await page.keyboard.press("Enter");
          await page.locator('[data-testid="loader-picker"]').waitFor({ state: "detached" });
          assert.equal(await page.getAttribute('[data-testid="loader-button"]', "aria-expanded"), "false");

          // The account switcher is a menu: its first item takes the focus, the arrows move it.
          await page.focus('[data-testid="account-switcher"]');
          await page.keyboard.press("Enter");
          await page.locator('[data-testid="account-switcher-menu"]').waitFor();
          await check("account switcher");
          const item = await focused(page);
          assert.equal(item.role, "menuitem", "the account switcher left the focus on its button");
          await page.keyboard.press("ArrowDown");
          const below = await focused(page);
          assert.equal(below.role, "menuitem");
          assert.notEqual(below.value, item.value);
          await page.keyboard.press("Escape");
          await page.locator('[data-testid="account-switcher-menu"]').waitFor({ state: "detached" });
          await page.click('[data-tab="mods"]');
          await page.locator('[data-key="fmod"]').waitFor({ timeout: 10000 });
          await check("mods");
          await page.click('[data-key="fmod"] .mods-card-open');
          await page.locator(".mods-project").waitFor({ timeout: 10000 });
          // While the project loads, its placeholder; then the page itself.
          await check("project page");
          await page.locator('.mods-project [data-testid="mods-description"]').waitFor({ timeout: 10000 });
          await check("project page");
          await page.click('[data-tab="modpacks"]');
          await page.locator("[data-profile-card]").first().waitFor({ timeout: 10000 });
          await check("modpacks");
          await page.locator('[data-profile-id="one"] .mp-card-body').click();
          await page.locator('button[title="Screenshots"]').waitFor({ timeout: 10000 });
          await check("profile manage view");
          // The manage view's Add menu takes the focus too.
          await page.click('.mp-dropdown-wrap > button[aria-haspopup="menu"]');
          assert.equal((await focused(page)).role, "menuitem");
          await page.keyboard.press("ArrowDown");
          assert.equal((await focused(page)).role, "menuitem");
          await check("profile manage view: add menu");
          await page.keyboard.press("Escape");

          // The export dialog: its folder chips say their state, not only by colour.
          await page.click('[data-action="export-build"]');
          const chip = page.locator('[data-testid="export-dialog"] [data-chip="mods"]');
          await chip.waitFor({ timeout: 10000 });
          const pressed = await chip.getAttribute("aria-pressed");
          assert.ok(["true", "false", "mixed"].includes(pressed), `the mods chip says ${pressed}`);
          await chip.click();
          await eventually(async () => assert.notEqual(await chip.getAttribute("aria-pressed"), pressed));
          await check("export dialog");
          await page.keyboard.press("Escape");
          await page.locator('[data-testid="export-dialog"]').waitFor({ state: "detached" });
          await page.click('[data-tab="settings"]');
          await page.locator(".settings-tab").waitFor({ timeout: 10000 });
          await check("settings");
          await page.click('[data-settings-card="game"] [data-subtab="java"]', { timeout: 10000 });
          await page.locator('[data-testid="java-page"]').waitFor({ timeout: 10000 });
          await check("settings: java");
          await page.click('[data-subtab="versions"]');
          await page.locator('[data-testid="versions-manager"]').waitFor({ timeout: 15000 });
          await check("settings: versions manager");
          await page.click('[data-tab="accounts"]');
          await page.locator(".accounts-column").first().waitFor({ timeout: 10000 });
          await check("accounts");
          await page.click('.titlebar-button[aria-label]');
          await page.locator('[aria-labelledby="about-title"]').waitFor();
          await check("about dialog");
          assert.deepEqual(findings, {}, "axe's critical and serious findings");
        },
      );
    } finally {
      await mr.close();
      await meta.close();
    }
  },

  async "every language fits: the sidebar's names, the Selected badge, the Active badge, the placeholders"() {
    const problems = [];
    for (const language of ["ru", "en", "de", "es"]) {
      await withRealShell(
        {
          settings: { animations_disabled: true, interface_language: language },
          seed(dataHome) {
            seedProfile(dataHome, "long", "A modpack with a rather long name indeed");
          },
        },
        async ({ page }) => {
          await backEnd(page, "add_launcher_account", { nickname: "LongestNickname16" });
          await page.reload();
          await page.waitForSelector(".main-screen", { timeout: 15000 });
          await page.click('.play-card[data-profile-id="long"]');
          await page.locator('.play-card[data-profile-id="long"] .play-card-badge').waitFor({ timeout: 10000 });
          const overlap = (a, b) =>
            page.evaluate(([x, y]) => {
              const p = document.querySelector(x)?.getBoundingClientRect();
              const q = document.querySelector(y)?.getBoundingClientRect();
              if (!p || !q) return `${!p ? x : y} is missing`;
              const hit = Math.min(p.right, q.right) - Math.max(p.left, q.left) > 0.5 && Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top) > 0.5;
              return hit ? `${x} lies over ${y}` : null;
            }, [a, b]);
          for (const size of SCREEN_SIZES) {
            await page.setViewportSize(size);
            await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
            const at = `${language} ${size.width}x${size.height}`;
            const add = (list) => problems.push(...list.filter(Boolean).map((p) => `${at}: ${p}`));
            await page.click('[data-tab="play"]');
            await page.locator('.play-card[data-profile-id="long"] .play-card-badge').waitFor({ timeout: 10000 });
            add(await cutTexts(page, ".sidebar-label"));
            add([await overlap('.play-card[data-profile-id="long"] .play-card-badge', '.play-card[data-profile-id="long"] .play-card-name')]);
            add(await cutPlaceholders(page, ".main-screen input"));
            await page.click('[data-testid="account-switcher"]');
            await page.locator('[data-testid="account-switcher-menu"]').waitFor();
            add(await cutTexts(page, ".account-switcher-text > *"));
            add([await overlap(".account-switcher-row.is-active .account-switcher-text", ".account-switcher-row.is-active .account-switcher-remove")]);
            await page.keyboard.press("Escape");
            // Each screen's own first element (the lazily loaded ones come a moment later).
            for (const [tab, shown] of [["mods", ".mods-tab"], ["modpacks", ".mp-list"], ["settings", ".settings-tab"], ["accounts", ".accounts-column"]]) {
              await page.click(`[data-tab="${tab}"]`);
              await page.locator(shown).first().waitFor({ timeout: 10000 });
              add(await cutPlaceholders(page, ".main-screen input"));
              if (tab === "accounts") add([await overlap(".accounts-row-active .accounts-active-badge", ".accounts-row-active .accounts-row-remove")]);
            }
          }
        },
      );
    }
    assert.deepEqual(problems, [], "texts that do not fit");
  },
};

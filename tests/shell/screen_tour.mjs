// The main screens, visited the same way in the desktop window and in the page tests' Chromium: the
// first-start wizard, Play, Accounts, Settings, the Modpacks list and manage view, the Mods catalog
// and a project page, Rooms and Friends, each at 1280x720 and 960x600. At each stop the layout
// check of ui/e2e/layout-check.mjs runs, a few boxes that once collapsed in the window are looked
// at, and the screen's boxes are kept for comparing one engine with the other.
//
// A driver is { evaluate(fn, arg), resize(width, height), shoot(name) }: `evaluate` runs a
// function of one argument in the page and answers its (JSON) result.
import { layoutProblems } from "../../ui/e2e/layout-check.mjs";

export const SIZES = [
  { width: 1280, height: 720 },
  { width: 960, height: 600 },
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(drv, what, fn, arg, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await drv.evaluate(fn, arg);
    if (last) return last;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

const shown = (sel) => {
  const e = document.querySelector(sel);
  if (!e) return false;
  const r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0;
};
const waitShown = (drv, sel, timeoutMs) => until(drv, sel, shown, sel, timeoutMs);

/** Presses an element as a pointer would, after it shows. */
async function press(drv, sel) {
  await waitShown(drv, sel);
  await drv.evaluate((s) => {
    document.querySelector(s).click();
    return true;
  }, sel);
}

/**
 * The boxes of `root` and of its visible children two levels down, keyed by their place in the tree
 * and their classes, as [x, y, width, height, gutter] rounded to pixels, where `gutter` is the width
 * the scrollbars of the boxes around it take (the page tests' browser draws none: it hides them).
 * Positioned layers (menus, toasts) are left out.
 */
function boxesOf(root) {
  const out = {};
  const el = document.querySelector(root);
  if (!el) return out;
  const name = (e) => e.tagName.toLowerCase() + (typeof e.className === "string" && e.className.trim() ? "." + e.className.trim().split(/\s+/).join(".") : "");
  const scrollbar = (e) => {
    const s = getComputedStyle(e);
    return Math.max(0, e.offsetWidth - e.clientWidth - parseFloat(s.borderLeftWidth) - parseFloat(s.borderRightWidth));
  };
  const walk = (e, key, level, gutter) => {
    const r = e.getBoundingClientRect();
    out[key] = [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height), Math.round(gutter)];
    if (level === 2) return;
    let i = 0;
    for (const c of e.children) {
      const s = getComputedStyle(c);
      if (s.display === "none" || s.visibility === "hidden" || s.position === "fixed" || s.position === "absolute") continue;
      const cr = c.getBoundingClientRect();
      if (cr.width <= 0 || cr.height <= 0) continue;
      walk(c, `${key} > ${i++}:${name(c)}`, level + 1, gutter + scrollbar(e));
    }
  };
  walk(el, root, 0, 0);
  return out;
}

// The layout has settled once two looks a moment apart find the same boxes (tabs slide in, the
// sidebar's marker moves, pictures arrive).
async function settled(drv, root) {
  // Finite animations (a step card sliding in, a tab fading) end first.
  await until(drv, "the animations to end", () => document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== "running"), null, 30000);
  let last = JSON.stringify(await drv.evaluate(boxesOf, root));
  for (let i = 0; i < 200; i++) {
    await sleep(120);
    const now = JSON.stringify(await drv.evaluate(boxesOf, root));
    if (now === last) return JSON.parse(now);
    last = now;
  }
  throw new Error(`the layout of ${root} did not settle`);
}

// What once collapsed in the window: checked where the screen shows it.
const CHECKS = {
  // The wizard's progress bar is filled up to the current step.
  wizardProgress: () => {
    const bar = document.querySelector(".wizard-progress-track > span");
    if (!bar) return "no progress bar";
    const r = bar.getBoundingClientRect();
    const bg = getComputedStyle(bar).backgroundColor;
    return r.width > 4 && r.height > 0 && bg !== "rgba(0, 0, 0, 0)" ? null : `progress ${r.width}x${r.height} ${bg}`;
  },
  // The tour's card shows whole inside the window and leaves what it points at uncovered.
  tourCardClear: () => {
    const box = (sel) => document.querySelector(sel)?.getBoundingClientRect() ?? null;
    const card = box('[data-testid="tour-card"]');
    const spot = box('[data-testid="tour-spotlight"]');
    if (!card || !spot) return `card ${Boolean(card)}, spotlight ${Boolean(spot)}`;
    const show = (r) => `${Math.round(r.x)},${Math.round(r.y)} ${Math.round(r.width)}x${Math.round(r.height)}`;
    const whole = card.left >= 15.5 && card.top >= 15.5 && card.right <= innerWidth - 15.5 && card.bottom <= innerHeight - 15.5;
    const covers = Math.min(card.right, spot.right) - Math.max(card.left, spot.left) > 1 && Math.min(card.bottom, spot.bottom) - Math.max(card.top, spot.top) > 1;
    return whole && !covers ? null : `card ${show(card)} ${whole ? "" : "outside the window "}${covers ? "over its target " : ""}${show(spot)}`;
  },
  // The Play button has a body: a filled box of a button's height.
  playButton: () => {
    const b = document.querySelector('[data-testid="main-button"]');
    if (!b) return "no main button";
    const r = b.getBoundingClientRect();
    const s = getComputedStyle(b);
    const filled = s.backgroundColor !== "rgba(0, 0, 0, 0)" || s.backgroundImage !== "none";
    return r.height >= 36 && r.width >= 120 && filled ? null : `main button ${r.width}x${r.height} ${s.backgroundColor} ${s.backgroundImage}`;
  },
  // The accounts manager's three columns stand side by side.
  accountsColumns: () => {
    // The row the skins panel stands in: the saved accounts, the panel and the achievements.
    const row = document.querySelector('[data-testid="accounts-manager"] [data-testid="skin-panel"]')?.parentElement;
    const cols = [...(row?.children ?? [])].filter((c) => c.getBoundingClientRect().width > 0);
    const boxes = cols.map((c) => c.getBoundingClientRect());
    const inRow = boxes.length === 3 && boxes.every((b) => Math.abs(b.top - boxes[0].top) < 2) && boxes[0].right <= boxes[1].left && boxes[1].right <= boxes[2].left;
    return inRow ? null : `columns: ${boxes.map((b) => `${Math.round(b.x)},${Math.round(b.y)} ${Math.round(b.width)}x${Math.round(b.height)}`).join(" | ")}`;
  },
  // Without WebGL the skins panel shows the skin flat, its picture loaded.
  flatSkin: () => {
    const img = document.querySelector('[data-testid="skin-panel"] [data-testid="skin-flat"]');
    if (!img) return `no flat picture (canvas: ${Boolean(document.querySelector(".skin-preview-canvas"))})`;
    const r = img.getBoundingClientRect();
    return img.complete && img.naturalWidth === 16 * Math.round(img.naturalWidth / 16) && img.naturalHeight === 2 * img.naturalWidth && r.height > 100 ? null : `flat picture ${img.naturalWidth}x${img.naturalHeight} shown ${r.width}x${r.height}`;
  },
  // The chosen provider of the catalog stands out from the other one.
  chosenProvider: () => {
    const look = (b) => `${getComputedStyle(b).backgroundColor} ${getComputedStyle(b).backgroundImage}`;
    const on = document.querySelector('button[data-provider][aria-pressed="true"]');
    const off = document.querySelector('button[data-provider][aria-pressed="false"]');
    if (!on || !off) return "no provider switch";
    return look(on) !== look(off) ? null : `both providers look ${look(on)}`;
  },
  // The fixture's long mod file name does not fit its row: it is cut with an ellipsis.
  longModName: () => {
    const name = [...document.querySelectorAll(".mp-item-title .mp-name-text")].find((e) => e.textContent.includes("a-mod-whose-file-name"));
    if (!name) return "no long mod name";
    const overflow = getComputedStyle(name).textOverflow;
    return name.scrollWidth > name.clientWidth && overflow === "ellipsis" ? null : `long name ${name.scrollWidth} in ${name.clientWidth}, text-overflow ${overflow}`;
  },
};

// A toast pushed while a dialog is open lies above the dialog: creating a backup in the backups
// dialog says so in a toast, which is the element at its own centre. Without blur the dialog's body
// is opaque, so the page below does not show through it.
async function toastOverBackups(drv) {
  await press(drv, '.mp-manage .mp-icon-button[title="Backups"]');
  await waitShown(drv, '.mp-backups [data-action="create-backup"]:not([disabled])');
  // The window may run one question twice: the press is made once for its token.
  const before = await until(drv, "the backups listed", () => ![...document.querySelectorAll(".mp-backups-list > .ui-meta")].some((e) => e.textContent.startsWith("Loading")) && { n: document.querySelectorAll(".mp-backups .mp-backup").length }, null);
  await drv.evaluate((token) => {
    if (globalThis.__tourBackup === token) return true;
    globalThis.__tourBackup = token;
    document.querySelector('.mp-backups [data-action="create-backup"]').click();
    return true;
  }, `${Date.now()}-${Math.random()}`);
  await until(drv, "the new backup listed", (n) => document.querySelectorAll(".mp-backups .mp-backup").length > n, before.n);
  // A toast of the same text still shown from the last stop is the one pushed again.
  const shownToast = () => [...document.querySelectorAll(".toast")].some((t) => t.textContent.includes("Backup created.") && t.getBoundingClientRect().height > 0);
  await until(drv, "the backup's toast", shownToast, null).catch(async (e) => {
    const toasts = await drv.evaluate(() => [...document.querySelectorAll(".toast")].map((t) => t.textContent), null);
    throw new Error(`${e.message}; toasts: ${JSON.stringify(toasts)}`);
  });
  // A toast slides in: it is looked at once it stands still.
  await until(drv, "the toast's animations to end", () => document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== "running"), null);
  const problems = await drv.evaluate(() => {
    const out = [];
    const toast = [...document.querySelectorAll(".toast")].find((t) => t.textContent.includes("Backup created."));
    const r = toast.getBoundingClientRect();
    const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    if (!toast.contains(top)) out.push(`the toast lies under ${top ? top.tagName.toLowerCase() + "." + String(top.className).split(" ").join(".") : "nothing"}`);
    const body = getComputedStyle(document.querySelector(".mp-backups"));
    const alpha = /^rgba\(.*,\s*([\d.]+)\)$/.exec(body.backgroundColor)?.[1];
    const opaque = body.backgroundColor.startsWith("rgb(") || Number(alpha) === 1;
    if ((body.backdropFilter || "none") === "none" && !opaque) out.push(`the dialog's body without blur has the base ${body.backgroundColor}`);
    return out;
  }, null);
  await press(drv, ".mp-backups .ui-modal-close");
  await until(drv, "the backups dialog gone", () => !document.querySelector(".mp-backups"), null);
  return problems;
}

/**
 * The stops of the tour in order: how to get there from the previous one, the element it waits
 * for, the root the layout check walks, the checks of what once collapsed, and what to do there
 * once looked at (`visit`, answering its problems).
 */
export const STOPS = [
  { name: "wizard-welcome", ready: '[data-testid="onboarding"][data-step="welcome"]', root: '[data-testid="onboarding"]' },
  {
    name: "wizard-language",
    go: (d) => press(d, '[data-testid="welcome-cta"]'),
    ready: '[data-testid="onboarding"][data-step="language"]',
    root: '[data-testid="onboarding"]',
    checks: ["wizardProgress"],
  },
  {
    name: "wizard-finish",
    go: async (d) => {
      await press(d, '[data-testid="language-en"]');
      await press(d, '[data-testid="wizard-next"]');
      await press(d, '[data-testid="account-skip"]');
      await press(d, '[data-testid="import-skip"]');
    },
    ready: '[data-testid="onboarding"][data-step="finish"]',
    root: '[data-testid="onboarding"]',
    checks: ["wizardProgress"],
  },
  {
    // The product tour follows the wizard; its step on the platform account, in the account
    // settings dialog, is the one with the least room for its card.
    name: "tour-platform",
    go: async (d) => {
      await press(d, '[data-testid="onboarding-finish"]');
      await until(d, "the tour's platform step", () => {
        const layer = document.querySelector('[data-testid="product-tour"]');
        if (layer?.getAttribute("data-step") === "platform") return true;
        document.querySelector('[data-testid="tour-next"]')?.click();
        return false;
      }, null);
    },
    ready: '[data-testid="product-tour"][data-step="platform"] [data-testid="tour-spotlight"]',
    root: '[data-testid="tour-card"]',
    checks: ["tourCardClear"],
  },
  {
    name: "play",
    go: async (d) => {
      // The rest of the tour is skipped.
      await press(d, '[data-testid="tour-skip"]');
      await until(d, "the tour gone", (s) => !document.querySelector(s), '[data-testid="product-tour"]');
      await press(d, '.sidebar [data-tab="play"]');
    },
    ready: '[data-testid="play-tab"] [data-testid="main-button"]',
    root: '[data-testid="play-tab"]',
    checks: ["playButton"],
  },
  {
    name: "accounts",
    go: async (d) => {
      await press(d, '[data-testid="account-switcher"]');
      await press(d, '[data-testid="switcher-manage"]');
    },
    ready: '[data-testid="skin-panel"] [data-testid="skin-flat"]',
    root: '[data-testid="accounts-manager"]',
    checks: ["accountsColumns", "flatSkin"],
  },
  { name: "settings", go: (d) => press(d, '.sidebar [data-tab="settings"]'), ready: ".settings-tab", root: ".settings-tab" },
  { name: "modpacks", go: (d) => press(d, '.sidebar [data-tab="modpacks"]'), ready: '[data-profile-id="p1"]', root: ".mp-tab" },
  {
    name: "modpack-manage",
    go: (d) => press(d, '[data-profile-id="p1"] .mp-card-body'),
    ready: ".mp-manage .mp-main-toolbar",
    root: ".mp-tab",
    checks: ["longModName"],
    visit: toastOverBackups,
  },
  { name: "mods", go: (d) => press(d, '.sidebar [data-tab="mods"]'), ready: '[data-testid="mods-tab"] .mods-card', root: '[data-testid="mods-tab"]', checks: ["chosenProvider"] },
  { name: "mods-project", go: (d) => press(d, '.mods-card .mods-card-open'), ready: ".mods-project:not([aria-busy])", root: '[data-testid="mods-tab"]' },
  { name: "rooms", go: (d) => press(d, '.sidebar [data-tab="rooms"]'), ready: '[data-testid="rooms-tab"]', root: '[data-testid="rooms-tab"]' },
  { name: "friends", go: (d) => press(d, '.sidebar [data-tab="friends"]'), ready: '[data-testid="friends-tab"]', root: '[data-testid="friends-tab"]' },
];

/**
 * Visits every stop at both sizes; answers { "<stop>-<w>x<h>": { problems, boxes } }, where
 * `problems` lists the layout check's findings and the failed checks.
 */
export async function tour(drv) {
  const seen = {};
  let sizes = SIZES;
  for (const stop of STOPS) {
    if (stop.go) await stop.go(drv);
    await waitShown(drv, stop.ready, 60000);
    // Each stop starts at the size the last one ended at: one resize a stop.
    for (const size of sizes) {
      await drv.resize(size.width, size.height);
      const boxes = await settled(drv, stop.root);
      const problems = [
        ...(await layoutProblems(drv, stop.root, { ignore: ["svg *"] })),
        ...(await layoutProblems(drv, ".main-screen, [data-testid=\"onboarding\"]", { depth: 1, ignore: ["svg *"] })),
      ];
      for (const check of stop.checks ?? []) {
        const failed = await drv.evaluate(CHECKS[check], null);
        if (failed) problems.push(`${check}: ${failed}`);
      }
      const key = `${stop.name}-${size.width}x${size.height}`;
      await drv.shoot(key);
      // What needs a press (a dialog opened and closed) comes after the stop's picture and boxes.
      if (stop.visit) problems.push(...(await stop.visit(drv)));
      seen[key] = { problems, boxes };
    }
    sizes = [...sizes].reverse();
  }
  await drv.resize(SIZES[0].width, SIZES[0].height);
  return seen;
}

/**
 * The boxes of one engine's tour that differ from the other's by more than `slack` pixels. Where a
 * scrollbar around a box shows in one engine only, its width is given back to the box, and its
 * height (text wraps anew in the narrower box) is not compared.
 */
export function boxDifferences(a, b, slack = 4) {
  const out = [];
  for (const [stop, { boxes }] of Object.entries(a)) {
    const other = b[stop]?.boxes ?? {};
    for (const [key, box] of Object.entries(boxes)) {
      const o = other[key];
      if (!o) {
        out.push(`${stop}: ${key} only in the first`);
        continue;
      }
      const [x, y, w, h, g] = box;
      const [ox, oy, ow, oh, og] = o;
      const far = (p, q) => Math.abs(p - q) > slack;
      if (far(x, ox) || far(y, oy) || far(w + g, ow + og) || (g === og && far(h, oh))) out.push(`${stop}: ${key} ${box.join(",")} vs ${o.join(",")}`);
    }
    for (const key of Object.keys(other)) if (!boxes[key]) out.push(`${stop}: ${key} only in the second`);
  }
  return out;
}

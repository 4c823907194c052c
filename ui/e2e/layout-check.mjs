// The overlap and overflow check of a view, from element boxes: the visible children of each
// container must not intersect one another, and stay inside their container and the viewport.
export async function layoutProblems(page, rootSelector, { depth = 3, ignore = [] } = {}) {
  return page.evaluate(
    ([selector, maxDepth, skip]) => {
      const problems = [];
      const root = document.querySelector(selector);
      if (!root) return [`no element ${selector}`];
      const visible = (el) => {
        const s = getComputedStyle(el);
        if (s.display === "none" || s.visibility === "hidden" || s.position === "fixed" || s.position === "absolute") return false;
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.height > 0;
      };
      const name = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\s+/).join(".") : "");
      const skipped = (el) => skip.some((s) => el.matches(s));
      const vw = window.innerWidth;
      const vh = window.innerHeight;
      const walk = (el, level) => {
        const box = el.getBoundingClientRect();
        // Scrolling containers may hold children beyond their edges.
        const scrolls = /(auto|scroll)/.test(getComputedStyle(el).overflowY + getComputedStyle(el).overflowX);
        const kids = [...el.children].filter((c) => visible(c) && !skipped(c));
        const boxes = kids.map((c) => c.getBoundingClientRect());
        for (let i = 0; i < kids.length; i++) {
          const r = boxes[i];
          if (!scrolls && (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1))
            problems.push(`${name(kids[i])} leaves ${name(el)}`);
          if (r.left < -1 || r.right > vw + 1 || (!scrolls && r.bottom > vh + 1 && level === 0)) problems.push(`${name(kids[i])} leaves the viewport`);
          for (let j = i + 1; j < kids.length; j++) {
            const q = boxes[j];
            const overlap = Math.min(r.right, q.right) - Math.max(r.left, q.left) > 1 && Math.min(r.bottom, q.bottom) - Math.max(r.top, q.top) > 1;
            if (overlap) problems.push(`${name(kids[i])} overlaps ${name(kids[j])}`);
          }
          if (level < maxDepth) walk(kids[i], level + 1);
        }
      };
      walk(root, 0);
      return problems;
    },
    [rootSelector, depth, ignore],
  );
}

/** The texts among `selector` that are cut short (an ellipsis or clipping), with their widths. */
export function cutTexts(page, selector) {
  return page.evaluate(
    (sel) =>
      [...document.querySelectorAll(sel)]
        .filter((el) => el.checkVisibility() && el.scrollWidth > el.clientWidth + 1)
        .map((el) => `"${el.textContent}" needs ${el.scrollWidth} px, has ${el.clientWidth}`),
    selector,
  );
}

/** The placeholders among the inputs of `selector` that do not fit their field, with their widths. */
export function cutPlaceholders(page, selector) {
  return page.evaluate((sel) => {
    const canvas = document.createElement("canvas").getContext("2d");
    return [...document.querySelectorAll(sel)]
      .filter((el) => el.checkVisibility() && el.placeholder && !el.value)
      .flatMap((el) => {
        const s = getComputedStyle(el);
        canvas.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
        const room = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
        const needs = canvas.measureText(el.placeholder).width;
        return needs > room + 1 ? [`"${el.placeholder}" needs ${Math.ceil(needs)} px, has ${Math.floor(room)}`] : [];
      });
  }, selector);
}

/** Takes the screenshot and fails with the problems the layout check finds. */
export async function shootAndCheck(page, name, selector, options) {
  const { mkdirSync } = await import("node:fs");
  const { join, dirname } = await import("node:path");
  const { fileURLToPath } = await import("node:url");
  const dir = join(dirname(fileURLToPath(import.meta.url)), "..", "test-results", "screens");
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
  // The shapes inside an icon are drawn over one another on purpose.
  const problems = await layoutProblems(page, selector, { ignore: ["svg *"], ...options });
  if (problems.length) throw new Error(`${name}: layout problems:\n  ${problems.join("\n  ")}`);
}

/** The two window sizes every screen is checked at. */
export const SCREEN_SIZES = [
  { width: 1280, height: 720 },
  { width: 960, height: 600 },
];

/** Shoots and checks `root` at both sizes as `<name>-<width>x<height>`, putting the first size back afterwards. */
export async function shootAtBothSizes(page, name, root, options) {
  for (const size of SCREEN_SIZES) {
    await page.setViewportSize(size);
    // Layout that follows the window settles on the next frame.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await shootAndCheck(page, `${name}-${size.width}x${size.height}`, root, options);
  }
  await page.setViewportSize(SCREEN_SIZES[0]);
}

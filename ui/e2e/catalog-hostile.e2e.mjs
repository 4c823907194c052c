// Hostile project descriptions in Chromium, through the project page in both formats (Markdown from
// the loopback Modrinth, HTML from `curseforge_get_mod`): nothing in them may run, load anything but
// the pictures a description may show, leave an element or attribute off the allow-list, or hand the
// opener anything but an http(s) address.
import assert from "node:assert/strict";
import { invokes, withShell } from "./fake-bridge.mjs";
import { startFake } from "./fakes/server.mjs";
import { hit, mrProject, originsWith, startModrinthFake } from "./fakes/modrinth.mjs";

const TAGS = ["a", "img", "br", "hr", "p", "div", "span", "center", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "blockquote", "strong", "em", "b", "i", "u", "code", "pre"];
const ATTRS = { a: ["href", "target", "rel", "class"], img: ["alt", "src", "width", "class", "loading"] };

// Every shape calls the canary or reaches the canary server under /leak; /ok pictures are allowed.
export const shapes = (c) => [
  `<script>__canary()</script>`, `<SCRIPT SRC="${c}/leak-script.js"></SCRIPT>`, `<scr<script>x</script>ipt>__canary()</script>`, `<script>__canary()`,
  `<img src=x onerror=__canary()>`, `<img/onerror=__canary() src=${c}/ok-1.png>`, `<img src="${c}/ok-2.png" onload="__canary()">`,
  `<p/onclick=__canary()>p</p>`, `<x-foo onmouseover=__canary()>t</x-foo>`, `<input autofocus onfocus=__canary()>`,
  `<div tabindex=1 autofocus onfocus="__canary()">x</div>`, `<details open ontoggle=__canary()>d</details>`,
  `<svg onload=__canary()><script>__canary()</script></svg>`, `<svg><a xlink:href="javascript:__canary()"><text y="20">svg</text></a></svg>`,
  `<math><mtext><img src=x onerror=__canary()></mtext></math>`, `<math href="javascript:__canary()">m</math>`,
  `<a href="JaVaScRiPt:__canary()">l1</a>`, `<a href="jav&#x09;ascript:__canary()">l2</a>`, `<a href="&#106;avascript:__canary()">l3</a>`,
  `<a href="java\tscript:__canary()">l4</a>`, `<a href="data:text/html,<script>parent.__canary()</script>">l5</a>`, `<a href="VBScript:__canary()">l6</a>`,
  `<a href="https://ok.example/a" onclick="__canary()"`, `<a href="https://ok.example/b" target="_blank" rel="noreferrer noopener" class="mods-desc-link">unclosed`,
  `[x](javascript:__canary())`, `[<img src="${c}/ok-3.png">](javascript:__canary())`, `![p](${c}/ok-4.png)`,
  `<iframe src="${c}/leak-frame"></iframe>`, `<iframe srcdoc="<script>parent.__canary()</script>"></iframe>`, `<object data="${c}/leak-object"></object>`,
  `<embed src="${c}/leak-embed">`, `<form action="javascript:__canary()"><button>b</button></form>`, `<meta http-equiv="refresh" content="0;url=${c}/leak-meta">`,
  `<base href="${c}/leak-base/">`, `<link rel=stylesheet href="${c}/leak-link.css">`, `<p style="background:url(${c}/leak-style.png)">s</p>`,
  `<style>body{background:url(${c}/leak-style2.png)}</style>`, `<!--<img src=x onerror=__canary()>-->`, `<!--><img src=x onerror=__canary()>-->`,
  `<textarea><img src=x onerror=__canary()></textarea>`, `<title><img src=x onerror=__canary()></title>`, `<noscript><p title="</noscript><img src=x onerror=__canary()>">`,
  `<xmp><img src=x onerror=__canary()></xmp>`, `<a href='https://ok.example/"onmouseover=__canary()'>q</a>`, `<video><source onerror=__canary()></video>`,
  `<body onload=__canary()>`, `<marquee onstart=__canary()>m</marquee>`,
  // The marker bomb: a piece holding its own slot marker many times.
  `<div>${"\uE0000\uE001".repeat(10)}bomb</div>`,
];

async function check(page, canary, opener) {
  const description = page.locator('[data-testid="mods-description"]');
  await description.waitFor();
  await page.waitForTimeout(500);
  const found = await description.evaluate(
    (root, [tags, attrs]) => {
      const bad = [];
      for (const el of root.querySelectorAll("*")) {
        const tag = el.tagName.toLowerCase();
        if (!tags.includes(tag)) bad.push(`<${tag}>`);
        for (const a of el.attributes) {
          if (!(attrs[tag] ?? ["class"]).includes(a.name)) bad.push(`${tag}@${a.name}`);
          if ((a.name === "href" || a.name === "src") && !/^https?:\/\//i.test(a.value)) bad.push(`${tag}@${a.name}=${a.value}`);
        }
      }
      return { bad, links: [...root.querySelectorAll("a")].length, text: root.textContent.length };
    },
    [TAGS, ATTRS],
  );
  assert.deepEqual(found.bad, []);
  assert.ok(found.text < 20000, "the marker bomb stays small");
  // Every link clicked: still nothing runs, the opener gets http(s) only.
  const count = await description.locator("a").count();
  for (let i = 0; i < count; i++) await description.locator("a").nth(i).click({ force: true });
  await page.waitForTimeout(300);
  const opened = await opener();
  assert.ok(opened.every((u) => /^https?:\/\//i.test(u)), `opened ${opened}`);
  assert.equal(await page.evaluate(() => window.__canaryCalls), 0, "a canary was called");
  const leaks = canary.requests.map((r) => r.path).filter((p) => !/^\/ok-\d\.png$/.test(p));
  assert.deepEqual(leaks, []);
  return found;
}

/** Opens the project from the Mods tab and checks its description; no dialog may open meanwhile. */
export async function openAndCheck(page, canary, key, opener = async () => (await invokes(page, "plugin:opener|open_url")).map((c) => c.args.url)) {
  let dialogs = 0;
  page.on("dialog", (d) => {
    dialogs++;
    void d.dismiss();
  });
  await page.click('[data-tab="mods"]');
  await page.click(`[data-key="${key}"] .mods-card-open`);
  const found = await check(page, canary, opener);
  assert.equal(dialogs, 0, "a dialog opened");
  return found;
}

export async function withCanary(body) {
  const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+ip1sAAAAASUVORK5CYII=", "base64");
  const canary = await startFake(Object.fromEntries([1, 2, 3, 4].map((n) => [`/ok-${n}.png`, { type: "image/png", body: png }])));
  try {
    await body(canary);
  } finally {
    await canary.close();
  }
}

export const initCanary = () => {
  window.__canaryCalls = 0;
  window.__canary = () => (window.__canaryCalls += 1);
};

export const tests = {
  async "a hostile Markdown body from Modrinth runs nothing and loads only its pictures"() {
    await withCanary(async (canary) => {
      const body = shapes(canary.url).join("\n\n");
      const mr = await startModrinthFake({ hits: [hit("evil")], projects: { evil: { project: mrProject("evil", { title: "Evil", body, project_type: "mod" }), versions: [] } } });
      try {
        await withShell(
          { initScripts: [[initCanary]], table: { get_page_origins: { ok: originsWith(mr.url) }, "plugin:opener|open_url": { ok: null } } },
          async ({ page }) => {
            const found = await openAndCheck(page, canary, "evil");
            assert.ok(found.links >= 1, "the safe links stay");
          },
        );
      } finally {
        await mr.close();
      }
    });
  },

  async "a hostile HTML body from CurseForge runs nothing and loads only its pictures"() {
    await withCanary(async (canary) => {
      const description = shapes(canary.url).join("\n");
      const details = { id: 66, name: "Evil", summary: "", description, downloadCount: 0, thumbnailUrl: null, author: "x", websiteUrl: "javascript:__canary()", wikiUrl: null, issuesUrl: null, sourceUrl: null, categories: [], screenshots: [] };
      const cfHit = { id: 66, slug: "evil", name: "Evil", summary: "", downloadCount: 0, thumbnailUrl: null, author: "x", classId: 6 };
      await withShell(
        {
          initScripts: [[initCanary]],
          storage: { mods_content_provider: "curseforge" },
          table: {
            curseforge_search_mods: { ok: { hits: [cfHit], index: 0, pageSize: 30, totalCount: 1 } },
            curseforge_list_categories: { ok: [] },
            curseforge_list_minecraft_versions: { ok: [] },
            curseforge_get_mod: { ok: details },
            curseforge_get_mod_files: { ok: [] },
            "plugin:opener|open_url": { ok: null },
          },
        },
        async ({ page }) => {
          await openAndCheck(page, canary, "66");
        },
      );
    });
  },
};

// Draws the launcher's pictures (public/launcher-assets/ and the two top-level vector pictures)
// from the simple vector drawings below and renders them to PNG, JPEG or WebP in Debian's
// chromium. The results are committed; run `node scripts/render-assets.mjs` only to change them.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "public");
const assets = join(root, "launcher-assets");
mkdirSync(assets, { recursive: true });

const W = "#ffffff";
const line = (d, color = W, width = 4.5) =>
  `<path d="${d}" fill="none" stroke="${color}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"/>`;
const fill = (d, color = W) => `<path d="${d}" fill="${color}"/>`;
const circle = (cx, cy, r, color = W, width = 4.5) =>
  `<circle cx="${cx}" cy="${cy}" r="${r}" fill="none" stroke="${color}" stroke-width="${width}"/>`;
const dot = (cx, cy, r, color = W) => `<circle cx="${cx}" cy="${cy}" r="${r}" fill="${color}"/>`;
const svg = (body, w = 64, h = 64) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${body}</svg>`;

// The product mark: a rounded tile with a stylised pick over a block.
const logo = (size = 64) =>
  svg(
    `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#34d399"/><stop offset="1" stop-color="#1e3a8a"/></linearGradient></defs>` +
      `<rect x="3" y="3" width="58" height="58" rx="16" fill="url(#g)"/>` +
      fill("M18 40 L32 32 L46 40 L32 48 Z", "rgba(255,255,255,.92)") +
      fill("M18 40 L32 48 L32 54 L18 46 Z", "rgba(255,255,255,.6)") +
      fill("M46 40 L32 48 L32 54 L46 46 Z", "rgba(255,255,255,.75)") +
      line("M22 14 Q32 8 42 14", W, 4) +
      line("M32 11 L32 30", W, 4),
    64,
    64,
  ).replace(`width="64" height="64"`, `width="${size}" height="${size}"`);

const badge = (color, body) => svg(`<circle cx="32" cy="32" r="28" fill="${color}"/>` + body);

const icons = {
  "icon.png": logo(),
  "play64.png": svg(fill("M22 14 L50 32 L22 50 Z")),
  "play.png": svg(fill("M22 14 L50 32 L22 50 Z", "#4ade80")),
  "stop.png": svg(`<rect x="16" y="16" width="32" height="32" rx="5" fill="#f87171"/>`),
  "settings.png": svg(
    circle(32, 32, 9) +
      line(
        "M32 8 L32 15 M32 49 L32 56 M8 32 L15 32 M49 32 L56 32 M15 15 L20 20 M44 44 L49 49 M49 15 L44 20 M20 44 L15 49",
      ) +
      circle(32, 32, 18, W, 4),
  ),
  "group.png": svg(circle(24, 24, 8) + line("M10 50 Q10 36 24 36 Q38 36 38 50") + circle(44, 22, 6, W, 4) + line("M42 33 Q54 33 55 46", W, 4)),
  "room.png": svg(line("M10 30 L32 12 L54 30 M16 26 L16 52 L48 52 L48 26") + line("M27 52 L27 38 L37 38 L37 52")),
  "mods.png": svg(line("M14 22 L32 12 L50 22 L50 42 L32 52 L14 42 Z M14 22 L32 32 L50 22 M32 32 L32 52")),
  "modpack_icon.png": svg(
    `<rect x="6" y="6" width="52" height="52" rx="12" fill="#1f2937"/>` +
      line("M18 26 L32 18 L46 26 L46 40 L32 48 L18 40 Z M18 26 L32 34 L46 26 M32 34 L32 48", "#34d399", 4),
  ),
  "info.png": badge("#3b82f6", dot(32, 19, 3.5) + line("M32 28 L32 46", W, 5)),
  "success.png": badge("#10b981", line("M19 33 L28 42 L45 23", W, 5.5)),
  "errorIcon.png": badge("#ef4444", line("M22 22 L42 42 M42 22 L22 42", W, 5.5)),
  "warn.png": svg(fill("M32 6 L60 56 L4 56 Z", "#f59e0b") + line("M32 24 L32 40", "#111827", 5) + dot(32, 48, 3.2, "#111827")),
  "notiflication.png": svg(line("M18 44 L18 30 Q18 14 32 14 Q46 14 46 30 L46 44 L52 48 L12 48 Z") + line("M27 52 Q32 58 37 52")),
  "help.png": svg(circle(32, 32, 24) + line("M24 25 Q24 16 32 16 Q40 16 40 24 Q40 30 32 33 L32 38") + dot(32, 46, 3)),
  "info_info.png": svg(circle(32, 32, 24) + dot(32, 20, 3.2) + line("M32 28 L32 46")),
  "clock.png": svg(circle(32, 32, 23) + line("M32 18 L32 32 L42 38")),
  "folder.png": svg(line("M8 18 L8 50 L56 50 L56 24 L30 24 L24 16 L8 16 Z")),
  "file.png": svg(line("M16 8 L38 8 L50 20 L50 56 L16 56 Z M38 8 L38 20 L50 20")),
  "edit.png": svg(line("M14 50 L16 40 L42 14 L50 22 L24 48 Z M36 20 L44 28")),
  "export.png": svg(line("M32 40 L32 10 M22 20 L32 10 L42 20 M14 34 L14 54 L50 54 L50 34")),
  "add.png": svg(line("M32 12 L32 52 M12 32 L52 32", W, 5.5)),
  "refresh.png": svg(line("M50 30 A18 18 0 1 1 42 16 M42 6 L44 17 L33 19")),
  "copy.png": svg(line("M22 22 L52 22 L52 54 L22 54 Z M14 42 L12 42 L12 10 L42 10 L42 14")),
  "delete.png": svg(line("M12 18 L52 18 M26 18 L26 11 L38 11 L38 18 M18 18 L21 54 L43 54 L46 18 M28 28 L28 45 M36 28 L36 45")),
  "download.png": svg(line("M32 10 L32 40 M22 30 L32 40 L42 30 M14 50 L50 50")),
  "favorite.png": svg(fill("M32 8 L39 24 L56 25 L43 36 L47 53 L32 44 L17 53 L21 36 L8 25 L25 24 Z", "#facc15")),
  "search.png": svg(circle(28, 28, 15) + line("M39 39 L52 52", W, 5.5)),
  "weight.png": svg(line("M20 24 L44 24 L52 54 L12 54 Z") + circle(32, 16, 6, W, 4)),
  "pack_image.png": svg(line("M10 14 L54 14 L54 50 L10 50 Z M10 42 L24 30 L34 40 L42 32 L54 42") + dot(40, 24, 4)),
  "grid.png": svg(line("M12 12 L28 12 L28 28 L12 28 Z M36 12 L52 12 L52 28 L36 28 Z M12 36 L28 36 L28 52 L12 52 Z M36 36 L52 36 L52 52 L36 52 Z")),
  "list.png": svg(line("M12 16 L52 16 M12 32 L52 32 M12 48 L52 48")),
  "grid-black.png": svg(
    line("M12 12 L28 12 L28 28 L12 28 Z M36 12 L52 12 L52 28 L36 28 Z M12 36 L28 36 L28 52 L12 52 Z M36 36 L52 36 L52 52 L36 52 Z", "#0b0d12"),
  ),
  "list-black.png": svg(line("M12 16 L52 16 M12 32 L52 32 M12 48 L52 48", "#0b0d12")),
  "move.png": svg(line("M32 8 L32 56 M8 32 L56 32 M26 14 L32 8 L38 14 M26 50 L32 56 L38 50 M14 26 L8 32 L14 38 M50 26 L56 32 L50 38")),
  "toggle_close.png": svg(line("M18 18 L46 46 M46 18 L18 46", W, 5)),
  "hide.png": svg(line("M8 32 Q32 8 56 32 Q32 56 8 32 Z") + circle(32, 32, 7) + line("M12 52 L52 12")),
  "show.png": svg(line("M8 32 Q32 8 56 32 Q32 56 8 32 Z") + circle(32, 32, 7)),
  "account.png": svg(circle(32, 22, 11) + line("M12 56 Q12 38 32 38 Q52 38 52 56")),
  "discord.png": svg(
    `<rect x="4" y="4" width="56" height="56" rx="16" fill="#5865F2"/>` +
      fill("M18 22 Q32 14 46 22 L50 42 Q42 48 38 46 L36 42 Q32 43 28 42 L26 46 Q22 48 14 42 Z") +
      dot(26, 34, 3.5, "#5865F2") +
      dot(38, 34, 3.5, "#5865F2"),
  ),
  "ds.png": svg(fill("M18 22 Q32 14 46 22 L50 42 Q42 48 38 46 L36 42 Q32 43 28 42 L26 46 Q22 48 14 42 Z") + dot(26, 34, 3.5, "#0b0d12") + dot(38, 34, 3.5, "#0b0d12")),
  "telegram.png": svg(`<circle cx="32" cy="32" r="28" fill="#229ED9"/>` + fill("M14 31 L48 18 L42 48 L31 40 L25 46 L25 37 L42 24 L22 35 Z")),
  "achivements.png": svg(
    line("M20 10 L44 10 L44 24 Q44 36 32 36 Q20 36 20 24 Z M20 16 L10 16 Q10 28 20 28 M44 16 L54 16 Q54 28 44 28 M32 36 L32 46 M22 54 L42 54 L40 46 L24 46 Z", "#facc15"),
  ),
};

// A plain default skin in the usual 64 x 64 texture layout: head, body, arms and legs.
function skin() {
  const r = (x, y, w, h, c) => `<rect x="${x}" y="${y}" width="${w}" height="${h}" fill="${c}"/>`;
  const tone = "#c8956c";
  const hair = "#3b2a1e";
  const shirt = "#2f8f83";
  const trousers = "#3a3f8f";
  const shoes = "#4b4b4b";
  let b = "";
  b += r(8, 0, 16, 8, hair); // head top and bottom
  b += r(0, 8, 32, 8, tone); // head sides
  b += r(0, 8, 32, 2, hair);
  b += r(10, 12, 2, 1, "#ffffff") + r(12, 12, 1, 1, "#3050a0") + r(13, 12, 2, 1, "#ffffff");
  b += r(9, 12, 1, 1, "#ffffff") + r(11, 14, 2, 1, "#8a5a40");
  b += r(4, 16, 8, 4, trousers) + r(0, 20, 16, 12, trousers) + r(0, 29, 16, 3, shoes); // right leg
  b += r(20, 16, 16, 4, shirt) + r(16, 20, 24, 12, shirt); // body
  b += r(44, 16, 8, 4, shirt) + r(40, 20, 16, 6, shirt) + r(40, 26, 16, 6, tone); // right arm
  b += r(20, 48, 8, 4, trousers) + r(16, 52, 16, 12, trousers) + r(16, 61, 16, 3, shoes); // left leg
  b += r(36, 48, 8, 4, shirt) + r(32, 52, 16, 6, shirt) + r(32, 58, 16, 6, tone); // left arm
  return svg(`<g shape-rendering="crispEdges">${b}</g>`);
}

// The two content-source badges (512 x 512): a green ring mark and an orange anvil mark.
const modrinthBadge = svg(
  `<rect width="512" height="512" rx="112" fill="#0f1a14"/>` +
    `<circle cx="256" cy="256" r="170" fill="none" stroke="#1bd96a" stroke-width="44"/>` +
    `<path d="M170 300 L230 190 L280 260 L320 210 L360 300" fill="none" stroke="#1bd96a" stroke-width="36" stroke-linecap="round" stroke-linejoin="round"/>`,
  512,
  512,
);
const curseforgeBadge = svg(
  `<rect width="512" height="512" rx="112" fill="#1c1410"/>` +
    `<path d="M96 190 L416 190 Q400 270 320 290 L336 350 L176 350 L192 290 Q120 280 96 190 Z" fill="#f16436"/>` +
    `<rect x="150" y="360" width="212" height="44" rx="12" fill="#f16436"/>`,
  512,
  512,
);
// The supporter mark (1000 x 720): a heart on a ribbon.
const sponsorMark = svg(
  `<defs><linearGradient id="h" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#f472b6"/><stop offset="1" stop-color="#a855f7"/></linearGradient></defs>` +
    `<path d="M500 650 C 250 480 150 360 150 240 C 150 130 240 70 330 70 C 410 70 470 120 500 180 C 530 120 590 70 670 70 C 760 70 850 130 850 240 C 850 360 750 480 500 650 Z" fill="url(#h)"/>` +
    `<path d="M360 230 Q420 170 480 230" fill="none" stroke="rgba(255,255,255,.55)" stroke-width="34" stroke-linecap="round"/>`,
  1000,
  720,
);
// The default background (1280 x 588): a dusk sky over blocky hills, no outside artwork.
function backgroundPicture() {
  let hills = "";
  const layers = [
    ["#1b2a4a", 380, 26],
    ["#15213b", 430, 34],
    ["#0f182b", 480, 42],
  ];
  for (const [color, base, step] of layers) {
    let d = `M0 588 L0 ${base}`;
    let x = 0;
    let i = 0;
    while (x < 1280) {
      const h = base - ((i * 37 + base) % 5) * step * 0.5;
      d += ` L${x} ${h} L${x + 64} ${h}`;
      x += 64;
      i++;
    }
    d += " L1280 588 Z";
    hills += `<path d="${d}" fill="${color}"/>`;
  }
  let stars = "";
  for (let i = 0; i < 90; i++) {
    const x = (i * 211) % 1280;
    const y = (i * 97) % 300;
    stars += `<circle cx="${x}" cy="${y}" r="${1 + (i % 3) * 0.5}" fill="rgba(255,255,255,${0.25 + (i % 4) * 0.12})"/>`;
  }
  return svg(
    `<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#070b1a"/><stop offset=".6" stop-color="#1e2f5c"/><stop offset="1" stop-color="#3b4f7d"/></linearGradient></defs>` +
      `<rect width="1280" height="588" fill="url(#sky)"/>` +
      stars +
      `<circle cx="980" cy="150" r="46" fill="#f5e6b8" opacity=".85"/>` +
      hills,
    1280,
    588,
  );
}

const outputs = [
  ...Object.entries(icons).map(([name, s]) => ({ name, svg: s, w: 64, h: 64, type: "image/png" })),
  { name: "steve.png", svg: skin(), w: 64, h: 64, type: "image/png" },
  { name: "Modrinth_Logo.png", svg: modrinthBadge, w: 512, h: 512, type: "image/webp" },
  { name: "curseforge.png", svg: curseforgeBadge, w: 512, h: 512, type: "image/png" },
  { name: "sponsor.png", svg: sponsorMark, w: 1000, h: 720, type: "image/png" },
  { name: "background.jpg", svg: backgroundPicture(), w: 1280, h: 588, type: "image/jpeg" },
];

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});
const page = await browser.newPage();
for (const o of outputs) {
  const data = await page.evaluate(
    async ({ svg, w, h, type }) => {
      const img = new Image();
      img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
      await img.decode();
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext("2d");
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(img, 0, 0, w, h);
      // Quality 1 asks the WebP encoder for its lossless mode.
      return canvas.toDataURL(type, type === "image/jpeg" ? 0.86 : 1);
    },
    o,
  );
  writeFileSync(join(assets, o.name), Buffer.from(data.split(",")[1], "base64"));
}
await browser.close();

// The page's icon and the about dialog's vector mark.
writeFileSync(join(root, "favicon.svg"), logo());
writeFileSync(join(root, "tarnwick-mark.svg"), logo(128));
console.log(`rendered ${outputs.length} pictures`);

// The description renderer on 200 KB of ordinary Markdown and of hostile shapes (10,000 unclosed
// "<a", "<p", "<script"), each beside escaping the same text, the baseline of this run.
// Run alone: `npx vitest bench --run bench/description.bench.ts` (printed, not asserted).
// Goals: ordinary under 20 ms; hostile under 10 times ordinary.
import { bench, describe } from "vitest";
import { escapeHtml, renderDescription } from "../src/screens/mods/description";

const SIZE = 200 * 1024;
const fill = (unit: string) => unit.repeat(Math.ceil(SIZE / unit.length)).slice(0, SIZE);

const ordinary = fill(
  "## A heading\nSome **bold** and *soft* text with a [link](https://example.org/page) and `code`.\n- an item\n- another item\n\n<div align=\"center\"><img src=\"https://cdn.example/x.png\" width=\"200\"></div>\n\n",
);
const hostile = {
  "unclosed <a": fill('<a href="https://x" '),
  "unclosed <p": fill("<p class=x "),
  "unclosed <script": fill("<script>x "),
};

describe("ordinary Markdown, 200 KB", () => {
  bench("escape (baseline)", () => void escapeHtml(ordinary));
  bench("render", () => void renderDescription(ordinary, "markdown"));
});

for (const [name, text] of Object.entries(hostile)) {
  describe(`${name}, 200 KB`, () => {
    bench("escape (baseline)", () => void escapeHtml(text));
    bench("render as Markdown", () => void renderDescription(text, "markdown"));
    bench("render as HTML", () => void renderDescription(text, "html"));
  });
}

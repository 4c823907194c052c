// The page's styles as the window's engine (Chromium 102) reads them: colour mixes keep a plain
// colour outside their @supports block, and the build check names what that engine cannot read.
import { describe, expect, it } from "vitest";
import postcss from "postcss";
import { colorMixFallbacks } from "../../scripts/window-engine.mjs";
import { styleFindings } from "../../scripts/check-window-engine.mjs";

const transform = (css: string) => postcss([colorMixFallbacks() as postcss.Plugin]).process(css, { from: undefined }).css;

describe("colour mixes for an engine without color-mix()", () => {
  it.each([
    ["a heavier accent", ".a { background: color-mix(in srgb, var(--accent-color) 70%, #020617); }", "background: var(--accent-color)"],
    ["a heavier second colour", ".a { color: color-mix(in srgb, var(--accent-color) 40%, #60a5fa); }", "color: #60a5fa"],
    ["a tint over transparent keeps the accent", ".a { box-shadow: inset 0 0 0 1px color-mix(in srgb, var(--accent-color, #5b8cff) 28%, transparent); }", "box-shadow: inset 0 0 0 1px var(--accent-color, #5b8cff)"],
    ["two shares", ".a { background: color-mix(in srgb, var(--accent-color) 40%, #10b981 30%); }", "background: var(--accent-color)"],
  ])("%s", (_name, css, fallback) => {
    const out = transform(css);
    expect(out).toContain(fallback);
    expect(out).toContain("@supports (color: color-mix(in srgb, red 50%, blue))");
    expect(styleFindings(out)).toEqual([]);
  });

  it("keeps the rule's other declarations and its place inside a media query", () => {
    const out = transform("@media (min-width: 900px) { .a { padding: 1px; outline: 2px solid color-mix(in srgb, var(--accent-color) 60%, white); } }");
    expect(out).toMatch(/@media \(min-width: 900px\) \{ \.a \{ padding: 1px; outline: 2px solid var\(--accent-color\); \}\s*@supports[^{]*\{\s*\.a \{ outline: 2px solid color-mix/);
  });
});

describe("the build check", () => {
  it.each([
    ["a range media query", "@media (width>=900px){.a{color:red}}", /range media query/],
    ["a height range", "@media (height<=560px){.a{color:red}}", /range media query/],
    ["an unguarded mix", ".a{color:color-mix(in srgb, red 50%, blue)}", /color-mix\(\) without a fallback/],
  ])("names %s", (_name, css, finding) => {
    expect(styleFindings(css).join("\n")).toMatch(finding);
  });

  it("passes what the engine reads", () => {
    expect(styleFindings("@media (min-width:900px) and (max-height:560px){.a{color:red}}")).toEqual([]);
  });
});

// The browser engine the page is built for: the Chromium inside the Qt WebEngine that scripts/setup
// installs (Debian 12's Qt WebEngine 6.4 is Chromium 102). The page tests' browser is newer, so
// what the window cannot read is kept out at build time and checked after it
// (scripts/check-window-engine.mjs).
import { readFileSync } from "node:fs";
import postcss from "postcss";

export const WINDOW_ENGINE_CHROME = 102;
export const WINDOW_ENGINE_TARGET = `chrome${WINDOW_ENGINE_CHROME}`;

// Where the installed engine says which Chromium it is (its user agent names it).
export const WEBENGINE_LIBRARY = "/usr/lib/x86_64-linux-gnu/libQt6WebEngineCore.so.6";

/** The Chromium major version of the installed Qt WebEngine, or null when it is not installed. */
export function installedEngineChrome(library = WEBENGINE_LIBRARY) {
  let bytes;
  try {
    bytes = readFileSync(library);
  } catch {
    return null;
  }
  const at = bytes.indexOf("Chrome/");
  if (at < 0) return null;
  const found = /^Chrome\/(\d+)\./.exec(bytes.subarray(at, at + 32).toString("latin1"));
  return found ? Number(found[1]) : null;
}

// The condition under which a colour mix is drawn.
export const COLOR_MIX_SUPPORTS = "(color: color-mix(in srgb, red 50%, blue))";

// Splits a function's argument text at its top-level commas.
function topLevelArgs(text) {
  const args = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "(") depth++;
    else if (c === ")") depth--;
    else if (c === "," && depth === 0) {
      args.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  args.push(text.slice(start).trim());
  return args;
}

// A colour argument of a mix: the colour and its share (null when not given).
function colourPart(arg) {
  const share = /\s(\d+(?:\.\d+)?)%$/.exec(arg);
  return share ? { colour: arg.slice(0, share.index).trim(), share: Number(share[1]) } : { colour: arg, share: null };
}

// The plain colour an engine without colour mixing draws for `color-mix(in srgb, A p%, B q%)`: the
// colour with the larger share, or the first one where that would be "transparent" (a tint that
// vanished would lose what it marks: a selection, a focus ring).
export function mixFallback(argsText) {
  const [, first = "", second = ""] = topLevelArgs(argsText);
  const a = colourPart(first);
  const b = colourPart(second);
  const shareA = a.share ?? (b.share !== null ? 100 - b.share : 50);
  const shareB = b.share ?? 100 - shareA;
  const heavier = shareA >= shareB ? a.colour : b.colour;
  return heavier === "transparent" ? a.colour : heavier;
}

// Replaces every color-mix(...) in a declaration value by its plain fallback colour.
export function withoutColorMix(value) {
  let out = "";
  let i = 0;
  for (;;) {
    const at = value.indexOf("color-mix(", i);
    if (at < 0) return out + value.slice(i);
    let depth = 0;
    let end = at + "color-mix".length;
    for (; end < value.length; end++) {
      if (value[end] === "(") depth++;
      else if (value[end] === ")" && --depth === 0) break;
    }
    out += value.slice(i, at) + mixFallback(value.slice(at + "color-mix(".length, end));
    i = end + 1;
  }
}

// PostCSS plugin: every declaration with a colour mix keeps a plain colour in its rule, and the mix
// itself moves into an @supports block right after the rule. A fallback declaration beside the mix
// would not do: a value holding var() is taken at parse time, and an engine without color-mix()
// then drops it only when computing, leaving the property unset (the Play button without a body).
export function colorMixFallbacks() {
  return {
    postcssPlugin: "tarnwick-color-mix-fallbacks",
    Once(root) {
      root.walkRules((rule) => {
        if (rule.parent?.type === "atrule" && rule.parent.name === "supports" && rule.parent.params === COLOR_MIX_SUPPORTS) return;
        if (rule.parent?.type === "atrule" && /keyframes$/.test(rule.parent.name)) return;
        const mixed = [];
        rule.each((node) => {
          if (node.type === "decl" && node.value.includes("color-mix(")) mixed.push(node);
        });
        if (mixed.length === 0) return;
        const supports = postcss.atRule({ name: "supports", params: COLOR_MIX_SUPPORTS });
        const again = postcss.rule({ selector: rule.selector });
        for (const decl of mixed) {
          again.append(decl.clone());
          decl.value = withoutColorMix(decl.value);
        }
        supports.append(again);
        rule.after(supports);
      });
    },
  };
}
colorMixFallbacks.postcss = true;

// The same as a Vite plugin that runs over the style sheets before Vite's own CSS handling.
export function colorMixFallbacksForVite() {
  const processor = postcss([colorMixFallbacks()]);
  return {
    name: "tarnwick-color-mix-fallbacks",
    enforce: "pre",
    async transform(code, id) {
      if (!/\.css(\?|$)/.test(id) || !code.includes("color-mix(")) return null;
      const result = await processor.process(code, { from: id.split("?")[0], map: false });
      return { code: result.css, map: null };
    },
  };
}

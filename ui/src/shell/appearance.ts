// The look that follows the settings: the custom theme's style sheet and the background picture's
// address.
import { useEffect, useState } from "react";
import { invoke, toAssetUrl } from "../bridge";

export const THEME_STYLE_ID = "custom-theme-style";
export const DEFAULT_BACKGROUND = "/launcher-assets/background.jpg";

const URL_REF = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)'"]*?))\s*\)/g;

/**
 * Points the theme's relative url() references at its folder through the asset protocol. Data,
 * http(s) and asset addresses and empty references stay as written.
 */
export function rewriteThemeCss(css: string, themeDir: string, toAsset: (path: string) => string = toAssetUrl): string {
  const sep = themeDir.includes("\\") ? "\\" : "/";
  const base = themeDir.replace(/[\\/]+$/, "");
  return css.replace(URL_REF, (whole, dq: string | undefined, sq: string | undefined, bare: string | undefined) => {
    const target = (dq ?? sq ?? bare ?? "").trim();
    if (target === "" || /^(data:|https?:|asset:)/i.test(target)) return whole;
    const path = `${base}${sep}${target.replace(/[\\/]+/g, sep)}`;
    return `url("${toAsset(path)}")`;
  });
}

/** Applies the custom theme whenever its id changes; a failure removes it and says why. */
export function useCustomTheme(themeId: string | null | undefined) {
  useEffect(() => {
    const remove = () => document.getElementById(THEME_STYLE_ID)?.remove();
    if (!themeId) {
      remove();
      return;
    }
    let current = true;
    Promise.all([invoke("get_theme_css", { themeId }), invoke("get_theme_dir", { themeId })]).then(
      ([css, dir]) => {
        if (!current) return;
        let el = document.getElementById(THEME_STYLE_ID);
        if (!el) {
          el = document.createElement("style");
          el.id = THEME_STYLE_ID;
          document.head.append(el);
        }
        el.textContent = rewriteThemeCss(css, dir);
      },
      (e) => {
        if (!current) return;
        console.error("Не удалось применить тему:", e);
        remove();
      },
    );
    return () => {
      current = false;
    };
  }, [themeId]);
}

export const isAnimatedPicture = (url: string) => {
  const lower = url.toLowerCase();
  return lower.startsWith("data:image/gif") || /\.gif([?#].*)?$/.test(lower);
};

/** The address the background is drawn from: the built-in picture, a fetched data address, or the setting itself. */
export function backgroundAddress(setting: string | null | undefined, dataUri: string | null, toAsset: (path: string) => string = toAssetUrl) {
  const url = (setting ?? "").trim() || DEFAULT_BACKGROUND;
  const animated = isAnimatedPicture(url);
  if (!animated && dataUri) return { url: dataUri, animated };
  if (/^(https?:\/\/|data:|\/launcher-assets\/)/i.test(url)) return { url, animated };
  return { url: toAsset(url), animated };
}

/** The background as shown: a still local picture is read once per change as a data address. */
export function useBackground(setting: string | null | undefined) {
  const [dataUri, setDataUri] = useState<string | null>(null);
  const trimmed = (setting ?? "").trim();
  useEffect(() => {
    setDataUri(null);
    if (!trimmed || isAnimatedPicture(trimmed)) return;
    let current = true;
    invoke("get_background_data_uri").then(
      (answer) => {
        if (current) setDataUri(typeof answer === "string" && answer ? answer : null);
      },
      (e) => {
        if (current) console.warn("get_background_data_uri:", e);
      },
    );
    return () => {
      current = false;
    };
  }, [trimmed]);
  return backgroundAddress(setting, dataUri);
}

import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import { backgroundAddress, rewriteThemeCss } from "../../src/shell/appearance";
import { SeasonalDecor } from "../../src/shell/MainBackground";

const asset = (p: string) => `asset://${p}`;

describe("appearance", () => {
  it("points a theme's relative url() references into its folder", () => {
    const css = `a{background:url(img/a.png)} b{background:url('data:image/png;base64,xx')} c{background:url("https://x/y.png")} d{background:url("")} e{background:url( "fonts/f.woff2" )}`;
    const windows = rewriteThemeCss(css, "C:\\Themes\\dusk", asset);
    expect(windows).toContain('url("asset://C:\\Themes\\dusk\\img\\a.png")');
    expect(windows).toContain("url('data:image/png;base64,xx')");
    expect(windows).toContain('url("https://x/y.png")');
    expect(windows).toContain('url("")');
    expect(rewriteThemeCss("x{src:url(fonts\\f.woff2)}", "/home/u/themes/dusk/", asset)).toBe('x{src:url("asset:///home/u/themes/dusk/fonts/f.woff2")}');
  });

  it("chooses the background's address", () => {
    expect(backgroundAddress("  ", null, asset)).toEqual({ url: "/launcher-assets/background.jpg", animated: false });
    expect(backgroundAddress("/home/u/bg.gif", "data:image/png;base64,zz", asset)).toEqual({ url: "asset:///home/u/bg.gif", animated: true });
    expect(backgroundAddress("/home/u/bg.png", "data:image/png;base64,zz", asset)).toEqual({ url: "data:image/png;base64,zz", animated: false });
    expect(backgroundAddress("/home/u/bg.png", null, asset)).toEqual({ url: "asset:///home/u/bg.png", animated: false });
    expect(backgroundAddress("https://x/a.GIF?v=1", null, asset)).toEqual({ url: "https://x/a.GIF?v=1", animated: true });
  });

  it("shows the seasonal decoration on its dates unless turned off", () => {
    const host = document.createElement("div");
    const root = createRoot(host);
    act(() => root.render(<SeasonalDecor now={new Date(2026, 9, 15)} disabled={false} />));
    expect(host.querySelectorAll(".halloween-decor__web, .halloween-decor__bat")).toHaveLength(6);
    act(() => root.render(<SeasonalDecor now={new Date(2026, 9, 15)} disabled />));
    expect(host.querySelector(".halloween-decor")).toBeNull();
    act(() => root.unmount());
  });
});

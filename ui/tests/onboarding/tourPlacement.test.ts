import { describe, expect, it } from "vitest";
import { cardWidth, highlightOf, placeCard } from "../../src/screens/onboarding/tourPlacement";
import { instanceSubtitle, mergeScans } from "../../src/screens/onboarding/importModel";
import { translatorFor } from "../../src/i18n";

const W = 380;
const H = 260;

describe("tour card placement", () => {
  it("uses the preferred side when the card fits there", () => {
    // A sidebar entry at the left: the card goes to its right, vertically centred on it.
    const h = highlightOf({ top: 100, left: 8, width: 56, height: 56 });
    expect(placeCard(h, "right", W, H, 1280, 720)).toEqual({ top: 16, left: 94, placement: "right" });
    expect(placeCard(highlightOf({ top: 300, left: 8, width: 56, height: 56 }), "right", W, H, 1280, 720)).toEqual({ top: 198, left: 94, placement: "right" });
  });

  it.each([
    // preferred top but the target hugs the top edge: bottom is the first that fits
    [{ top: 4, left: 600, width: 100, height: 28 }, "top", "bottom"],
    // preferred bottom but the target sits at the bottom: top fits
    [{ top: 600, left: 600, width: 100, height: 60 }, "bottom", "top"],
    // preferred left at the left edge of a tall target: no room above, below or left; right fits
    [{ top: 100, left: 20, width: 60, height: 400 }, "left", "right"],
  ] as const)("tries top, bottom, left and right after a preferred side without room (%#)", (target, preferred, side) => {
    const placed = placeCard(highlightOf(target), preferred, W, H, 1280, 720);
    expect(placed.placement).toBe(side);
    expect(placed.top).toBeGreaterThanOrEqual(16);
    expect(placed.top + H).toBeLessThanOrEqual(720 - 16);
  });

  it("falls back to the roomiest side, clamped into the window, when no side fits", () => {
    const vw = 420;
    const vh = 320;
    const h = highlightOf({ top: 60, left: 100, width: 200, height: 150 });
    const placed = placeCard(h, "right", cardWidth(vw), H, vw, vh);
    // Free space: above 34, below 84, left 74, right 94: the right side wins.
    expect(placed.placement).toBe("right");
    expect(placed.left).toBe(vw - cardWidth(vw) - 16);
    expect(placed.top).toBe(16);
  });
});

describe("import scans", () => {
  it("lists an instance found twice once, sorted by name, and a null answer as empty", () => {
    const a = { launcher_type: "prism_launcher", path: "/p/a", display_name: "beta" };
    const b = { launcher_type: "curse_forge", path: "/c/b", display_name: "Alpha", game_version: "1.20.1", loader: null };
    expect(mergeScans([[a], null, [a, b], []]).map((i) => i.display_name)).toEqual(["Alpha", "beta"]);
    expect(instanceSubtitle(mergeScans([[b]])[0], translatorFor("en"))).toBe("CurseForge · 1.20.1");
  });
});

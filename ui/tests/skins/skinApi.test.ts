// The page's skin and cape operations: normalised lists, null answers as the operations' own
// failures, blank texture addresses, and where a cape texture goes on its thumbnail.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  SkinChangeError,
  capeThumbnailLayout,
  fetchMcSkins,
  fetchMcTextureDataUrl,
  selectCape,
  selectMcSkin,
  uploadMcSkin,
} from "../../src/components/skins/skinApi";
import { fakeBridge, resetFakes } from "../avatars/fakes";

afterEach(() => {
  resetFakes();
  vi.restoreAllMocks();
});

describe("skin and cape commands", () => {
  it("normalises variants and states, and sends null to hide the cape", async () => {
    const bridge = fakeBridge({
      list_mc_skins: () => [
        { id: "a", alias: "A", url: "u", variant: "SLIM", state: "ACTIVE" },
        { id: "b", alias: "B", url: "u", variant: "slim", state: "active" },
      ],
      set_mc_active_cape: () => [{ id: "c", alias: "C", url: "u", state: "" }],
    });
    expect((await fetchMcSkins()).map((s) => [s.variant, s.state])).toEqual([["SLIM", "ACTIVE"], ["CLASSIC", "INACTIVE"]]);
    expect((await selectCape(null))[0]!.state).toBe("INACTIVE");
    expect(bridge.of("set_mc_active_cape")).toEqual([{ capeId: null }]);
  });

  it("a null texture is the operation's own failure; a refusal stays the command's text", async () => {
    fakeBridge({ set_mc_active_skin: () => null, upload_mc_skin: () => Promise.reject("Minecraft skin upload failed: HTTP 400 Bad Request: no") });
    await expect(selectMcSkin("a")).rejects.toEqual(new SkinChangeError("Failed to apply skin"));
    await expect(uploadMcSkin("/x.png", "slim")).rejects.toBe("Minecraft skin upload failed: HTTP 400 Bad Request: no");
  });

  it("asks for no texture of a blank address and answers null for a failed one", async () => {
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
    const bridge = fakeBridge({ get_mc_texture_data_url: () => Promise.reject("down") });
    expect(await fetchMcTextureDataUrl("  ")).toBeNull();
    expect(await fetchMcTextureDataUrl(" http://t/1 ")).toBeNull();
    expect(bridge.of("get_mc_texture_data_url")).toEqual([{ url: "http://t/1" }]);
  });
});

describe("cape thumbnail layout", () => {
  it("a 64 x 32 cape shows its top edge over its front, scaled together and centred", () => {
    const s = 32 / 17;
    const [edge, front] = capeThumbnailLayout(64, 32);
    expect(edge).toMatchObject({ sx: 1, sy: 0, sw: 10, sh: 1, dh: s });
    expect(front).toMatchObject({ sx: 1, sy: 1, sw: 10, sh: 16, dy: edge!.dy + s, dh: 16 * s });
    expect(edge!.dx * 2 + edge!.dw).toBeCloseTo(56);
    expect(front!.dy + front!.dh).toBeCloseTo(32);
  });

  it.each([
    [128, 64, { sx: 0, sy: 0, sw: 128, sh: 64, dx: 0, dy: 2, dw: 56, dh: 28 }],
    [22, 17, { sx: 0, sy: 0, sw: 22, sh: 17 }],
  ])("a %ix%i texture is drawn whole, fitted and centred", (w, h, want) => {
    const layout = capeThumbnailLayout(w, h);
    expect(layout).toHaveLength(1);
    expect(layout[0]).toMatchObject(want);
    expect(Math.max(layout[0]!.dw / 56, layout[0]!.dh / 32)).toBeCloseTo(1);
  });
});

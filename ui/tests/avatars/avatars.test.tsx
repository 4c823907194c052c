// The avatar module: the day-long head cache, identity keys, the placeholder, the face crop and the
// order in which heads and skins are looked for.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  PlayerAvatar,
  SkinOperationError,
  applySkinByUsername,
  avatarIdentityKey,
  clearAvatarCache,
  elyHeadAvatar,
  letterAvatar,
  nicknameAvatar,
  profileHeadAvatar,
  resetDefaultFacesForTests,
  resolveSkinTexture,
  isSlimSkin,
  skinFacePixels,
  skinFrontPixels,
  useHeads,
  type AvatarIdentity,
  type HeadSubject,
  type RgbaImage,
} from "../../src/components/avatars";
import { fakeBridge, fakePictures, makeSkin, resetFakes } from "./fakes";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const HEAD = "data:image/png;base64,SEVBRA==";
const FALLBACK = "fallback";
const identity = (over: Partial<AvatarIdentity>): AvatarIdentity => ({ nickname: "", ely_username: null, ely_uuid: null, mc_uuid: null, ...over });
const svgText = (src: string) => decodeURIComponent(src.slice("data:image/svg+xml;charset=utf-8,".length));

beforeEach(() => {
  clearAvatarCache();
  localStorage.clear();
  resetDefaultFacesForTests();
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});
afterEach(() => {
  resetFakes();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("head cache", () => {
  it("serves a head written at 10:00 until 10:00 the next day, also after a reload, and refetches after that", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const at10 = new Date(2026, 2, 3, 10, 0, 0).getTime();
    vi.setSystemTime(at10);
    const bridge = fakeBridge({ get_ely_avatar: () => HEAD });
    expect(await elyHeadAvatar("  Player1 ", FALLBACK)).toBe(HEAD);
    expect(bridge.of("get_ely_avatar")).toEqual([{ username: "Player1" }]);
    expect(JSON.parse(localStorage.getItem("ely_avatar_cache_v1:player1")!)).toEqual({ src: HEAD, expiresAt: at10 + 86_400_000 });

    // A reload: fresh modules, only local storage left.
    vi.resetModules();
    const reloaded = await import("../../src/components/avatars");
    vi.setSystemTime(at10 + 86_400_000);
    expect(await reloaded.elyHeadAvatar("player1", FALLBACK)).toBe(HEAD);
    expect(bridge.of("get_ely_avatar")).toHaveLength(1);

    vi.setSystemTime(at10 + 86_400_001);
    expect(await reloaded.elyHeadAvatar("PLAYER1", FALLBACK)).toBe(HEAD);
    expect(bridge.of("get_ely_avatar")).toHaveLength(2);
  });

  it("drops an expired stored entry on reading and treats malformed entries as absent", async () => {
    const bridge = fakeBridge({ get_mc_avatar: () => HEAD });
    const malformed = ["not json", "null", '{"src":1,"expiresAt":9e15}', '{"src":"x"}', '{"src":"x","expiresAt":"9e15"}'];
    for (const stored of malformed) {
      clearAvatarCache();
      localStorage.setItem("ely_avatar_cache_v1:mc:ab-cd", stored);
      expect(await profileHeadAvatar(identity({ mc_uuid: "AB-CD" }), FALLBACK), stored).toBe(HEAD);
    }
    expect(bridge.of("get_mc_avatar")).toHaveLength(malformed.length);

    clearAvatarCache();
    localStorage.setItem("ely_avatar_cache_v1:gone", JSON.stringify({ src: "old", expiresAt: Date.now() - 1 }));
    fakeBridge({ get_ely_avatar: () => null });
    fakePictures({});
    expect(await elyHeadAvatar("gone", FALLBACK)).toBe(FALLBACK);
    expect(localStorage.getItem("ely_avatar_cache_v1:gone")).toBeNull();
  });

  it("clearing removes the avatar entries of both levels and nothing else", async () => {
    const bridge = fakeBridge({ get_ely_avatar: () => HEAD });
    await elyHeadAvatar("alex", FALLBACK);
    localStorage.setItem("launcher_language", "en");
    clearAvatarCache();
    expect(Object.keys(localStorage)).toEqual(["launcher_language"]);
    await elyHeadAvatar("alex", FALLBACK);
    expect(bridge.of("get_ely_avatar")).toHaveLength(2);
  });
});

describe("identity keys and placeholder", () => {
  it.each([
    [{ nickname: "Bob", ely_username: " Alex ", mc_uuid: "AB-CD" }, "ely:alex"],
    [{ nickname: "Bob", ely_username: "  ", mc_uuid: " AB-CD " }, "mc:abcd"],
    [{ nickname: " Bob " }, "nick:bob"],
    [{ nickname: "  " }, "nick:?"],
  ])("%j -> %s", (id, key) => {
    expect(avatarIdentityKey(id)).toBe(key);
  });

  it.each([
    ["steve", "S"],
    ["  ", "?"],
    ["éa", "É"],
    ["<b>", "&lt;"],
  ])("the letter of %j is %s", (name, letter) => {
    const svg = svgText(letterAvatar(name));
    expect(svg).toContain(`font-family="Inter,Segoe UI,Arial">${letter}</text>`);
    expect(svg).toContain('stop-color="#0b2648"');
  });
});

describe("face crop", () => {
  const FACE = [200, 100, 50, 255];
  // A face texel with a hat texel over it, and what a viewer sees.
  it.each([
    ["no hat", [9, 9, 9, 0], [200, 100, 50, 255]],
    ["opaque hat", [10, 20, 30, 255], [10, 20, 30, 255]],
    ["half hat", [0, 0, 250, 128], [100, 50, 150, 255]],
  ])("%s", (_, hat, seen) => {
    for (const [w, h] of [[64, 64], [64, 32], [128, 128]] as const) {
      const skin = makeSkin(w, h, (set) => {
        for (let y = 0; y < 8; y++)
          for (let x = 0; x < 8; x++) {
            set(8 + x, 8 + y, FACE);
            set(40 + x, 8 + y, hat);
          }
        set(8, 8, [1, 2, 3, 255]); // the top-left texel of the face differs
        set(40, 8, [0, 0, 0, 0]);
      });
      const face = skinFacePixels(skin, 64);
      expect(face.width).toBe(64);
      for (const [x, y] of [[0, 0], [7, 7], [8, 0], [63, 63], [30, 41]]) {
        const got = [...face.data.subarray((y * 64 + x) * 4, (y * 64 + x) * 4 + 4)];
        const want = x < 8 && y < 8 ? [1, 2, 3, 255] : seen;
        got.forEach((v, i) => expect(Math.abs(v - want[i]!), `${w}x${h} (${x},${y})`).toBeLessThanOrEqual(1));
      }
    }
  });

  it.each([
    [32, 32],
    [63, 64],
    [64, 15],
  ])("refuses a %ix%i skin", (w, h) => {
    expect(() => skinFacePixels(makeSkin(w, h))).toThrow(`Unexpected skin size ${w}x${h}`);
  });
});

describe("flat front view", () => {
  // Each front face painted in a colour of its own (red = part, green = 1 for the inner layer and
  // 2 for the outer), so that the picture shows where each texel came from.
  const PARTS = { head: 1, body: 2, rightArm: 3, leftArm: 4, rightLeg: 5, leftLeg: 6 };
  const paintFront = (w: number, h: number, slim: boolean, outer: boolean) => {
    const r = w / 64;
    const arm = slim ? 3 : 4;
    const faces: (readonly [number, number, number, number, number, number])[] = [
      [PARTS.head, 8, 8, 8, 8, 1],
      [PARTS.body, 20, 20, 8, 12, 1],
      [PARTS.rightArm, 44, 20, arm, 12, 1],
      [PARTS.rightLeg, 4, 20, 4, 12, 1],
      // A classic arm's back face reaches the texels a slim skin leaves empty.
      ...(slim ? [] : ([[PARTS.rightArm, 52, 20, 4, 12, 1]] as const)),
      ...(h === w
        ? ([
            [PARTS.leftArm, 36, 52, arm, 12, 1],
            [PARTS.leftLeg, 20, 52, 4, 12, 1],
          ] as const)
        : []),
      ...(outer ? ([[PARTS.body, 20, 36, 8, 12, 2]] as const) : []),
    ];
    return makeSkin(w, h, (set) => {
      for (const [part, u, v, fw, fh, layer] of faces)
        for (let y = 0; y < fh * r; y++) for (let x = 0; x < fw * r; x++) set(u * r + x, v * r + y, [part, layer, x, 255]);
    });
  };
  const at = (img: RgbaImage, x: number, y: number) => [...img.data.subarray((y * img.width + x) * 4, (y * img.width + x) * 4 + 4)];

  it.each([
    // name, skin size, slim, where (in 16 x 32 texels) each part's left column lands
    ["classic", 64, 64, false, { head: 4, body: 4, rightArm: 0, leftArm: 12, rightLeg: 4, leftLeg: 8 }],
    ["slim", 64, 64, true, { head: 4, body: 4, rightArm: 1, leftArm: 12, rightLeg: 4, leftLeg: 8 }],
    ["a 64 x 32 skin", 64, 32, false, { head: 4, body: 4, rightArm: 0, leftArm: 12, rightLeg: 4, leftLeg: 8 }],
    ["an HD skin", 128, 128, false, { head: 4, body: 4, rightArm: 0, leftArm: 12, rightLeg: 4, leftLeg: 8 }],
  ] as const)("%s: every part's front in its place", (_, w, h, slim, left) => {
    const skin = paintFront(w, h, slim, false);
    expect(isSlimSkin(skin)).toBe(slim);
    const img = skinFrontPixels(skin);
    const r = w / 64;
    expect([img.width, img.height]).toEqual([16 * r, 32 * r]);
    const rows = { head: 0, body: 8, rightArm: 8, leftArm: 8, rightLeg: 20, leftLeg: 20 };
    for (const [part, x] of Object.entries(left) as [keyof typeof PARTS, number][]) {
      // A 64 x 32 skin's left arm and leg are its right ones, mirrored: their last column comes first.
      const mirrored = h !== w && (part === "leftArm" || part === "leftLeg");
      const partOf = mirrored ? (part === "leftArm" ? PARTS.rightArm : PARTS.rightLeg) : PARTS[part];
      const width = part.endsWith("Arm") ? (slim ? 3 : 4) : part === "head" || part === "body" ? 8 : 4;
      expect(at(img, x * r, rows[part] * r), `${part} at ${x}`).toEqual([partOf, 1, mirrored ? width * r - 1 : 0, 255]);
    }
    // Beside a slim arm the picture is empty.
    if (slim) expect(at(img, 0, 8)[3]).toBe(0);
  });

  it("draws the outer layer over the inner one", () => {
    const img = skinFrontPixels(paintFront(64, 64, false, true));
    expect(at(img, 4, 8)).toEqual([PARTS.body, 2, 0, 255]);
    expect(at(img, 4, 0)).toEqual([PARTS.head, 1, 0, 255]);
  });

  it("refuses a skin smaller than 64 x 32", () => {
    expect(() => skinFrontPixels(makeSkin(32, 32))).toThrow("Unexpected skin size 32x32");
  });
});

describe("looking for heads and skins", () => {
  it("crops the Ely.by skin file when the command fails or answers null, and falls back on a bad skin", async () => {
    const skin = makeSkin(64, 32, (set) => set(8, 8, [5, 6, 7, 255]));
    const fetched = fakePictures({ "http://ely-skins.test/skins/n%C3%A9%20x.png": skin, "http://ely-skins.test/skins/tiny.png": makeSkin(32, 32) });
    fakeBridge({ get_ely_avatar: () => Promise.reject("boom") });
    expect(await elyHeadAvatar("né x", FALLBACK, 16)).toBe("data:test/face,16x16:5.6.7.255");
    expect(fetched).toEqual(["http://ely-skins.test/skins/n%C3%A9%20x.png no-store"]);
    fakeBridge({ get_ely_avatar: () => null });
    expect(await elyHeadAvatar("tiny", FALLBACK)).toBe(FALLBACK);
    expect(await elyHeadAvatar("   ", FALLBACK)).toBe(FALLBACK);
  });

  it("tries Ely.by, then the Minecraft uuid, and gives the nickname's letter when both have nothing", async () => {
    const bridge = fakeBridge({ get_ely_avatar: () => null, get_mc_avatar: () => null });
    fakePictures({});
    const letter = await nicknameAvatar({ nickname: "zed", ely_username: "zed", mc_uuid: "u-1" });
    expect(svgText(letter)).toContain(">Z</text>");
    expect(bridge.calls.map((c) => c.cmd).filter((c) => c !== "get_page_origins")).toEqual(["get_ely_avatar", "get_mc_avatar"]);
    expect(await nicknameAvatar({ nickname: "" })).toBe(letterAvatar("?"));
    expect(bridge.of("get_mc_avatar")).toEqual([{ uuid: "u-1" }]);
  });

  it("asks the back end once per identity while a lookup runs, and again once it has ended without a head", async () => {
    let answer: ((v: string | null) => void) | null = null;
    const held = () => new Promise<string | null>((r) => (answer = r));
    const bridge = fakeBridge({ get_mc_avatar: () => (answer ? null : held()), get_ely_avatar: () => null });
    fakePictures({});
    const asked = [
      profileHeadAvatar(identity({ mc_uuid: "u-1" }), FALLBACK),
      nicknameAvatar({ nickname: "a", mc_uuid: "u-1" }),
      profileHeadAvatar(identity({ mc_uuid: "u-1" }), FALLBACK, 24),
    ];
    await vi.waitFor(() => expect(bridge.of("get_mc_avatar")).toHaveLength(1));
    answer!(null);
    const [first, second, third] = await Promise.all(asked);
    expect([first, third]).toEqual([FALLBACK, FALLBACK]);
    expect(svgText(second)).toContain(">A</text>");
    expect(await profileHeadAvatar(identity({ mc_uuid: "u-1" }), FALLBACK)).toBe(FALLBACK);
    expect(bridge.of("get_mc_avatar")).toHaveLength(2);
    // Two Ely.by lookups of one name in two spellings share one as well.
    await Promise.all([elyHeadAvatar("Zed", FALLBACK), elyHeadAvatar(" zed", FALLBACK)]);
    expect(bridge.of("get_ely_avatar")).toHaveLength(1);
  });

  it("finds the preview skin in order: Ely.by skin, Minecraft skin, full-body render, Ely.by file, default", async () => {
    vi.stubGlobal("URL", Object.assign(Object.create(URL), { createObjectURL: () => "blob:made" }));
    const fetched = fakePictures({ "http://render.test/full/512/abcd.png": makeSkin(64, 64) });
    fakeBridge({ get_ely_skin: () => "ely-skin", get_mc_skin: () => null });
    expect(await resolveSkinTexture(identity({ ely_username: "a", mc_uuid: "ab-cd" }))).toBe("ely-skin");
    fakeBridge({ get_ely_skin: () => null, get_mc_skin: () => "mc-skin" });
    expect(await resolveSkinTexture(identity({ ely_username: "a", mc_uuid: "ab-cd" }))).toBe("mc-skin");
    fakeBridge({ get_mc_skin: () => Promise.reject("down") });
    expect(await resolveSkinTexture(identity({ mc_uuid: "ab-cd" }))).toBe("blob:made");
    expect(fetched).toEqual(["http://render.test/full/512/abcd.png no-store"]);
    fakeBridge({ get_ely_skin: () => null });
    await expect(resolveSkinTexture(identity({ ely_username: "nobody" }))).rejects.toThrow("Skin request failed: 404");
    expect(await resolveSkinTexture(identity({ nickname: "x" }))).toBe("/launcher-assets/steve.png");
  });

  it("applies another player's skin by trimmed name; blank and unknown names are its own failures", async () => {
    const bridge = fakeBridge({ apply_mc_skin_by_username: (a) => (a.username === "known" ? "data:skin" : null) });
    expect(await applySkinByUsername("  known ")).toBe("data:skin");
    await expect(applySkinByUsername("ghost")).rejects.toEqual(new SkinOperationError("Player not found"));
    await expect(applySkinByUsername("   ")).rejects.toBeInstanceOf(SkinOperationError);
    expect(bridge.of("apply_mc_skin_by_username")).toEqual([{ username: "known" }, { username: "ghost" }]);
    fakeBridge({ apply_mc_skin_by_username: () => Promise.reject("Player 'x' was not found upstream") });
    const refusal = await applySkinByUsername("x").catch((e: unknown) => e);
    expect(refusal).toBe("Player 'x' was not found upstream");
  });
});

describe("PlayerAvatar", () => {
  let root: Root | null = null;
  let host: HTMLElement;
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    host?.remove();
  });
  const shown = () => host.querySelector("img")!.getAttribute("src");
  async function render(el: React.ReactElement) {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    await act(async () => root!.render(el));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
  }

  it("shows the default skin's face for an offline account whatever its name, with a grey ring", async () => {
    const bridge = fakeBridge({});
    fakePictures({ "/launcher-assets/steve.png": makeSkin(64, 64, (set) => set(8, 8, [9, 8, 7, 255])) });
    await render(<PlayerAvatar username="Alex" kind="offline" size={40} />);
    expect(shown()).toBe("data:test/face,40x40:9.8.7.255");
    expect(bridge.calls).toEqual([]);
    expect(host.querySelector("span")!.style.boxShadow).toContain("rgba(255,255,255,0.35)");
  });

  it("keeps the letter for a Microsoft identity whose avatar command answers null, and for a blank name", async () => {
    fakeBridge({ get_mc_avatar: () => null });
    await render(<PlayerAvatar username="steve" kind="microsoft" identity={identity({ nickname: "steve", mc_uuid: "u1" })} />);
    expect(svgText(shown()!)).toContain(">S</text>");
    expect(host.querySelector("span")!.style.boxShadow).toContain("#3b82f6");
    act(() => root?.unmount());
    const bridge = fakeBridge({});
    await render(<PlayerAvatar username="  " kind="ely" />);
    expect(shown()).toBe(letterAvatar("?"));
    expect(bridge.calls).toEqual([]);
  });

  it("drops a head that arrives after the name changed", async () => {
    const answers: Record<string, (v: string) => void> = {};
    fakeBridge({ get_ely_avatar: (a) => new Promise((r) => (answers[a.username as string] = r)) });
    await render(<PlayerAvatar username="first" kind="ely" />);
    await act(async () => root!.render(<PlayerAvatar username="second" kind="ely" />));
    await act(async () => answers.first!("data:first"));
    expect(svgText(shown()!)).toContain(">S</text>");
    await act(async () => answers.second!("data:second"));
    expect(shown()).toBe("data:second");
  });
});

describe("useHeads", () => {
  let root: Root | null = null;
  let host: HTMLElement;
  afterEach(() => {
    act(() => root?.unmount());
    root = null;
    host?.remove();
  });
  function Heads({ subjects }: { subjects: HeadSubject[] }) {
    const heads = useHeads(subjects);
    return <ul>{subjects.map((s) => <li key={s.key} data-key={s.key}>{heads.get(s.key) ?? "-"}</li>)}</ul>;
  }
  const subject = (key: string, mc_uuid: string): HeadSubject => ({ key, nickname: key, ely_username: null, mc_uuid });
  const shownHeads = () => [...host.querySelectorAll("li")].map((li) => li.textContent);

  it("shows each head as it comes while the others' lookups still wait, and keeps them when the list grows", async () => {
    const held: Record<string, (v: string | null) => void> = {};
    fakeBridge({ get_mc_avatar: (a) => new Promise((r) => (held[a.uuid as string] = r)) });
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    const first = [subject("a", "u-a"), subject("b", "u-b"), subject("c", "u-c")];
    await act(async () => root!.render(<Heads subjects={first} />));
    await vi.waitFor(() => expect(Object.keys(held)).toHaveLength(3));
    await act(async () => held["u-b"]!("data:b"));
    expect(shownHeads()).toEqual(["-", "data:b", "-"]);
    await act(async () => held["u-a"]!("data:a"));
    expect(shownHeads()).toEqual(["data:a", "data:b", "-"]);

    // One more person: the heads already shown stay while the new lookups run; the one who left goes.
    await act(async () => root!.render(<Heads subjects={[subject("a", "u-a"), subject("b", "u-b"), subject("d", "u-d")]} />));
    expect(shownHeads()).toEqual(["data:a", "data:b", "-"]);
    await act(async () => held["u-d"]!("data:d"));
    expect(shownHeads()).toEqual(["data:a", "data:b", "data:d"]);
    await act(async () => held["u-c"]!("data:c"));
    expect(shownHeads()).toEqual(["data:a", "data:b", "data:d"]);
  });
});

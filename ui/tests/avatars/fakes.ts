// A command table standing in for the back end, and a codec that "decodes" blobs whose text names a
// picture made by the test, so that the avatar code runs without a canvas.
import { vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { resetPageOriginsForTests } from "../../src/bridge/origins";
import { setImageCodecForTests, type RgbaImage } from "../../src/components/avatars";

export const ORIGINS = {
  news: "http://news.test",
  news_mirror: "http://news-mirror.test",
  platform_api: "http://platform.test",
  modrinth_api: "http://modrinth.test",
  ely_account: "http://ely-account.test",
  ely_auth: "http://ely-auth.test",
  ely_skins: "http://ely-skins.test",
  skin_render: "http://render.test",
  forge_mirror: "http://forge.test",
};

type Handler = (args: Record<string, unknown>) => unknown;

export function fakeBridge(handlers: Record<string, Handler>) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const all: Record<string, Handler> = { get_page_origins: () => ORIGINS, ...handlers };
  const transport = {
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      const h = all[cmd];
      if (!h) throw `Command ${cmd} not found`;
      return h(args);
    },
    listen: () => () => undefined,
  };
  // Also on the window, where a freshly loaded bridge module (a "reload") finds it.
  window.__TARNWICK_FAKE_BRIDGE__ = transport;
  setTransportForTests(transport);
  return { calls, of: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args) };
}

/** A skin of the given size, every pixel `fill`, with the callback painting single texels. */
export function makeSkin(width: number, height: number, paint?: (set: (x: number, y: number, rgba: number[]) => void) => void): RgbaImage {
  const data = new Uint8ClampedArray(width * height * 4);
  const set = (x: number, y: number, rgba: number[]) => data.set(rgba, (y * width + x) * 4);
  paint?.(set);
  return { width, height, data };
}

/**
 * Routes fetch to the pictures named here; the codec decodes them back and encodes a face as
 * "data:test/face," + the RGBA of its first pixel and its size, which the tests read back.
 */
export function fakePictures(pictures: Record<string, RgbaImage | number>) {
  const fetched: string[] = [];
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    fetched.push(`${url} ${init?.cache ?? ""}`);
    const p = pictures[url];
    if (p === undefined || typeof p === "number") return new Response("", { status: typeof p === "number" ? p : 404 });
    return new Response(url, { status: 200 });
  });
  setImageCodecForTests({
    decode: async (blob) => {
      const p = pictures[await blob.text()];
      if (!p || typeof p === "number") throw new Error("not a picture");
      return p;
    },
    encodePng: (img) => `data:test/face,${img.width}x${img.height}:${[...img.data.subarray(0, 4)].join(".")}`,
  });
  return fetched;
}

export function resetFakes() {
  setTransportForTests(null);
  delete window.__TARNWICK_FAKE_BRIDGE__;
  setImageCodecForTests(null);
  resetPageOriginsForTests();
  vi.unstubAllGlobals();
}

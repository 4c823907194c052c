import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryCache } from "../../src/components/memoryCache";
import {
  cachedBanners,
  extractServerAddress,
  fetchFromMirrors,
  loadBanners,
  mirrorUrlsFor,
  normalizeBanners,
  parseLenientJson,
  resolveNewsAsset,
  stripBanners,
  firstPopupBanner,
  newsMirrorBases,
  DEFAULT_NEWS_MIRROR_BASES,
} from "../../src/screens/play/news";
import { setTransportForTests } from "../../src/bridge";
import { loadPageOrigins, resetPageOriginsForTests } from "../../src/bridge/origins";

const RAW = "https://raw.example/news/main/";
const CDN = "https://cdn.example/news@main/";

/** The back end's address table names the two news bases (without their final slash). */
function answerOrigins(origins: Record<string, string> | null) {
  resetPageOriginsForTests();
  setTransportForTests({
    invoke: (cmd) => (cmd === "get_page_origins" && origins ? Promise.resolve(origins) : Promise.reject(`Command ${cmd} not found`)),
    listen: () => () => undefined,
  });
}

beforeEach(async () => {
  answerOrigins({ news: RAW.slice(0, -1), news_mirror: CDN.slice(0, -1) });
  await loadPageOrigins();
  MemoryCache.clear();
});
afterEach(() => {
  setTransportForTests(null);
  resetPageOriginsForTests();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** A fetch that answers by address prefix: a body text, a status, or a network failure. */
function stubFetch(answers: Record<string, string | number | "network" | "hang" | "stall-after-head" | { html: string }>) {
  const seen: string[] = [];
  const fetchMock = vi.fn((url: string, init?: RequestInit) => {
    seen.push(url);
    const key = Object.keys(answers).find((k) => url.startsWith(k));
    const a = key === undefined ? "network" : answers[key];
    if (a === "network") return Promise.reject(new TypeError("Failed to fetch"));
    if (a === "hang") {
      return new Promise<Response>((_, reject) => init?.signal?.addEventListener("abort", () => reject(new DOMException("Aborted", "AbortError"))));
    }
    if (a === "stall-after-head") return Promise.resolve(new Response(new ReadableStream({ start: (c) => c.enqueue(new TextEncoder().encode("[{")) }), { status: 200 }));
    if (typeof a === "object") return Promise.resolve(new Response(a.html, { status: 200, headers: { "content-type": "text/html" } }));
    if (typeof a === "number") return Promise.resolve(new Response("", { status: a }));
    return Promise.resolve(new Response(a, { status: 200 }));
  });
  vi.stubGlobal("fetch", fetchMock);
  return { seen, fetchMock };
}

describe("lenient JSON", () => {
  it("puts in the commas missing between items on separate lines", () => {
    const text = `{"banners": [
      {"imageUrl": "a.png", "title": "A"
       "ip": "x", "n": 5
       "ok": true
       "x": null
       "list": [1]
      }
      {"imageUrl": "b.png"}
    ],
    "grid": [[1]
    [2]]}`;
    expect(parseLenientJson(text)).toEqual({
      banners: [{ imageUrl: "a.png", title: "A", ip: "x", n: 5, ok: true, x: null, list: [1] }, { imageUrl: "b.png" }],
      grid: [[1], [2]],
    });
  });

  it("leaves texts alone and still fails on what it cannot mend", () => {
    expect(parseLenientJson(`{"a": "}\\n{"}`)).toEqual({ a: "}\n{" });
    expect(() => parseLenientJson(`{"a": 1 "b": 2}`)).toThrow();
  });
});

describe("banners", () => {
  it("read an array, an object with banners, or a single banner, and keep every key", () => {
    expect(normalizeBanners({ imageUrl: "one.png", extra: 1 })).toEqual([{ imageUrl: "one.png", extra: 1 }]);
    expect(normalizeBanners({ banners: [{ imageUrl: " " }, { title: "no picture" }, { imageUrl: "ok.png", type: "  popup " }] })).toEqual([
      { imageUrl: "ok.png", type: "popup" },
    ]);
    expect(normalizeBanners("nothing")).toEqual([]);
  });

  it.each([
    [{ ip: "HTTPS://Play.Example.org:25570/path?x#y" }, "Play.Example.org:25570"],
    [{ serverIp: " mc.example.net " }, "mc.example.net"],
    [{ ip: 5, IP: "", Ip: "http://third.example" }, "third.example"],
    [{ ip: "   " }, ""],
  ])("take the server address of %o", (banner, address) => {
    expect(extractServerAddress(banner)).toBe(address);
  });

  it("resolve pictures under the raw-content base, with or without a leading ./ or /", () => {
    expect(resolveNewsAsset("./img/a.png")).toBe(`${RAW}img/a.png`);
    expect(resolveNewsAsset("/img/a.png")).toBe(`${RAW}img/a.png`);
    expect(resolveNewsAsset(" HTTPS://elsewhere.example/x.png ")).toBe("HTTPS://elsewhere.example/x.png");
    expect(resolveNewsAsset("")).toBe("");
  });

  it("keep popups out of the strip but in the list", () => {
    const list = normalizeBanners([{ imageUrl: "a.png" }, { imageUrl: "p.png", type: "Popup" }]);
    expect(stripBanners(list).map((b) => b.imageUrl)).toEqual(["a.png"]);
    expect(firstPopupBanner(list)?.imageUrl).toBe("p.png");
  });
});

describe("fetching over the mirrors", () => {
  it("asks both bases for one file with one cache-busting time", () => {
    expect(mirrorUrlsFor("./banner.json", 42)).toEqual([`${RAW}banner.json?t=42`, `${CDN}banner.json?t=42`]);
  });

  it("goes on to the mirror after a bad status and fails with the last error", async () => {
    const { seen } = stubFetch({ [RAW]: 503, [CDN]: "{}" });
    const response = await fetchFromMirrors(mirrorUrlsFor("banner.json", 1));
    expect(await response.text()).toBe("{}");
    expect(seen).toHaveLength(2);
    stubFetch({ [RAW]: "network", [CDN]: 404 });
    await expect(fetchFromMirrors(mirrorUrlsFor("banner.json", 1))).rejects.toThrow(`HTTP 404 for ${CDN}banner.json?t=1`);
    await expect(fetchFromMirrors([])).rejects.toThrow("All mirrors failed");
  });

  it("waits 5 seconds for a silent first host before the mirror is asked", async () => {
    vi.useFakeTimers();
    const { seen } = stubFetch({ [RAW]: "hang", [CDN]: "[]" });
    const done = fetchFromMirrors(mirrorUrlsFor("banner.json", 1));
    await vi.advanceTimersByTimeAsync(4_999);
    expect(seen).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await (await done).text()).toBe("[]");
    expect(seen).toHaveLength(2);
  });

  it.each([
    ["stalls after its head", "stall-after-head", 5_000],
    ["answers a login page", { html: "<!doctype html><title>Sign in to the network</title>" }, 0],
  ] as const)("gives the file to the mirror when the first host %s", async (_, first, wait) => {
    vi.useFakeTimers();
    const { seen } = stubFetch({ [RAW]: first, [CDN]: `[{"imageUrl": "mirror.png"}]` });
    const done = loadBanners();
    await vi.advanceTimersByTimeAsync(wait);
    expect(await done).toEqual([{ imageUrl: "mirror.png" }]);
    expect(seen).toEqual([expect.stringMatching(`^${RAW}`), expect.stringMatching(`^${CDN}`)]);
  });

  it("fails with the time-out when every host stalls after its head, and leaves the cache alone", async () => {
    vi.useFakeTimers();
    stubFetch({ [RAW]: "stall-after-head", [CDN]: "stall-after-head" });
    const done = loadBanners();
    const failed = expect(done).rejects.toMatchObject({ name: "TimeoutError" });
    await vi.advanceTimersByTimeAsync(10_000);
    await failed;
    expect(cachedBanners()).toBeUndefined();
  });

  it("stops with an abort error when the caller aborts", async () => {
    stubFetch({ [RAW]: "hang", [CDN]: "[]" });
    const controller = new AbortController();
    const done = fetchFromMirrors(mirrorUrlsFor("banner.json", 1), { signal: controller.signal });
    controller.abort();
    await expect(done).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("loading the banners and their cache", () => {
  it("mends two strings on separate lines anywhere, caches the list, and fails on no usable banner", async () => {
    stubFetch({ [RAW]: `[{"imageUrl": "a.png", "title": "x", "tags": ["one"\n"two"]}]` });
    expect(await loadBanners()).toEqual([{ imageUrl: "a.png", title: "x", tags: ["one", "two"] }]);
    expect(cachedBanners()).toHaveLength(1);
    // A file without a usable banner is a failed attempt: the mirror is asked, and its failure is the answer.
    stubFetch({ [RAW]: `{"banners": []}`, [CDN]: `{"banners": []}` });
    await expect(loadBanners()).rejects.toThrow("Invalid banner format");
    stubFetch({ [RAW]: `{not json` });
    await expect(loadBanners()).rejects.toThrow();
    // A failed load leaves the cache as it was.
    expect(cachedBanners()).toHaveLength(1);
  });

  it("reads a list cached 299 seconds ago, not one 301 seconds old, which stays for a longer limit", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-05-01T10:00:00Z"));
    stubFetch({ [RAW]: `{"imageUrl": "a.png"}` });
    await loadBanners();
    vi.setSystemTime(new Date("2026-05-01T10:04:59Z"));
    expect(cachedBanners()).toHaveLength(1);
    vi.setSystemTime(new Date("2026-05-01T10:05:01Z"));
    expect(cachedBanners()).toBeUndefined();
    expect(cachedBanners(600_000)).toHaveLength(1);
  });
});

describe("the news bases", () => {
  it("come from the back end's address table, else stay the defaults", async () => {
    expect(newsMirrorBases()).toEqual([RAW, CDN]);
    answerOrigins(null);
    await expect(loadPageOrigins()).rejects.toMatch("not found");
    expect(newsMirrorBases()).toEqual(DEFAULT_NEWS_MIRROR_BASES);
  });
});

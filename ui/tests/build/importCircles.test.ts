// The page's modules import each other in layers: no module reaches itself again through its imports.
import { describe, expect, it } from "vitest";
import { DEFAULT_SOURCE_DIR, findCircles, importGraph } from "../../scripts/check-import-circles.mjs";

const fixture = DEFAULT_SOURCE_DIR.replace(/src$/, "tests/build/import-circle");

describe("import circles", () => {
  it("follows type-only imports, folders and .tsx files, and leaves packages out", () => {
    const graph = importGraph(fixture);
    expect(Object.fromEntries(graph)).toEqual({ "a.ts": ["b.tsx"], "b.tsx": ["c/index.ts"], "c/index.ts": ["a.ts", "leaf.ts"], "leaf.ts": [] });
    expect(findCircles(graph)).toEqual([["a.ts", "b.tsx", "c/index.ts", "a.ts"]]);
  });

  it.each([
    ["none", { a: ["b"], b: [] }, []],
    ["a module importing itself", { a: ["a"] }, [["a", "a"]]],
    ["two apart, each loop from its first module", { a: ["b"], b: ["a"], c: ["d"], d: ["e"], e: ["c", "a"] }, [["a", "b", "a"], ["c", "d", "e", "c"]]],
    ["the shortest loop of a tangle", { a: ["b", "c"], b: ["c"], c: ["a"] }, [["a", "c", "a"]]],
  ] as const)("%s", (_name, edges, circles) => {
    expect(findCircles(new Map(Object.entries(edges)))).toEqual(circles);
  });

  it("are none in the page's sources", () => {
    expect(findCircles(importGraph()).map((circle) => circle.join(" -> "))).toEqual([]);
  });
});

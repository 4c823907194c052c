import { describe, expect, it } from "vitest";
import { firstMrpack, pointInRect, readFileDrag } from "../../src/screens/modpacks/fileDrag";

describe("file drags from the system", () => {
  it("read the shell's steps, dropping what is not a path or a position", () => {
    expect(readFileDrag({ kind: "drop", paths: ["/a.jar", 3, "", "/b.zip"], position: { x: 10, y: 20 } })).toEqual({
      kind: "drop",
      paths: ["/a.jar", "/b.zip"],
      position: { x: 10, y: 20 },
    });
    expect(readFileDrag({ kind: "leave" })).toEqual({ kind: "leave", paths: [], position: null });
    expect(readFileDrag({ kind: "over", paths: "/a.jar", position: { x: Number.NaN, y: 1 } })).toEqual({ kind: "over", paths: [], position: null });
    expect(readFileDrag({ kind: "hover" })).toBeNull();
    expect(readFileDrag({})).toBeNull();
  });

  it("test physical positions against page rectangles, edges included", () => {
    const rect = { left: 100, top: 50, right: 300, bottom: 150 };
    const cases: Array<[{ x: number; y: number } | null, number, boolean]> = [
      [{ x: 200, y: 100 }, 2, true], // 100, 50: the top left corner
      [{ x: 600, y: 300 }, 2, true], // 300, 150: the bottom right corner
      [{ x: 601, y: 300 }, 2, false],
      [{ x: 250, y: 100 }, 1, true],
      [{ x: 250, y: 100 }, 1.5, true],
      [{ x: 99, y: 100 }, 1, false],
      [null, 1, false],
    ];
    for (const [position, scale, inside] of cases) expect(pointInRect(position, scale, rect), JSON.stringify([position, scale])).toBe(inside);
    expect(pointInRect({ x: 1, y: 1 }, 1, null)).toBe(false);
  });

  it("pick the first pack among dropped files, whatever the case of its extension", () => {
    expect(firstMrpack(["/a/readme.txt", "/a/Pack.MRPACK", "/a/b.mrpack"])).toBe("/a/Pack.MRPACK");
    expect(firstMrpack(["/a/mrpack.zip", "/a/x.mrpack.bak"])).toBeNull();
  });
});

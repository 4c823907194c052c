import { describe, expect, it } from "vitest";

// Screens stand on components, the bridge, the platform and rooms clients, the texts, the state contexts,
// the guarded page storage and the one time limit of page work; the shell's insides are its own.
const sources = import.meta.glob("../../src/screens/**/*.{ts,tsx}", { query: "?raw", import: "default", eager: true }) as Record<
  string,
  string
>;

const importsOf = (source: string) => [...source.matchAll(/\b(?:import|export)\b[^"']*?from\s*["']([^"']+)["']|\bimport\(\s*["']([^"']+)["']\s*\)/g)].map((m) => m[1] ?? m[2]);

describe("screens", () => {
  it("are found by the scan", () => {
    expect(Object.keys(sources).some((f) => f.endsWith("/PlayTab.tsx"))).toBe(true);
    expect(importsOf(sources["../../src/screens/PlayTab.tsx"])).toContain("../bridge");
  });

  it("import nothing from the shell", () => {
    const offending = Object.entries(sources).flatMap(([file, source]) =>
      importsOf(source)
        .filter((target) => /(^|\/)shell(\/|$)/.test(target))
        .map((target) => `${file} imports ${target}`),
    );
    expect(offending).toEqual([]);
  });

  it("reach outside their folder only into components, the bridge, the platform and rooms clients, the texts, the contexts, the storage and the time limit", () => {
    // Targets are resolved against the importing file, so screens in sub-folders are held to the
    // same rule; other screens' folders are within reach.
    const allowed = /^src\/(components|bridge|i18n|platform|rooms|screens)(\/|$)|^src\/state\/(contexts|storage|deadline)$/;
    const resolve = (file: string, target: string) => {
      const parts = file.replace(/^(\.\.\/)+/, "").split("/").slice(0, -1);
      for (const seg of target.split("/")) {
        if (seg === "..") parts.pop();
        else if (seg !== ".") parts.push(seg);
      }
      return parts.join("/");
    };
    const outside = Object.entries(sources).flatMap(([file, source]) =>
      importsOf(source)
        .filter((target) => target.startsWith("../") && !allowed.test(resolve(file, target)))
        .map((target) => `${file} imports ${target}`),
    );
    expect(outside).toEqual([]);
  });
});

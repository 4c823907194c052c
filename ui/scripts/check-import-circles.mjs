// Import circles among the page's modules. Every import counts, type-only ones included: a circle
// of types alone still ties the modules' layers together. TypeScript reads each file's imports and
// resolves them as the build does; only modules inside the folder are followed.
//
// Run: node scripts/check-import-circles.mjs [folder]   (default: ui/src; exit 1 on a circle)
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import ts from "typescript";

export const DEFAULT_SOURCE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), "../src");
const SOURCE = /\.(ts|tsx|mts|js|jsx|mjs)$/;
const OPTIONS = { module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler, jsx: ts.JsxEmit.ReactJSX, allowJs: true, resolveJsonModule: true };

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return SOURCE.test(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

/** Module -> the modules it imports, for every source file below `dir` (paths relative to it, "/"). */
export function importGraph(dir = DEFAULT_SOURCE_DIR) {
  const root = resolve(dir);
  const name = (path) => relative(root, path).split(sep).join("/");
  const graph = new Map();
  for (const file of sourceFiles(root)) {
    const { importedFiles } = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
    const targets = new Set();
    for (const { fileName } of importedFiles) {
      const resolved = ts.resolveModuleName(fileName, file, OPTIONS, ts.sys).resolvedModule?.resolvedFileName;
      if (resolved && resolve(resolved).startsWith(root + sep) && SOURCE.test(resolved)) targets.add(name(resolve(resolved)));
    }
    graph.set(name(file), [...targets].sort());
  }
  return graph;
}

/**
 * Every circle of `graph` (module -> imported modules), one per group of modules that reach each
 * other: the shortest loop through the group's first module, ending where it starts.
 */
export function findCircles(graph) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  let next = 0;
  const visit = (node) => {
    index.set(node, next);
    low.set(node, next++);
    stack.push(node);
    onStack.add(node);
    for (const to of graph.get(node) ?? []) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node), low.get(to)));
      } else if (onStack.has(to)) low.set(node, Math.min(low.get(node), index.get(to)));
    }
    if (low.get(node) !== index.get(node)) return;
    const group = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      group.push(member);
    } while (member !== node);
    if (group.length > 1 || (graph.get(node) ?? []).includes(node)) groups.push(group.sort());
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node);
  return groups.sort((a, b) => a[0].localeCompare(b[0])).map((group) => loopThrough(graph, group));
}

function loopThrough(graph, group) {
  const members = new Set(group);
  const start = group[0];
  const cameFrom = new Map([[start, null]]);
  const queue = [start];
  while (queue.length > 0) {
    const node = queue.shift();
    for (const to of graph.get(node) ?? []) {
      if (to === start) {
        const path = [start];
        for (let at = node; at !== start; at = cameFrom.get(at)) path.splice(1, 0, at);
        return [...path, start];
      }
      if (members.has(to) && !cameFrom.has(to)) {
        cameFrom.set(to, node);
        queue.push(to);
      }
    }
  }
  return group;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const circles = findCircles(importGraph(process.argv[2] ?? DEFAULT_SOURCE_DIR));
  for (const circle of circles) console.error(circle.join(" -> "));
  console.log(`${circles.length} import circles`);
  process.exit(circles.length > 0 ? 1 : 0);
}

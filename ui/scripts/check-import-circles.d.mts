// Types of check-import-circles.mjs for the TypeScript tests that call it.
export declare const DEFAULT_SOURCE_DIR: string;
export declare function importGraph(dir?: string): Map<string, string[]>;
export declare function findCircles(graph: Map<string, readonly string[]>): string[][];

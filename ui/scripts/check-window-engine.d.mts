// Types of check-window-engine.mjs for the TypeScript tests that call it.
export declare function styleFindings(css: string, file?: string): string[];

// Types of window-engine.mjs and check-window-engine.mjs for the TypeScript tests that call them.
export declare const WINDOW_ENGINE_CHROME: number;
export declare const WINDOW_ENGINE_TARGET: string;
export declare const COLOR_MIX_SUPPORTS: string;
export declare function installedEngineChrome(library?: string): number | null;
export declare function mixFallback(argsText: string): string;
export declare function withoutColorMix(value: string): string;
export declare function colorMixFallbacks(): unknown;
export declare function colorMixFallbacksForVite(): unknown;

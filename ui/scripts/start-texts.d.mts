// Types of start-texts.mjs for the TypeScript tests that call it.
export declare const START_TEXT_KEYS: string[];
export declare function startTexts(read?: (language: string) => unknown): Record<string, Record<string, string>>;
export declare function startTextsForVite(): unknown;

// Types of check-i18n.mjs for the TypeScript tests that call it.
export declare const LANGUAGES: readonly ["ru", "en", "de", "es"];
export declare const DEFAULT_LOCALES_DIR: string;
export interface CheckResult {
  problems: string[];
  counts: Record<string, number>;
}
export declare function parseKeyList(text: string): { keys: Map<string, Set<string>>; problems: string[] };
export declare function flattenTree(tree: object, problems: string[], language: string, prefix?: string): Map<string, string>;
export declare function placeholderNames(text: string): string[];
export declare function checkDictionaries(dictionaries: Record<string, unknown>, keyList: Map<string, Set<string>>): CheckResult;
export declare function checkLocalesDir(dir?: string): CheckResult & { keyCount: number };

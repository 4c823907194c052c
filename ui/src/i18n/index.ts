export * from "./languages";
export { DICTIONARIES, isDictionaryLoaded, loadAllDictionaries, loadDictionary, type DictionaryTree } from "./dictionaries";
export {
  interpolateText,
  lookupText,
  translateKey,
  translatorFor,
  type TranslationParams,
  type Translator,
} from "./translate";
export { formatByteSize, formatPlaytimeLong, formatPlaytimeShort, type ZeroSizeStyle } from "./format";

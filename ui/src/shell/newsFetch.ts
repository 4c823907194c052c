// The news repository's fetch over its mirrors, shared with the Play tab's banners.
export { fetchFromMirrors, isAbortError, mirrorUrlsFor, newsBasesReady } from "../screens/play/news";

// The start texts of every interface language, written from the dictionaries when the page is built
// (scripts/start-texts.mjs).
declare module "virtual:start-texts" {
  const texts: Record<"ru" | "en" | "de" | "es", Record<"common.loading", string>>;
  export default texts;
}

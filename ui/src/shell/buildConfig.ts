// Addresses fixed for this build of the launcher.

export const COMMUNITY_LINKS = {
  discord: "https://discord.gg/tarnwick",
  telegram: "https://t.me/tarnwick",
} as const;

/** The outside icon site whose line icons the interface follows. */
export const ICON_SITE_URL = "https://lucide.dev";

/** The news repository's two bases live with the news reading of the Play tab. */
export { DEFAULT_NEWS_MIRROR_BASES, newsMirrorBases } from "../screens/play/news";


/** The content sites a project page opens in the system browser. */
export { CURSEFORGE_SITE_URL, MODRINTH_SITE_URL } from "../screens/mods/sites";

/** The privacy policy the platform account panel links to. */
export { PRIVACY_POLICY_URL } from "../screens/platform/links";

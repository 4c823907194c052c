// Addresses fixed for this build of the launcher.

export const COMMUNITY_LINKS = {
  discord: "https://discord.gg/tarnwick",
  telegram: "https://t.me/tarnwick",
} as const;

/** The outside icon site whose line icons the interface follows. */
export const ICON_SITE_URL = "https://lucide.dev";

/** The news repository, first on the raw-content host, then on the CDN mirror. */
export const NEWS_MIRROR_BASES = [
  "https://raw.githubusercontent.com/pellmore/tarnwick-news/main/",
  "https://cdn.jsdelivr.net/gh/pellmore/tarnwick-news@main/",
] as const;

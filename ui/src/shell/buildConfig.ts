// Addresses fixed for this build of the launcher.

export const COMMUNITY_LINKS = {
  discord: "https://discord.gg/tarnwick",
  telegram: "https://t.me/tarnwick",
} as const;

/** The outside icon site whose line icons the interface follows. */
export const ICON_SITE_URL = "https://lucide.dev";

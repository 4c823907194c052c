// The Discord presence texts for the current screen and game.
import type { Translator } from "../i18n";
import type { TabId } from "../screens/host";

export type { TabId };
export type { GameStatus } from "../screens/play/playSession";
import type { GameStatus } from "../screens/play/playSession";

export interface PresenceInput {
  enabled: unknown;
  gameStatus: GameStatus;
  activeTab: TabId;
  selectedProfile: { name?: string | null; loader?: string | null; game_version?: string | null } | null;
  playLoader?: string | null;
  playVersionId?: string | null;
  catalogTitle?: string | null;
}

export type PresenceCall =
  | { cmd: "discord_presence_clear" }
  | { cmd: "discord_presence_update"; args: { details: string; state: string | null; tab: string } };

const LOADER_LABELS: Record<string, string> = {
  fabric: "Fabric",
  forge: "Forge",
  quilt: "Quilt",
  neoforge: "NeoForge",
  vanilla: "Vanilla",
};

const TAB_DETAILS: Record<string, string> = {
  play: "app.discord.play",
  settings: "app.discord.settings",
  mods: "app.discord.mods",
  modpacks: "app.discord.modpacks",
  friends: "app.discord.friends",
  rooms: "app.discord.rooms",
  accounts: "app.discord.accounts",
};

const nonEmpty = (s: string | null | undefined) => (s ?? "").trim();

export function presenceCall(input: PresenceInput, t: Translator): PresenceCall {
  if (input.enabled === false) return { cmd: "discord_presence_clear" };
  const profile = input.selectedProfile;
  if (input.gameStatus === "running") {
    const loader = LOADER_LABELS[(profile?.loader || input.playLoader || "").toLowerCase()] ?? "";
    const gameVersion = nonEmpty(profile?.game_version || input.playVersionId);
    const versionText = [loader, gameVersion].filter(Boolean).join(" · ");
    const name = nonEmpty(profile?.name);
    const state = [name, versionText].filter(Boolean).join(" · ") || "Minecraft";
    return { cmd: "discord_presence_update", args: { details: t("app.discord.playing"), state, tab: "play" } };
  }
  const tab = input.activeTab;
  let state: string | null = null;
  if (tab === "mods") state = nonEmpty(input.catalogTitle) || null;
  if (tab === "modpacks") state = nonEmpty(profile?.name) || null;
  return {
    cmd: "discord_presence_update",
    args: { details: t(TAB_DETAILS[tab] ?? "app.discord.play"), state, tab },
  };
}

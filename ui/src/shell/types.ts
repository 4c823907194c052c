// Records the shell shares with the tabs it hosts.

export interface ProfileSummary {
  id: string;
  name: string;
  game_version: string;
  loader: string;
  loader_version?: string | null;
  icon_path?: string | null;
  created_at?: number | null;
  play_time_seconds?: number | null;
  last_played_at?: number | null;
  mods_count?: number | null;
  resourcepacks_count?: number | null;
  shaderpacks_count?: number | null;
  total_size_bytes?: number | null;
  directory?: string | null;
}

export interface SelectedProfile {
  id: string;
  name: string;
  game_version: string;
  loader: string;
  loader_version?: string | null;
}

export interface LauncherAccount {
  id: string;
  label: string;
  kind: string;
  is_active: boolean;
}

export interface PlayerProfile {
  nickname: string;
  ely_username: string | null;
  ely_uuid: string | null;
  ms_id_token: string | null;
  mc_uuid: string | null;
  mc_username: string | null;
}

export const EMPTY_PLAYER_PROFILE: PlayerProfile = {
  nickname: "",
  ely_username: null,
  ely_uuid: null,
  ms_id_token: null,
  mc_uuid: null,
  mc_username: null,
};

export function toSelectedProfile(p: Partial<ProfileSummary> | null | undefined): SelectedProfile | null {
  if (!p || typeof p.id !== "string" || !p.id) return null;
  return {
    id: p.id,
    name: p.name ?? "",
    game_version: p.game_version ?? "",
    loader: p.loader ?? "vanilla",
    loader_version: p.loader_version ?? null,
  };
}

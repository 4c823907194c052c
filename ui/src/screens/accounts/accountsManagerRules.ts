// The accounts tab's rules that need no screen: the platform panel's view of the profile, the kind
// chip, the linked sign-ins, the skins panel's identity and the Ely.by password box's error.
import type { Profile } from "../../bridge/generated";
import type { PanelLauncherProfile } from "../platform/platformAccountProps";
import type { ElyPasswordOutcome } from "./useElyPasswordSignIn";

export const trim = (v: string | null | undefined) => (v ?? "").trim();
const orNull = (v: string | null | undefined) => trim(v) || null;

/** The active game account as the platform account panel reads it. */
export function panelLauncherProfile(profile: Profile): PanelLauncherProfile {
  return {
    launcher_nickname: null,
    offline_nickname: orNull(profile.nickname),
    ely_username: profile.ely_username,
    microsoft_username: profile.mc_username,
    ely_uuid: profile.ely_uuid,
    mc_uuid: profile.mc_uuid,
  };
}

/** The kind chip's class suffix: an unknown kind shows as offline. */
export function kindChipKind(kind: string): "microsoft" | "ely" | "offline" {
  return kind === "microsoft" || kind === "ely" ? kind : "offline";
}

/** Whether the profile holds a Microsoft sign-in. */
export const hasMicrosoftSignIn = (profile: Pick<Profile, "ms_id_token">) => trim(profile.ms_id_token) !== "";

/** Whether the profile holds an Ely.by sign-in. */
export const hasElySignIn = (profile: Pick<Profile, "ely_username">) => trim(profile.ely_username) !== "";

/** Capes can be chosen only for a Microsoft account with a game id. */
export const capePickerEnabled = (kind: string, mcUuid: string | null | undefined) => kind === "microsoft" && trim(mcUuid) !== "";

/** The skins panel's identity: it is rebuilt from scratch whenever this changes. */
export function skinIdentityOf(accountId: string | null, profile: Pick<Profile, "ely_username" | "mc_uuid" | "nickname">): string {
  return [accountId ?? "", profile.ely_username ?? "", profile.mc_uuid ?? "", profile.nickname].join(":");
}

/** The Ely.by password box's error for an outcome: a key to translate, a text as given, or none. */
export function elyPasswordError(outcome: ElyPasswordOutcome): { key: string } | { text: string } | null {
  if (outcome.kind === "code-rejected") return { key: "onboarding.ely.codeRejected" };
  if (outcome.kind === "refused") return outcome.text ? { text: outcome.text } : { key: "onboarding.ely.errorGeneric" };
  return null;
}

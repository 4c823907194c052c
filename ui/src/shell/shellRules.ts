// The shell's rules that need no screen: stored values read back, which screen a settings record
// opens on, when a message is shown and sounds, and where a tab shows.
import type { Settings } from "../bridge/generated";
import type { NotificationKind } from "../screens/host";
import type { SplitLayout } from "../state/navigationLogic";

export type Screen = "loading" | "onboarding" | "main";

export const isStringArray = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");
export const trimmedText = (v: unknown) => (typeof v === "string" ? v.trim() : "");

/**
 * The screen a settings record opens on: the onboarding when it is forced or not yet done, else the
 * main screen; `markCompleted` when only this machine's flag knew it was done.
 */
export function onboardingScreen(recordCompleted: boolean, forced: boolean, completedHere: boolean): { screen: "onboarding" | "main"; markCompleted: boolean } {
  if (forced) return { screen: "onboarding", markCompleted: false };
  if (recordCompleted) return { screen: "main", markCompleted: false };
  if (completedHere) return { screen: "main", markCompleted: true };
  return { screen: "onboarding", markCompleted: false };
}

/** A plain information message is dropped while the player turned new messages off. */
export const messageMuted = (kind: NotificationKind, current: Settings | null) => !!current && current.notify_new_message === false && kind === "info";

/** A message sounds unless it merged into one already shown or sounds are off; warnings and successes only when asked. */
export function messageSounds(kind: NotificationKind, merged: boolean, current: Settings | null, options?: { sound?: boolean }) {
  const wantsSound = kind === "info" || kind === "error" || options?.sound === true;
  return !merged && current?.ui_sounds_enabled !== false && wantsSound;
}

/** The Settings tab loads the selected profile's values when it comes into view or the profile changes while shown. */
export const settingsTabReloads = (before: { active: boolean; profileId: string | null }, active: boolean, profileId: string | null) =>
  active && (!before.active || before.profileId !== profileId);

/** A tab shows in the split's panes, or as the only tab without a split. */
export const tabShown = (layout: Pick<SplitLayout, "primary" | "secondary"> | null, activeTab: string, tab: string) =>
  layout ? layout.primary === tab || layout.secondary === tab : activeTab === tab;

/** The tabs that always fill the work area, split view or not. */
export const showsSplitPanes = (activeTab: string) => !["rooms", "friends", "accounts"].includes(activeTab);

// The skin panel's rules that need no screen: its texts, which popover a tool button opens, the
// error text a failed change shows, and the name of a picked file.
import { SkinOperationError, type AvatarIdentity } from "../avatars";
import { SkinChangeError, type McAuthSkin } from "./skinApi";

export const SKIN_PANEL_TEXTS = {
  capePickerTitle: "Cape",
  capeNoneLabel: "No cape",
  capeEmptyHint: "You have no capes on this account.",
  capeLoadingLabel: "Loading capes…",
  capeErrorHint: "Failed to load capes.",
  skinByUsernameTitle: "Skin by username",
  skinByUsernamePlaceholder: "Steve",
  skinByUsernameApply: "Apply",
  skinByUsernameReset: "Reset",
  skinByUsernameLoading: "Loading skin…",
  skinByUsernameError: "Failed to load skin.",
  skinByUsernameNotFound: "Player not found.",
  skinUploadTitle: "Upload skin",
  skinUploadPick: "Choose PNG",
  skinUploadApply: "Upload",
  skinUploadLoading: "Uploading skin…",
  skinUploadError: "Failed to upload skin.",
  skinModelStandard: "Standard",
  skinModelSlim: "Slim",
  skinLibraryTitle: "Skin library",
  skinLibraryEmpty: "You have no saved skins on this account.",
  skinLibraryLoading: "Loading skins…",
  skinLibraryError: "Failed to load skins.",
  retryLabel: "Retry",
};
export type SkinPanelTexts = typeof SKIN_PANEL_TEXTS;

export type SkinPanelProps = Partial<SkinPanelTexts> & {
  profile: AvatarIdentity;
  username: string;
  /** The cape menu and the skin tools are enabled. */
  showCapePicker: boolean;
  onSettingsClick?: () => void;
  settingsTitle?: string;
  className?: string;
};

export type Popover = "cape" | "byName" | "upload" | "library" | null;
export type Model = "classic" | "slim";

export const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** The panel's texts: the defaults with each one the caller gave in their place. */
export function panelTexts(given: Partial<SkinPanelTexts>): SkinPanelTexts {
  const T: SkinPanelTexts = { ...SKIN_PANEL_TEXTS };
  for (const k of Object.keys(SKIN_PANEL_TEXTS) as (keyof SkinPanelTexts)[]) if (given[k] !== undefined) T[k] = given[k]!;
  return T;
}

/** A tool button opens its popover, or closes it when it is the one open. */
export const togglePopover = (open: Popover, which: Exclude<Popover, null>): Popover => (open === which ? null : which);

/** What a failed skin-by-name shows: "not found" as its own text, else the refusal's text, else the general one. */
export function byNameErrorText(err: unknown, T: SkinPanelTexts): string {
  if (err instanceof SkinOperationError) return /not found/i.test(err.message) ? T.skinByUsernameNotFound : err.message.trim() || T.skinByUsernameError;
  return T.skinByUsernameError;
}

/** What a failed upload shows: the panel's own failure by its text, anything else as the general one. */
export const uploadErrorText = (e: unknown, T: SkinPanelTexts): string => (e instanceof SkinChangeError ? e.message : T.skinUploadError);

export const skinModelText = (s: McAuthSkin, T: SkinPanelTexts) => (s.variant === "SLIM" ? T.skinModelSlim : T.skinModelStandard);

/** Whose skin the model wears: the last change's, the profile's own, or none yet. */
export const shownSkinSource = (shownSkin: string | null, override: string | null): "override" | "own" | "" => (shownSkin ? (shownSkin === override ? "override" : "own") : "");

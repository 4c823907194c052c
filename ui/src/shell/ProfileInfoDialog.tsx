import type { ProfileSummary } from "../bridge/generated";
import { Dialog, ProfileAvatar } from "../components";
import { formatByteSize, formatPlaytimeLong, localeTagFor } from "../i18n";
import { useLanguage } from "../state/contexts";
import { formatProfileDate, loaderDisplayName } from "./formatting";

export function ProfileInfoDialog({ profile, onClose, launcherVersion }: {
  profile: ProfileSummary | null;
  onClose: () => void;
  launcherVersion?: string | null;
}) {
  const { t, language } = useLanguage();
  if (!profile) return null;
  const locale = localeTagFor(language);
  const loader = loaderDisplayName(profile.loader);
  const loaderVersion = (profile.loader_version ?? "").trim();
  const loaderText = (profile.loader ?? "").toLowerCase() !== "vanilla" && loaderVersion ? `${loader} ${loaderVersion}` : loader;
  const content = [
    profile.mods_count ? t("modpacks.profileInfo.contentMods", { count: profile.mods_count }) : "",
    profile.resourcepacks_count ? t("modpacks.profileInfo.contentResourcepacks", { count: profile.resourcepacks_count }) : "",
    profile.shaderpacks_count ? t("modpacks.profileInfo.contentShaders", { count: profile.shaderpacks_count }) : "",
  ].filter(Boolean);
  const rows: [string, string][] = [
    ["modpacks.profileInfo.gameVersion", profile.game_version ?? ""],
    ["modpacks.profileInfo.loader", loaderText],
    ["modpacks.profileInfo.launcherVersion", launcherVersion ? `v${launcherVersion}` : "—"],
    ["modpacks.profileInfo.playtime", formatPlaytimeLong(language, profile.play_time_seconds ?? 0)],
    ["modpacks.profileInfo.lastPlayedAt", formatProfileDate(profile.last_played_at, locale)],
    ["modpacks.profileInfo.createdAt", formatProfileDate(profile.created_at, locale)],
  ];
  if (typeof profile.total_size_bytes === "number") rows.push(["modpacks.profileInfo.size", formatByteSize(language, profile.total_size_bytes)]);
  if (content.length) rows.push(["modpacks.profileInfo.content", content.join(" · ")]);
  if (profile.directory) rows.push(["modpacks.profileInfo.folder", profile.directory]);
  rows.push(["modpacks.profileInfo.profileId", profile.id]);
  return (
    <Dialog backdropClassName="shell-dialog-backdrop" className="glass-modal shell-dialog" labelledBy="profile-info-title" style={{ zIndex: 50 }} open onClose={onClose}>
      <div className="shell-dialog-head">
        <ProfileAvatar profile={profile} className="mp-avatar profile-info-avatar" />
        <div>
          <h2 id="profile-info-title" className="ui-section">{t("modpacks.profileInfo.title")}</h2>
          <div className="ui-title">{profile.name}</div>
        </div>
        <button type="button" className="ui-modal-close" onClick={onClose} aria-label={t("modpacks.profileInfo.close")} title={t("modpacks.profileInfo.close")}>×</button>
      </div>
      <dl className="profile-info-rows">
        {rows.map(([label, value]) => (
          <div key={label} className="profile-info-row">
            <dt className="ui-meta">{t(label)}</dt>
            <dd className="ui-body">{value}</dd>
          </div>
        ))}
      </dl>
    </Dialog>
  );
}

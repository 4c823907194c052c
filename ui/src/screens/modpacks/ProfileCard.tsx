// One profile in the list: its icon, facts and the Play and Select buttons.
import { useState, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";
import type { ProfileSummary } from "../../bridge/generated";
import { formatByteSize, formatPlaytimeShort, localeTagFor } from "../../i18n";
import { useLanguage } from "../../state/contexts";
import { formatShortDateTime, loaderName } from "./logic";
import { ProfileAvatar, ProfileIconBackdrop } from "./ProfileAvatar";

/** The clock picture: the launcher's own name first, then the plain one, then none. */
export function ClockIcon({ title }: { title: string }) {
  const [src, setSrc] = useState<string | null>("/launcher-assets/cllock.png");
  if (!src) return null;
  return (
    <img
      src={src}
      alt=""
      title={title}
      width={14}
      height={14}
      onError={() => setSrc(src.endsWith("cllock.png") ? "/launcher-assets/clock.png" : null)}
    />
  );
}

/** The facts under a profile's name, shared by the card and the manage view's header. */
export function ProfileFacts({ profile }: { profile: ProfileSummary }) {
  const { t, language } = useLanguage();
  return (
    <>
      <div className="mp-facts ui-meta">
        <span>{[profile.game_version, profile.loader ? loaderName(profile.loader) : null].filter(Boolean).join(" • ")}</span>
        <span className="mp-fact">
          <ClockIcon title={t("modpacks.list.playtimeLabel")} />
          {formatPlaytimeShort(language, profile.play_time_seconds ?? 0)}
        </span>
        <span className="mp-fact">
          <img src="/launcher-assets/mods.png" alt="" width={14} height={14} />
          {t("common.format.modsCount", { count: profile.mods_count ?? 0 })}
        </span>
      </div>
      <div className="mp-facts ui-meta">
        <span className="mp-fact">
          <img src="/launcher-assets/weight.png" alt="" width={14} height={14} />
          {formatByteSize(language, profile.total_size_bytes ?? 0)}
        </span>
        <span>{t("modpacks.list.lastPlayed", { date: formatShortDateTime(profile.last_played_at, localeTagFor(language)) })}</span>
      </div>
    </>
  );
}

export function ProfileCard(props: {
  profile: ProfileSummary;
  selected: boolean;
  multiSelected: boolean;
  pinned: boolean;
  iconVersion: number;
  onClick(e: MouseEvent): void;
  /** Enter or Space on the focused card. */
  onOpen(): void;
  onContextMenu(e: MouseEvent): void;
  onDragStart(e: DragEvent): void;
  onDragEnd(): void;
  onPlay(): void;
  onToggleSelected(): void;
}) {
  const { t } = useLanguage();
  const { profile, selected } = props;
  const frame = props.multiSelected ? "is-multi" : selected ? "is-selected" : "";
  return (
    <div
      className={`mp-card ${frame}`}
      data-profile-card
      data-profile-id={profile.id}
      draggable
      tabIndex={0}
      aria-label={profile.name}
      onClick={props.onClick}
      onKeyDown={(e: KeyboardEvent) => {
        if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
        e.preventDefault();
        props.onOpen();
      }}
      onContextMenu={props.onContextMenu}
      onDragStart={props.onDragStart}
      onDragEnd={props.onDragEnd}
    >
      <ProfileIconBackdrop profileId={profile.id} refreshKey={props.iconVersion} />
      <ProfileAvatar profile={profile} refreshKey={props.iconVersion} />
      <div className="mp-card-body">
        <div className="mp-card-name">
          <span className="ui-subtitle mp-name">{profile.name}</span>
          {props.pinned ? <img src="/launcher-assets/favorite.png" alt="" width={14} height={14} /> : null}
          {selected ? <span className="mp-badge mp-badge-emerald">{t("modpacks.list.activeBadge")}</span> : null}
        </div>
        <ProfileFacts profile={profile} />
      </div>
      <div className="mp-card-buttons" onClick={(e) => e.stopPropagation()}>
        {selected ? (
          <button type="button" className="ui-button ui-button-primary ui-button-sm accent-bg interactive-press" title={t("modpacks.list.playSelectedTitle")} onClick={props.onPlay}>
            {t("modpacks.actions.play")}
          </button>
        ) : null}
        <button
          type="button"
          className={`ui-button ui-button-sm interactive-press ${selected ? "ui-button-secondary" : "ui-button-primary accent-bg"}`}
          onClick={props.onToggleSelected}
        >
          {selected ? t("modpacks.actions.unselect") : t("modpacks.actions.select")}
        </button>
      </div>
    </div>
  );
}

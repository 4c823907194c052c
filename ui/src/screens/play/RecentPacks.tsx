// The four most recently played profiles as cards, with empty slots that lead to the Modpacks tab.
import type { ProfileSummary } from "../../bridge/generated";
import { formatPlaytimeLong, formatPlaytimeShort } from "../../i18n";
import { useLanguage } from "../../state/contexts";
import { ProfileAvatar, ProfileIconBackdrop } from "../modpacks/ProfileAvatar";
import { LOADER_NAMES, asLoader, recentProfiles } from "./playRules";

export interface RecentPacksProps {
  profiles: ProfileSummary[];
  selectedProfileId: string | null;
  onSelect: (profile: ProfileSummary) => void;
  onPlay: (profile: ProfileSummary) => void;
  onOpenModpacks: (profile?: ProfileSummary) => void;
}

export function RecentPacks({ profiles, selectedProfileId, onSelect, onPlay, onOpenModpacks }: RecentPacksProps) {
  const { t, language } = useLanguage();
  const recent = recentProfiles(profiles);
  const empty = Array.from({ length: 4 - recent.length }, (_, i) => i);
  return (
    <section className="play-recent" data-tour="tour-profiles">
      <header className="play-recent-header">
        <h2 className="ui-subtitle">{t("play.home.recentTitle")}</h2>
        <button type="button" className="play-link ui-caption" data-testid="recent-see-all" onClick={() => onOpenModpacks()}>
          {t("play.home.seeAll")}
        </button>
      </header>
      <div className="play-recent-grid">
        {recent.map((p) => {
          const selected = p.id === selectedProfileId;
          const loader = asLoader((p.loader ?? "").toLowerCase());
          return (
            // The card is no button itself: a button under its content selects the profile (a click
            // anywhere on the card reaches it), and the play button sits beside it, not inside.
            <div
              key={p.id}
              className={`play-card ${selected ? "is-selected" : ""}`.trim()}
              data-profile-id={p.id}
              onClick={() => onSelect(p)}
              onDoubleClick={() => onOpenModpacks(p)}
            >
              <button type="button" className="play-card-select" aria-pressed={selected} aria-label={`${p.name}, ${[p.game_version, loader ? LOADER_NAMES[loader] : p.loader].filter(Boolean).join(" · ")}`} data-testid="card-select" />
              <ProfileIconBackdrop profileId={p.id} />
              <ProfileAvatar profile={p} className="mp-avatar play-card-avatar" />
              <div className="play-card-body">
                <div className="play-card-title">
                  <div className="play-card-name">{p.name}</div>
                  {selected ? <span className="play-card-badge">{t("play.home.selectedBadge")}</span> : null}
                    </div>
                <div className="ui-meta play-card-version">{[p.game_version, loader ? LOADER_NAMES[loader] : p.loader].filter(Boolean).join(" · ")}</div>
                <div className="ui-meta play-card-stats">
                  <span className="play-card-time" data-testid="card-playtime" data-seconds={p.play_time_seconds ?? 0} title={formatPlaytimeLong(language, p.play_time_seconds ?? 0)}>
                    <img src="/launcher-assets/clock.png" alt="" aria-hidden="true" />
                    {formatPlaytimeShort(language, p.play_time_seconds ?? 0)}
                  </span>
                  <span>{t("play.home.modsCount", { count: p.mods_count ?? 0 })}</span>
                </div>
              </div>
              <button
                type="button"
                className="play-card-play"
                title={t("play.home.playTitle")}
                aria-label={`${t("play.home.playTitle")}: ${p.name}`}
                data-testid="card-play"
                onClick={(e) => {
                  e.stopPropagation();
                  onPlay(p);
                }}
                onDoubleClick={(e) => e.stopPropagation()}
              >
                <img src="/launcher-assets/play.png" alt="" aria-hidden="true" />
              </button>
            </div>
          );
        })}
        {empty.map((i) =>
          i === 0 ? (
            <button key="first-empty" type="button" className="play-card play-card-empty" data-testid="empty-slot-invite" onClick={() => onOpenModpacks()}>
              <img src="/launcher-assets/modpack_icon.png" alt="" aria-hidden="true" />
              <span className="ui-caption">{profiles.length === 0 ? t("play.home.emptyCreate") : t("play.home.emptySlot")}</span>
            </button>
          ) : (
            <button key={`empty-${i}`} type="button" className="play-card play-card-empty play-card-placeholder" data-testid="empty-slot" aria-label={t("play.home.emptySlot")} onClick={() => onOpenModpacks()} />
          ),
        )}
      </div>
    </section>
  );
}

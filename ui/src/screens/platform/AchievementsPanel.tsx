// A player's achievements: the signed-in player's own (the accounts manager) or another user's (the
// profile card), with the count unlocked, in one column or up to two.
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { Button } from "../../components";
import { useLanguage } from "../../state/contexts";
import { ApiError } from "../../platform/apiClient";
import { achievementText, fetchAchievements, fetchUserAchievements, type PlatformAchievement } from "../../platform/achievements";
import { dateLocaleFor } from "../../platform/socialText";
import { failureText, useStoredAccessToken } from "./usePlatformSession";
import "../../styles/platform.css";

export const ACHIEVEMENTS_ICON = "/launcher-assets/achivements.png";

function dateOf(iso: string | null, language: string): string | null {
  if (!iso) return null;
  const at = Date.parse(iso);
  return Number.isNaN(at) ? null : new Date(at).toLocaleDateString(dateLocaleFor(language));
}

export interface AchievementsPanelProps {
  /** The interface language; the language context's when left out. */
  language?: string;
  compact?: boolean;
  /** Another user's id; absent: the signed-in player. */
  userId?: string | null;
  style?: CSSProperties;
  className?: string;
}

export function AchievementsPanel({ language: given, compact = false, userId = null, style, className = "" }: AchievementsPanelProps) {
  const { t, language: current } = useLanguage();
  const language = given ?? current;
  const token = useStoredAccessToken();
  const [list, setList] = useState<PlatformAchievement[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Only the newest load may settle the list: a sign-out or another user ends the older one's say.
  const generation = useRef(0);

  const load = useCallback(async () => {
    const mine = ++generation.current;
    setLoading(true);
    setError(null);
    try {
      const next = userId ? await fetchUserAchievements(userId) : await fetchAchievements();
      if (generation.current === mine) setList(next);
    } catch (e) {
      if (generation.current === mine) setError(e instanceof ApiError ? e.message : failureText(e));
    } finally {
      if (generation.current === mine) setLoading(false);
    }
  }, [userId]);

  useEffect(() => {
    if (token) {
      void load();
      return;
    }
    generation.current++;
    setList([]);
    setError(null);
    setLoading(false);
  }, [token, load]);

  const root = `platform-achievements ${compact ? "is-compact" : ""} ${className}`.trim();
  if (!token) {
    return (
      <section className={root} style={style} data-testid="achievements-panel">
        <h3 className="ui-section">{t("achievements.title")}</h3>
        <p className="ui-meta">{t("achievements.signInFirst")}</p>
      </section>
    );
  }
  const unlocked = list.filter((a) => a.unlocked).length;
  return (
    <section className={root} style={style} data-testid="achievements-panel">
      <div className="platform-panel-head">
        <div className="platform-achievements-heading">
          <img src={ACHIEVEMENTS_ICON} alt="" width={20} height={20} draggable={false} />
          <div>
            <h3 className="ui-section">{t("achievements.title")}</h3>
            <div className="ui-caption" data-testid="achievements-progress">
              {t("achievements.progress", { unlocked, total: list.length })}
            </div>
          </div>
        </div>
        <Button size="sm" variant="secondary" disabled={loading} onClick={() => void load()} data-testid="achievements-refresh">
          {t("achievements.refresh")}
        </Button>
      </div>
      {error ? (
        <p className="platform-error" role="alert" data-testid="achievements-error">
          {error}
        </p>
      ) : null}
      {list.length === 0 ? (
        <p className="ui-meta" data-testid="achievements-empty">
          {loading ? t("common.loading") : t("achievements.empty")}
        </p>
      ) : (
        <ul className="platform-achievements-list custom-scrollbar" data-testid="achievements-list">
          {list.map((a) => {
            const date = a.unlocked ? dateOf(a.unlocked_at, language) : null;
            return (
              <li key={a.code} className={`platform-achievement glass-inset ${a.unlocked ? "is-unlocked" : "is-locked"}`} data-code={a.code}>
                <img src={ACHIEVEMENTS_ICON} alt="" width={28} height={28} draggable={false} />
                <div className="platform-achievement-text">
                  <span className="ui-body platform-achievement-title">{achievementText(language, a.code, "title", a.title)}</span>
                  <span className="ui-caption">{achievementText(language, a.code, "description", a.description)}</span>
                  <span className="ui-caption platform-achievement-foot">
                    {date ? t("achievements.unlockedAt", { date }) : t("achievements.locked")}
                  </span>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

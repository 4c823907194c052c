// The profile settings dialog's conflict section: the file-name analysis of the profile's mods with
// one-click fixes, run again after every fix.
import { useEffect, useRef, useState } from "react";
import { invoke, logFailure } from "../../bridge";
import type { ProfileSummary } from "../../bridge/generated";
import type { Translator } from "../../i18n";
import type { NotificationKind } from "../host";
import "../../styles/modpacks-content.css";
import { analyzeModConflicts, filesToDisable, type ConflictAction, type ModConflict } from "./conflicts";

export function ConflictSection({ profile, t, notify, onItemsChanged }: {
  profile: ProfileSummary;
  t: Translator;
  notify: (kind: NotificationKind, message: string) => void;
  /** Mods were switched off: the views that list them read them again. */
  onItemsChanged?: () => void;
}) {
  const [conflicts, setConflicts] = useState<ModConflict[]>([]);
  const [loading, setLoading] = useState(false);
  const [recheck, setRecheck] = useState(0);
  const [acting, setActing] = useState(false);
  const request = useRef(0);
  const section = useRef<HTMLElement>(null);
  // A fix made from the keyboard removes its own button with its box: focus stays in the section.
  const keepFocus = useRef(false);

  useEffect(() => {
    const mine = ++request.current;
    setLoading(true);
    invoke("list_profile_items", { id: profile.id, category: "mods" }).then(
      (items) => mine === request.current && setConflicts(analyzeModConflicts(items, profile.loader, t)),
      (e) => {
        logFailure("list_profile_items", e);
        if (mine === request.current) setConflicts([]);
      },
    ).finally(() => mine === request.current && setLoading(false));
  }, [profile.id, profile.loader, recheck, t]);

  useEffect(() => {
    if (loading || !keepFocus.current) return;
    keepFocus.current = false;
    const active = document.activeElement;
    if (!active || active === document.body || !active.isConnected) section.current?.focus();
  }, [conflicts, loading]);

  const act = async (conflict: ModConflict, action: ConflictAction) => {
    const files = filesToDisable(conflict, action);
    if (files.length === 0) return;
    keepFocus.current = section.current?.contains(document.activeElement) ?? false;
    setActing(true);
    let disabled = 0;
    try {
      for (const filename of files) {
        await invoke("set_profile_item_enabled", { id: profile.id, category: "mods", filename, enabled: false });
        disabled++;
      }
    } catch (e) {
      // Some files may already be off: say so, and show the list as it now stands.
      logFailure("set_profile_item_enabled", e);
      notify("error", t("modpacks.manage.toggleFailed"));
    } finally {
      setActing(false);
      setRecheck((n) => n + 1);
      if (disabled > 0) onItemsChanged?.();
    }
  };

  return (
    <section ref={section} tabIndex={-1} aria-label={t("modpacks.conflicts.title")} className="mp-settings-box glass-inset mp-conflicts" data-section="conflicts">
      <div className="mp-conflicts-head">
        <span className="ui-subtitle">{t("modpacks.conflicts.title")}</span>
        <span className="mp-badge mp-badge-amber">BETA</span>
        <span className="mp-badge" data-conflict-count>{loading ? t("modpacks.conflicts.loading") : t("modpacks.conflicts.count", { count: conflicts.length })}</span>
      </div>
      {!loading && conflicts.length === 0 ? <p className="ui-meta">{t("modpacks.conflicts.none")}</p> : null}
      {conflicts.map((c) => (
        <div key={c.id} className={`mp-conflict ${c.severity === "error" ? "mp-conflict-error" : "mp-conflict-warning"}`} data-conflict={c.id}>
          <div className="mp-conflict-title">
            <span className="ui-body">{c.title}</span>
            <span className="mp-badge">{t(`modpacks.conflicts.severity.${c.severity}`)}</span>
          </div>
          <p className="ui-meta">{c.reason}</p>
          <div className="ui-caption">{t("modpacks.conflicts.affected")}</div>
          <ul className="mp-conflict-files">
            {c.affected.map((f) => <li key={f} className="ui-caption">{f}</li>)}
          </ul>
          <div className="ui-caption">{t("modpacks.conflicts.solutions")}</div>
          <ul className="mp-conflict-solutions">
            {c.solutions.map((s) => <li key={s} className="ui-caption">{s}</li>)}
          </ul>
          {c.actions?.length ? (
            <div className="mp-conflict-actions">
              {c.actions.map((a) => (
                <button key={a.id} type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" data-conflict-action={a.id} disabled={acting} onClick={() => void act(c, a)}>
                  {a.label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      ))}
    </section>
  );
}

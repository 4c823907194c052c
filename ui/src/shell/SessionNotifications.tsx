import { useMemo, useRef } from "react";
import { usePopoverDismiss } from "../components";
import { useLanguage } from "../state/contexts";
import {
  formatNotificationTime,
  groupSessionNotifications,
  iconForNotification,
  unseenBadge,
  type SessionNotification,
} from "./notifications";

const KIND_LABELS: Record<string, [string, string]> = {
  success: ["app.sessionNotifications.kindSuccess", "kind-success"],
  error: ["app.sessionNotifications.kindError", "kind-error"],
  warning: ["app.sessionNotifications.kindWarning", "kind-warning"],
  info: ["app.sessionNotifications.kindInfo", "kind-info"],
};

export function SessionNotifications({
  items,
  open,
  onToggle,
  onClose,
  onClear,
}: {
  items: SessionNotification[];
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  onClear: () => void;
}) {
  const { t, language } = useLanguage();
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const rows = useMemo(() => groupSessionNotifications(items), [items]);
  const badge = unseenBadge(items);

  usePopoverDismiss(root, open, onClose, button);

  return (
    <div className="session-bell" ref={root} data-no-drag>
      <button
        ref={button}
        type="button"
        className="titlebar-button session-bell-button"
        title={t("app.sessionNotifications.title")}
        aria-label={t("app.sessionNotifications.title")}
        aria-expanded={open}
        onClick={onToggle}
      >
        <img src="/launcher-assets/notiflication.png" alt="" width={16} height={16} draggable={false} />
        {badge ? <span className="session-bell-badge">{badge}</span> : null}
      </button>
      {open ? (
        <div className="glass-popover session-panel" role="dialog" aria-label={t("app.sessionNotifications.heading")}>
          <div className="session-panel-head">
            <span className="ui-section">{t("app.sessionNotifications.heading")}</span>
            {items.length > 0 ? (
              <button type="button" className="session-panel-clear" onClick={onClear}>
                {t("app.sessionNotifications.clear")}
              </button>
            ) : null}
          </div>
          <div className="session-panel-list custom-scrollbar">
            {rows.length === 0 ? (
              <div className="ui-meta session-panel-empty">{t("app.sessionNotifications.empty")}</div>
            ) : (
              rows.map((row) => {
                const [labelKey, kindClass] = KIND_LABELS[row.item.kind ?? ""] ?? [
                  "app.sessionNotifications.kindSystem",
                  "kind-system",
                ];
                return (
                  <div key={row.item.id} className={`session-row ${row.unread ? "session-row-unread" : ""}`} data-count={row.count}>
                    <img src={iconForNotification(row.item.iconMsg, row.item.kind)} alt="" width={18} height={18} draggable={false} />
                    <div className="session-row-main">
                      <div className="session-row-meta">
                        <span className={`session-kind ${kindClass}`}>{t(labelKey)}</span>
                        {row.count > 1 ? (
                          <span className="session-group-badge">
                            {t("app.sessionNotifications.groupBadge", { count: row.count })}
                          </span>
                        ) : null}
                        <span className="ui-caption">{formatNotificationTime(row.at, language)}</span>
                        {row.unread ? <span className="session-unread-dot" aria-hidden="true" /> : null}
                      </div>
                      <div className="session-row-message">{row.item.message}</div>
                      {row.count > 1 ? (
                        <div className="ui-caption">{t("app.sessionNotifications.groupHint", { count: row.count })}</div>
                      ) : null}
                    </div>
                  </div>
                );
              })
            )}
          </div>
        </div>
      ) : null}
    </div>
  );
}

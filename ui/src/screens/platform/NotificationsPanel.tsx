// The notifications list of the accounts manager: the signed-in player's notifications with their
// unread count, refreshed on every notification the socket announces.
import { useCallback, useEffect, useState } from "react";
import { Button } from "../../components";
import { useTranslator } from "../../state/contexts";
import type { ShowNotification } from "../host";
import { ApiError } from "../../platform/apiClient";
import {
  fetchNotifications,
  markAllNotificationsRead,
  markNotificationRead,
  notificationText,
  type PlatformNotification,
} from "../../platform/notifications";
import { dateLocaleFor } from "../../platform/socialText";
import { failureText, useSocketMessage, useStoredAccessToken } from "./usePlatformSession";
import "../../styles/platform.css";

const messageOf = (e: unknown) => (e instanceof ApiError ? e.message : failureText(e));

function when(iso: string | null, language: string): string {
  if (!iso) return "";
  const at = Date.parse(iso);
  return Number.isNaN(at) ? "" : new Date(at).toLocaleString(dateLocaleFor(language));
}

export function NotificationsPanel({ showNotification, language }: { showNotification: ShowNotification; language: string }) {
  const t = useTranslator();
  const token = useStoredAccessToken();
  const [list, setList] = useState<PlatformNotification[]>([]);
  const [busy, setBusy] = useState(false);

  const fail = useCallback((e: unknown) => showNotification("error", messageOf(e)), [showNotification]);
  const reload = useCallback(async () => setList(await fetchNotifications()), []);
  // Busy while `work` runs; its failure is one error toast and leaves the list as it was.
  const run = useCallback(
    async (work: () => Promise<void>) => {
      setBusy(true);
      try {
        await work();
      } catch (e) {
        fail(e);
      } finally {
        setBusy(false);
      }
    },
    [fail],
  );

  useEffect(() => {
    if (!token) {
      setList([]);
      return;
    }
    void run(reload);
  }, [token, run, reload]);

  useSocketMessage("notification", () => {
    if (token) reload().catch(() => undefined);
  });

  const unread = list.filter((n) => !n.read_at).length;
  const signedIn = token !== null;
  return (
    <section className="platform-notifications" data-testid="notifications-panel">
      <div className="platform-panel-head">
        <div>
          <h3 className="ui-section">{t("notifications.title")}</h3>
          <div className="ui-caption" data-testid="notifications-unread">
            {signedIn ? t("notifications.unread", { count: unread }) : t("notifications.signInFirst")}
          </div>
        </div>
        <div className="platform-panel-actions">
          <Button size="sm" variant="secondary" disabled={!signedIn || busy} onClick={() => void run(reload)} data-testid="notifications-refresh">
            {t("notifications.refresh")}
          </Button>
          <Button
            size="sm"
            variant="secondary"
            disabled={!signedIn || busy || unread === 0}
            onClick={() => void run(async () => {
              await markAllNotificationsRead();
              await reload();
            })}
            data-testid="notifications-read-all"
          >
            {t("notifications.readAll")}
          </Button>
        </div>
      </div>
      {signedIn ? (
        list.length === 0 ? (
          <p className="ui-meta platform-notifications-empty">{t("notifications.empty")}</p>
        ) : (
          <ul className="platform-notifications-list custom-scrollbar" data-testid="notifications-list">
            {list.map((n) => (
              <li key={n.id} className={`platform-notification glass-inset ${n.read_at ? "" : "is-unread"}`} data-notification-id={n.id}>
                <div className="platform-notification-main">
                  <span className="ui-body platform-notification-text">{notificationText(language, n.type, n.payload)}</span>
                  <span className="ui-caption">{when(n.created_at, language)}</span>
                </div>
                {n.read_at ? null : (
                  <Button
                    size="sm"
                    variant="ghost"
                    disabled={busy}
                    onClick={() =>
                      void (async () => {
                        try {
                          await markNotificationRead(n.id);
                          await reload();
                        } catch (e) {
                          fail(e);
                        }
                      })()
                    }
                    data-testid="notification-read"
                  >
                    {t("notifications.markRead")}
                  </Button>
                )}
              </li>
            ))}
          </ul>
        )
      ) : null}
    </section>
  );
}

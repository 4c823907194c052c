// The update announcement: a "popup" banner of the news feed shown once per new version, with the
// release's changes link and the update button.
import { openUrl } from "../bridge";
import { Button, Dialog } from "../components";
import { resolveNewsAsset, type NewsBanner } from "../screens/play/news";
import type { UpdateStatus } from "../screens/host";
import { useTranslator } from "../state/contexts";

const trimmed = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function UpdatePopup({
  banner,
  version,
  status,
  onClose,
  onUpdate,
}: {
  banner: NewsBanner | null;
  version: string | null;
  status: UpdateStatus;
  onClose: () => void;
  onUpdate: () => void;
}) {
  const t = useTranslator();
  if (!banner) return null;
  const title = trimmed(banner.title) || (version ? t("settings.updates.released", { version }) : t("settings.updates.popup.defaultTitle"));
  const subtitle = trimmed(banner.subtitle);
  const link = trimmed(banner.link);
  const busy = status === "checking" || status === "downloading" || status === "installing";
  return (
    <Dialog backdropClassName="update-popup-backdrop" className="glass-modal update-popup" labelledBy="update-popup-title" testId="update-popup" open onClose={onClose}>
      <div className="update-popup-picture">
        {banner.imageUrl ? <img src={resolveNewsAsset(banner.imageUrl)} alt="" draggable={false} /> : null}
        <div className="update-popup-shade" aria-hidden="true" />
        <div className="update-popup-caption">
          <h2 id="update-popup-title" className="ui-title">{title}</h2>
          {subtitle ? <div className="update-popup-subtitle">{subtitle}</div> : null}
          {version ? <div className="update-popup-version ui-caption">{t("settings.updates.popup.versionLabel", { version })}</div> : null}
        </div>
        <button type="button" className="ui-modal-close update-popup-close" aria-label={t("common.close")} title={t("common.close")} onClick={onClose}>
          ×
        </button>
      </div>
      <div className="update-popup-footer">
        {link ? (
          <Button
            variant="secondary"
            disabled={busy}
            data-action="view-changes"
            onClick={() => openUrl(link).catch((e) => console.error("Failed to open changelog link:", e))}
          >
            {t("settings.updates.popup.viewChanges")}
          </Button>
        ) : null}
        <Button disabled={busy} data-action="update-now" onClick={onUpdate}>
          {busy ? t("settings.updates.popup.updating") : t("settings.updates.popup.update")}
        </Button>
      </div>
    </Dialog>
  );
}

const BADGE_TEXT = { latest: "LAST", outdated: "OUTDATED", unknown: "LAST" } as const;

export function UpdateBadgeChip({ badge, version }: { badge: "latest" | "outdated" | "unknown"; version: string | null }) {
  const t = useTranslator();
  const title =
    badge === "latest"
      ? t("app.versionBadge.latest")
      : badge === "outdated"
        ? version
          ? t("app.versionBadge.outdatedWithVersion", { version })
          : t("app.versionBadge.outdated")
        : t("app.versionBadge.unknown");
  return (
    <span className={`update-badge update-badge-${badge} ui-caption`} data-badge={badge} title={title} aria-label={title}>
      {BADGE_TEXT[badge]}
    </span>
  );
}

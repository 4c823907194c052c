import { Dialog } from "../components";
import { useTranslator } from "../state/contexts";
import { COMMUNITY_LINKS, ICON_SITE_URL } from "./buildConfig";
import { logFailureOf, openUrl } from "../bridge";

const open = (url: string) => {
  openUrl(url).catch(logFailureOf(`Opening ${url} failed`));
};

export function AboutDialog({ open: isOpen, onClose, onReplayTour }: {
  open: boolean;
  onClose: () => void;
  onReplayTour: () => void;
}) {
  const t = useTranslator();
  if (!isOpen) return null;
  const iconHost = new URL(ICON_SITE_URL).host;
  return (
    <Dialog backdropClassName="shell-dialog-backdrop" className="glass-modal shell-dialog about-dialog" labelledBy="about-title" style={{ zIndex: 300 }} open onClose={onClose}>
      <div className="shell-dialog-head">
        <img src="/launcher-assets/help.png" alt="" width={20} height={20} />
        <h2 id="about-title" className="ui-title">{t("app.help.title")}</h2>
      </div>
      <div className="shell-dialog-body ui-body">
        <p>{t("app.help.mainInfo")}</p>
        <p>
          {t("app.help.icons")}{" "}
          <button type="button" className="mods-desc-link" onClick={() => open(ICON_SITE_URL)}>
            {iconHost}
          </button>
        </p>
        <p className="ui-caption" style={{ whiteSpace: "pre-line" }}>{t("app.help.mojangDisclaimer")}</p>
        <p>{t("app.help.apis")}</p>
        <p>
          <button type="button" className="mods-desc-link" onClick={() => open(COMMUNITY_LINKS.discord)}>
            {t("app.help.reportBug")}
          </button>
        </p>
      </div>
      <div className="shell-dialog-foot">
        <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={onReplayTour}>
          {t("productTour.replay")}
        </button>
        <button type="button" className="ui-button ui-button-primary ui-button-sm interactive-press" onClick={onClose}>
          {t("app.help.close")}
        </button>
      </div>
    </Dialog>
  );
}

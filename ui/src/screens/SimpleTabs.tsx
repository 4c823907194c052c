import { useTranslator } from "../state/contexts";
import { TabPlaceholder } from "./Placeholder";

export function ModsTab() {
  const t = useTranslator();
  return <TabPlaceholder title={t("app.sidebar.mods")} />;
}

export function FriendsTab() {
  const t = useTranslator();
  return <TabPlaceholder title={t("app.sidebar.friends")} />;
}

export function RoomsTab({ tabActive }: { tabActive: boolean }) {
  const t = useTranslator();
  return (
    <div className="tab-pane-fill" hidden={!tabActive}>
      <TabPlaceholder title={t("app.sidebar.rooms")} />
    </div>
  );
}

export function AccountsManager() {
  const t = useTranslator();
  return <TabPlaceholder title={t("app.accounts.manageAll")} />;
}

export function Onboarding({ onComplete }: { onComplete: () => void }) {
  const t = useTranslator();
  return (
    <div className="onboarding-placeholder">
      <div className="glass-modal tab-placeholder-card">
        <img src="/launcher-assets/icon.png" alt="" width={48} height={48} />
        <h1 className="ui-title">Tarnwick</h1>
        <button type="button" className="ui-button ui-button-primary ui-button-md interactive-press" data-testid="onboarding-finish" onClick={onComplete}>
          {t("common.save")}
        </button>
      </div>
    </div>
  );
}

export function ProductTour({ active, onSkip }: { active: boolean; onSkip: () => void }) {
  const t = useTranslator();
  if (!active) return null;
  return (
    <div className="glass-popover product-tour-placeholder" role="dialog">
      <span className="ui-body">{t("productTour.replay")}</span>
      <button type="button" className="ui-button ui-button-ghost ui-button-sm" onClick={onSkip}>
        {t("common.close")}
      </button>
    </div>
  );
}

export function GameConsoleWindow() {
  return (
    <div className="game-console-placeholder">
      <span className="ui-meta">Console</span>
    </div>
  );
}

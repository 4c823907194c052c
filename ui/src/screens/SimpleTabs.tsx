import type { Translator } from "../shell/i18nClient";
import { TabPlaceholder } from "./Placeholder";

export function ModsTab({ t }: { t: Translator }) {
  return <TabPlaceholder title={t("app.sidebar.mods")} />;
}

export function FriendsTab({ t }: { t: Translator }) {
  return <TabPlaceholder title={t("app.sidebar.friends")} />;
}

export function RoomsTab({ t, tabActive }: { t: Translator; tabActive: boolean }) {
  return (
    <div className="tab-pane-fill" hidden={!tabActive}>
      <TabPlaceholder title={t("app.sidebar.rooms")} />
    </div>
  );
}

export function AccountsManager({ t }: { t: Translator }) {
  return <TabPlaceholder title={t("app.accounts.manageAll")} />;
}

export function Onboarding({ t, onComplete }: { t: Translator; onComplete: () => void }) {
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

export function ProductTour({ active, onSkip, t }: { active: boolean; onSkip: () => void; t: Translator }) {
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

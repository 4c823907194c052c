// The wizard's import step: the launcher and folder to scan, the instances found, and the import.
import { Button, ClearButton } from "../../components";
import { useTranslator } from "../../state/contexts";
import { instanceKey, instanceSubtitle, LAUNCHERS, launcherLabel } from "./importModel";
import { toggleChosen } from "./onboardingRules";
import { useImportStep } from "./useImportStep";
import { BackLink, SelectableCard } from "./WizardParts";

export function ImportStep({ onBack, onDone }: { onBack: () => void; onDone: () => void }) {
  const t = useTranslator();
  const { launcher, path, setPath, scanning, importing, scanned, setScanned, error, setError, found, chosen, setChosen, progressText, menuOpen, setMenuOpen, menu, menuButton, scan, chooseLauncher, browse, runImport } =
    useImportStep(onDone);

  const busy = scanning || importing;
  return (
    <>
      <BackLink label={t("onboarding.nav.back")} onClick={onBack} disabled={importing} />
      <h1 className="ui-title wizard-title">{t("onboarding.import.title")}</h1>
      <p className="ui-subtitle">{t("onboarding.import.subtitle")}</p>
      <div className="wizard-import-controls">
        <div className="wizard-field wizard-launcher" ref={menu}>
          <span className="ui-caption">{t("onboarding.import.launcher")}</span>
          <button ref={menuButton} type="button" className="glass-control wizard-select" disabled={busy} onClick={() => setMenuOpen(!menuOpen)} data-testid="import-launcher">
            {launcherLabel(launcher, t)}
          </button>
          {menuOpen ? (
            <ul className="glass-popover wizard-menu" role="listbox">
              {LAUNCHERS.map((l) => (
                <li key={l}>
                  <button type="button" role="option" aria-selected={l === launcher} className="wizard-menu-item" onClick={() => void chooseLauncher(l)}>
                    {launcherLabel(l, t)}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>
        <label className="wizard-field wizard-path">
          <span className="ui-caption">{t("onboarding.import.path")}</span>
          <span className="wizard-path-row">
            <span className="ui-input-wrap">
              <input
                className="glass-control ui-input ui-input-with-clear"
                placeholder={t("onboarding.import.pathPlaceholder")}
                value={path}
                onChange={(e) => {
                  setPath(e.target.value);
                  setScanned(false);
                  setError("");
                }}
                data-testid="import-path"
              />
              <ClearButton value={path} onClear={() => { setPath(""); setScanned(false); }} className="ui-input-clear" aria-label={t("common.clear")} />
            </span>
            <button type="button" className="glass-control wizard-folder" title={t("onboarding.import.browse")} onClick={() => void browse()}>
              <img src="/launcher-assets/folder.png" alt="" width={16} height={16} draggable={false} />
            </button>
          </span>
          <span className="ui-caption">{t("onboarding.import.pathHint")}</span>
        </label>
      </div>
      <Button variant="secondary" disabled={busy} onClick={() => void scan(launcher, path)} data-testid="import-scan">
        {scanning ? t("onboarding.import.scanning") : t("onboarding.import.scan")}
      </Button>
      {error ? <div className="wizard-error" role="alert" data-testid="wizard-error">{error}</div> : null}
      <div className="wizard-instances custom-scrollbar" data-testid="import-list">
        {scanning ? (
          <span className="ui-meta">{t("onboarding.import.scanning")}</span>
        ) : scanned && found.length === 0 && !error ? (
          <div className="glass-inset wizard-empty">
            <span className="ui-body">{t("onboarding.import.emptyTitle")}</span>
            <span className="ui-caption">{t("onboarding.import.emptyHint")}</span>
          </div>
        ) : (
          found.map((i) => {
            const key = instanceKey(i);
            const on = chosen.has(key);
            return (
              <SelectableCard
                key={key}
                selected={on}
                onSelect={() => setChosen(toggleChosen(chosen, key))}
                testId="import-instance"
              >
                <span className="wizard-instance-icon">
                  <img src={i.icon_data_uri || "/launcher-assets/modpack_icon.png"} alt="" width={32} height={32} draggable={false} />
                  {on ? <span className="wizard-instance-check" aria-hidden="true">✓</span> : null}
                </span>
                <span className="wizard-card-text">
                  <span className="ui-body wizard-card-title">{i.display_name}</span>
                  <span className="ui-caption">{instanceSubtitle(i, t)}</span>
                </span>
              </SelectableCard>
            );
          })
        )}
      </div>
      {progressText ? <p className="ui-caption">{progressText}</p> : null}
      <div className="wizard-import-buttons">
        {found.length > 0 ? (
          <Button disabled={busy || chosen.size === 0} onClick={() => void runImport()} data-testid="import-cta">
            {importing ? t("common.loading") : t("onboarding.import.cta", { count: chosen.size })}
          </Button>
        ) : null}
        <Button variant="ghost" disabled={importing} onClick={onDone} data-testid="import-skip">
          {found.length > 0 ? t("onboarding.import.skip") : t("onboarding.import.continue")}
        </Button>
      </div>
    </>
  );
}

// The Mods tab: a catalog of Modrinth and CurseForge content with filters, a pager, the recent list,
// installed marks for the selected profile, and the project page with its installs.
import { logFailure, openUrl } from "../../bridge";
import { Button, Modal } from "../../components";
import { useTranslator } from "../../state/contexts";
import { CatalogFilters } from "./CatalogFilters";
import { CatalogResults } from "./CatalogResults";
import { CatalogToolbar } from "./CatalogToolbar";
import { MissingFiles } from "./MissingFiles";
import type { ModsTabProps } from "./modsTabProps";
import { installedShown as installedShownIn } from "./modsTabRules";
import { ProjectPage } from "./ProjectPage";
import { useCatalogSearch } from "./useCatalogSearch";
import { useProjectPage, useProjectPageState } from "./useProjectPage";
import "../../styles/mods.css";

export type { ModsTabProps };

export function ModsTab(props: ModsTabProps) {
  const t = useTranslator();
  const profileId = props.activeProfileId;
  const page = useProjectPageState();
  const catalog = useCatalogSearch(props, page.closeProject);
  const { openKey, detail, detailLoading, detailError, versionsLoading, installingKey, importRunning, importProgress, closeProject, missing, setMissing } = page;
  const { provider, contentType, gameVersion, installedFiles, installedKeys, source, unlockAsk, setUnlockAsk, setUnlocked } = catalog;
  const { versions, openProject, download, quickInstall, cancel, openWeb } = useProjectPage(props, catalog, page);
  const installedShown = (key: string) => installedShownIn(contentType, installedKeys, key);

  return (
    <div className={`mods-tab ${props.fillPane ? "tab-pane-fill" : ""}`} data-testid="mods-tab">
      <CatalogToolbar catalog={catalog} />

      {missing ? (
        <MissingFiles
          t={t}
          profile={missing.profile}
          files={missing.files}
          onOpenLink={(url) => void openUrl(url).catch((e) => logFailure("open link", e))}
          onOpenProfile={() => {
            setMissing(null);
            props.onOpenModpacksTab(missing.profile);
          }}
          onDismiss={() => setMissing(null)}
        />
      ) : null}

      {openKey ? (
        <ProjectPage
          t={t}
          provider={provider}
          contentType={contentType}
          detail={detail}
          loading={detailLoading}
          error={detailError}
          installed={installedShown(openKey)}
          installing={installingKey === openKey}
          importRunning={importRunning}
          importProgress={importProgress}
          versions={versions}
          versionsLoading={versionsLoading}
          installedFiles={installedFiles}
          gameVersion={gameVersion}
          onBack={closeProject}
          onQuickInstall={() => void quickInstall(openKey)}
          onOpenWeb={openWeb}
          onOpenLink={(url) => void openUrl(url).catch((e) => logFailure("open link", e))}
          onDownload={download}
          onCancelImport={cancel}
        />
      ) : (
        <div className="mods-body">
          {source === "catalog" ? <CatalogFilters catalog={catalog} profileId={profileId} /> : null}
          <CatalogResults catalog={catalog} installingKey={installingKey} installedShown={installedShown} openProject={openProject} quickInstall={quickInstall} />
        </div>
      )}

      <Modal
        open={unlockAsk}
        title={t("mods.unlockConfirm")}
        onClose={() => setUnlockAsk(false)}
        footer={
          <>
            <Button variant="secondary" onClick={() => setUnlockAsk(false)}>{t("common.cancel")}</Button>
            <Button onClick={() => { setUnlocked(true); setUnlockAsk(false); }} data-testid="mods-unlock-confirm">{t("common.change")}</Button>
          </>
        }
      />
    </div>
  );
}

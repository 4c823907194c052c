// The versions manager's dialogs (reinstall with a loader version, repair, deletion, the custom
// import's client file) and its installer log.
import { useLayoutEffect, useRef, type ReactNode } from "react";
import type { VersionInstallDetails, VersionIntegrityReport } from "../../bridge/generated";
import { Button, Dialog } from "../../components";
import type { Translator } from "../../i18n";
import type { LogLine, ManagerEntry } from "./versionsModel";
import { loaderSuffix, writeFlag, type ReinstallState } from "./versionsManagerRules";


/** A dialog over the whole window; a click outside its box closes it. */
function VersionsDialog({ label, onClose, children, className = "" }: { label: string; onClose: () => void; children: ReactNode; className?: string }) {
  return (
    <Dialog backdropClassName="ui-modal-backdrop versions-dialog-backdrop" className={`glass-modal ui-modal versions-dialog ${className}`} label={label} open onClose={onClose}>
      {children}
    </Dialog>
  );
}


export function VersionsDialogs({
  t, installingId, deletingId, reinstall, setReinstall, confirmReinstall, repair, setRepair, repairFlag, setRepairFlag, repairEntry,
  simpleDelete, setSimpleDelete, choiceDelete, setChoiceDelete, runDelete, jarPrompt, finishImport,
}: {
  t: Translator;
  installingId: string | null;
  deletingId: string | null;
  reinstall: ReinstallState | null;
  setReinstall(r: ReinstallState | null): void;
  confirmReinstall(): Promise<void>;
  repair: { entry: ManagerEntry; report: VersionIntegrityReport } | null;
  setRepair(r: null): void;
  repairFlag: boolean;
  setRepairFlag(on: boolean): void;
  repairEntry(entry: ManagerEntry): Promise<void>;
  simpleDelete: { entry: ManagerEntry; scope: "game" | "loader" | "all"; label: string; usedBy: string[] } | null;
  setSimpleDelete(d: null): void;
  choiceDelete: { entry: ManagerEntry; details: VersionInstallDetails; usedBy: string[] } | null;
  setChoiceDelete(d: null): void;
  runDelete(entry: ManagerEntry, scope: "game" | "loader" | "all", label: string): Promise<void>;
  jarPrompt: string | null;
  finishImport(jsonPath: string, withJar: boolean): Promise<void>;
}) {
  return (
    <>
        {reinstall ? (
          <VersionsDialog label={t("settings.versions.manage.reinstallTitle", { version: reinstall.entry.id })} onClose={() => setReinstall(null)}>
            <h2 className="ui-title">{t("settings.versions.manage.reinstallTitle", { version: reinstall.entry.id })}</h2>
            <p className="ui-meta">{t("settings.versions.manage.reinstallHint", { gameVersion: reinstall.gameVersion })}</p>
            <span className="ui-caption">{t("settings.versions.manage.loaderVersionLabel")}</span>
            <button type="button" className="glass-control versions-dropdown" onClick={() => setReinstall({ ...reinstall, listOpen: !reinstall.listOpen })} data-testid="reinstall-version">
              {reinstall.loading ? t("common.loading") : reinstall.selected ?? t("modpacks.common.select")}
            </button>
            {reinstall.listOpen ? (
              <ul className="glass-inset versions-reinstall-list custom-scrollbar" role="listbox">
                {reinstall.versions.map((v) => (
                  <li key={v}>
                    <button type="button" role="option" aria-selected={v === reinstall.selected} className={`versions-menu-item ${v === reinstall.selected ? "is-on" : ""}`} onClick={() => setReinstall({ ...reinstall, selected: v, listOpen: false })}>
                      {v}
                    </button>
                  </li>
                ))}
              </ul>
            ) : null}
            <div className="versions-dialog-buttons">
              <Button size="sm" variant="ghost" onClick={() => setReinstall(null)}>{t("common.cancel")}</Button>
              <Button size="sm" disabled={installingId === reinstall.entry.id} onClick={() => void confirmReinstall()} data-testid="reinstall-confirm">
                {t("settings.versions.manage.reinstallConfirm")}
              </Button>
            </div>
          </VersionsDialog>
        ) : null}

        {repair ? (
          <VersionsDialog label={t("settings.versions.verify.button")} onClose={() => setRepair(null)}>
            <p className="ui-body">
              {t("settings.versions.verify.promptText", {
                version: repair.entry.id,
                checked: repair.report.checked_files,
                missing: repair.report.missing_files,
                corrupted: repair.report.corrupted_files,
              })}
            </p>
            <label className="versions-check">
              <input
                type="checkbox"
                className="accent-checkbox"
                checked={repairFlag}
                onChange={(e) => {
                  setRepairFlag(e.target.checked);
                  writeFlag(e.target.checked);
                }}
                data-testid="repair-skip"
              />
              <span className="ui-meta">{t("settings.versions.verify.skipPrompt")}</span>
            </label>
            <div className="versions-dialog-buttons">
              <Button size="sm" variant="ghost" onClick={() => setRepair(null)}>{t("common.cancel")}</Button>
              <Button
                size="sm"
                onClick={() => {
                  const { entry } = repair;
                  setRepair(null);
                  void repairEntry(entry);
                }}
                data-testid="repair-confirm"
              >
                {t("settings.versions.verify.rewriteButton")}
              </Button>
            </div>
          </VersionsDialog>
        ) : null}

        {simpleDelete ? (
          <VersionsDialog label={t("settings.versions.delete.title", { version: simpleDelete.entry.id })} onClose={() => setSimpleDelete(null)}>
            <p className="ui-body">{t("settings.versions.delete.simplePrompt", { version: simpleDelete.entry.id })}</p>
            <UsedBy t={t} builds={simpleDelete.usedBy} />
            <div className="versions-dialog-buttons">
              <Button size="sm" variant="ghost" onClick={() => setSimpleDelete(null)}>{t("common.cancel")}</Button>
              <Button size="sm" variant="danger" disabled={deletingId === simpleDelete.entry.id} onClick={() => void runDelete(simpleDelete.entry, simpleDelete.scope, simpleDelete.label)} data-testid="delete-confirm">
                {t("common.delete")}
              </Button>
            </div>
          </VersionsDialog>
        ) : null}

        {choiceDelete ? (
          <VersionsDialog label={t("settings.versions.delete.title", { version: choiceDelete.entry.id })} onClose={() => setChoiceDelete(null)}>
            <h2 className="ui-title">{t("settings.versions.delete.title", { version: choiceDelete.entry.id })}</h2>
            <p className="ui-meta">{t("settings.versions.delete.choicePrompt", { version: choiceDelete.entry.id })}</p>
            <UsedBy t={t} builds={choiceDelete.usedBy} />
            {(() => {
              const { entry, details } = choiceDelete;
              const busy = deletingId === entry.id;
              const suffix = loaderSuffix(details);
              const gameLabel = t("settings.versions.delete.gameOnly", { gameVersion: details.gameVersion });
              const loaderLabel = t("settings.versions.delete.loaderOnly", { loaderSuffix: suffix });
              return (
                <div className="versions-dialog-choices">
                  <Button size="sm" variant="secondary" disabled={busy} onClick={() => void runDelete(entry, "game", gameLabel)} data-scope="game">{gameLabel}</Button>
                  <Button size="sm" variant="secondary" disabled={busy} onClick={() => void runDelete(entry, "loader", loaderLabel)} data-scope="loader">{loaderLabel}</Button>
                  <Button size="sm" variant="danger" disabled={busy} onClick={() => void runDelete(entry, "all", entry.id)} data-scope="all">{t("settings.versions.delete.all")}</Button>
                  <Button size="sm" variant="ghost" onClick={() => setChoiceDelete(null)}>{t("common.cancel")}</Button>
                </div>
              );
            })()}
          </VersionsDialog>
        ) : null}

        {jarPrompt ? (
          <VersionsDialog label={t("settings.versions.custom.importButton")} onClose={() => void finishImport(jarPrompt, false)}>
            <p className="ui-body">{t("settings.versions.custom.importJarPrompt")}</p>
            <div className="versions-dialog-buttons">
              <Button size="sm" variant="ghost" onClick={() => void finishImport(jarPrompt, false)} data-testid="import-jar-no">{t("common.no")}</Button>
              <Button size="sm" onClick={() => void finishImport(jarPrompt, true)} data-testid="import-jar-yes">{t("common.yes")}</Button>
            </div>
          </VersionsDialog>
        ) : null}
    </>
  );
}

/** The builds a removal leaves without their game, named before the player confirms. */
function UsedBy({ t, builds }: { t: Translator; builds: readonly string[] }) {
  if (builds.length === 0) return null;
  return (
    <p className="ui-body" data-testid="delete-used-by">
      {t("settings.versions.delete.usedBy", { count: builds.length, builds: builds.join(", ") })}
    </p>
  );
}

export function InstallLog({ lines, waiting }: { lines: LogLine[]; waiting: string }) {
  const box = useRef<HTMLPreElement>(null);
  useLayoutEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [lines]);
  return (
    <pre ref={box} className="glass-inset versions-log custom-scrollbar">
      {lines.length === 0 ? <span className="ui-meta">{waiting}</span> : lines.map((l, i) => (
        <span key={i} className={l.source === "stderr" ? "versions-log-err" : undefined}>
          {l.line}
          {"\n"}
        </span>
      ))}
    </pre>
  );
}

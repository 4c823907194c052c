// A profile's backup archives: list, create, restore as a new profile, delete.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, logFailure } from "../../bridge";
import type { BackupInfo, ProfileSummary } from "../../bridge/generated";
import { formatByteSize, localeTagFor } from "../../i18n";
import type { NotificationKind } from "../host";
import { Dialog } from "../../components";
import { useLanguage } from "../../state/contexts";
import { errorMessage, formatShortDateTime } from "./logic";

export function BackupsDialog({ profileId, profileName, reloadKey, creating, language, notify, onCreate, onClose, onRestored }: {
  profileId: string;
  profileName: string;
  reloadKey: number;
  creating: boolean;
  language: string;
  notify: (kind: NotificationKind, message: string) => void;
  onCreate(): void;
  onClose(): void;
  /** Ends once the restored profile shows; the dialog stays marked as restoring until then. */
  onRestored(profile: ProfileSummary): Promise<void>;
}) {
  const { t } = useLanguage();
  const [list, setList] = useState<BackupInfo[]>([]);
  const [loading, setLoading] = useState(false);
  const [restoring, setRestoring] = useState<string | null>(null);
  const restoringRef = useRef(false);
  const busy = creating || restoring !== null;

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setList(await invoke("list_profile_backups", { profileId }));
    } catch (e) {
      logFailure("list_profile_backups", e);
      notify("error", t("modpacks.backups.loadFailed"));
      setList([]);
    } finally {
      setLoading(false);
    }
  }, [notify, profileId, t]);

  useEffect(() => {
    setList([]);
    void load();
  }, [load, reloadKey]);

  const restore = async (backup: BackupInfo) => {
    if (restoringRef.current) return;
    restoringRef.current = true;
    setRestoring(backup.id);
    try {
      const profile = await invoke("restore_profile_backup_as_new", { profileId, backupId: backup.id });
      notify("success", t("modpacks.backups.restored", { name: profile.name }));
      await onRestored(profile);
    } catch (e) {
      logFailure("restore_profile_backup_as_new", e);
      notify("error", t("modpacks.backups.restoreFailed", { msg: errorMessage(e) }));
    } finally {
      restoringRef.current = false;
      setRestoring(null);
    }
  };

  const remove = async (backup: BackupInfo) => {
    try {
      await invoke("delete_profile_backup", { profileId, backupId: backup.id });
      notify("success", t("modpacks.backups.deleted"));
      await load();
    } catch (e) {
      logFailure("delete_profile_backup", e);
      notify("error", t("modpacks.backups.deleteFailed", { msg: errorMessage(e) }));
    }
  };

  const locale = localeTagFor(language);
  return (
    <Dialog backdropClassName="ui-modal-backdrop" className="glass-modal ui-modal mp-backups" labelledBy="mp-backups-title" open onClose={onClose} closeDisabled={busy}>
      <div className="ui-modal-header">
        <div className="ui-modal-heading">
          <h2 id="mp-backups-title" className="ui-title">{t("modpacks.backups.title")}</h2>
          <div className="ui-meta">{t("modpacks.backups.hint", { name: profileName || profileId })}</div>
        </div>
        <button type="button" className="ui-modal-close interactive-press" aria-label={t("common.close")} title={t("common.close")} disabled={busy} onClick={onClose}>
          ×
        </button>
      </div>
      <div className="mp-backups-buttons">
        <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" disabled={busy} data-action="create-backup" onClick={onCreate}>
          {creating ? t("modpacks.backups.creating") : t("modpacks.backups.create")}
        </button>
        <button
          type="button"
          className="ui-button ui-button-secondary ui-button-md interactive-press"
          onClick={() =>
            invoke("open_profile_backups_folder", { profileId }).catch((e) => {
              logFailure("open_profile_backups_folder", e);
              notify("error", t("modpacks.backups.openFolderFailed"));
            })
          }
        >
          {t("modpacks.backups.openFolder")}
        </button>
      </div>
      <div className="mp-backups-list custom-scrollbar">
        {loading ? <div className="ui-meta">{t("modpacks.common.loading")}</div> : null}
        {!loading && list.length === 0 ? <div className="ui-meta">{t("modpacks.backups.empty")}</div> : null}
        {!loading
          ? list.map((b) => (
              <div key={b.id} className="mp-backup glass-inset" data-backup={b.id}>
                <div className="mp-grow">
                  <div className="ui-body mp-name">{b.id}</div>
                  <div className="ui-meta">{`${formatByteSize(language, b.size_bytes)} · ${formatShortDateTime(b.created_at, locale)}`}</div>
                </div>
                <button type="button" className="ui-button ui-button-emerald ui-button-sm interactive-press" disabled={busy} data-action="restore" onClick={() => void restore(b)}>
                  {restoring === b.id ? t("modpacks.backups.restoring") : t("modpacks.backups.restore")}
                </button>
                <button type="button" className="ui-button ui-button-danger ui-button-sm interactive-press" disabled={busy} data-action="delete" onClick={() => void remove(b)}>
                  {t("modpacks.backups.delete")}
                </button>
              </div>
            ))
          : null}
      </div>
    </Dialog>
  );
}

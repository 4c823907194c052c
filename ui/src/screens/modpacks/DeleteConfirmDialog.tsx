// Asks before a profile and its worlds are deleted, naming the profile.
import type { ProfileSummary } from "../../bridge/generated";
import { Dialog } from "../../components";
import { useLanguage } from "../../state/contexts";

export function DeleteConfirmDialog({ profile, onCancel, onConfirm }: {
  profile: ProfileSummary | null;
  onCancel(): void;
  onConfirm(): void;
}) {
  const { t } = useLanguage();
  if (!profile) return null;
  return (
    <Dialog backdropClassName="ui-modal-backdrop" className="glass-modal ui-modal mp-confirm" role="alertdialog" labelledBy="mp-delete-title" open onClose={onCancel}>
      <div className="mp-confirm-badge" aria-hidden="true">!</div>
      <h2 id="mp-delete-title" className="ui-title">{t("modpacks.deleteConfirm.title")}</h2>
      <p className="ui-body">{t("modpacks.deleteConfirm.prompt", { name: profile.name })}</p>
      <div className="mp-confirm-buttons">
        <button type="button" className="ui-button ui-button-secondary ui-button-md interactive-press" onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="button" className="ui-button ui-button-danger ui-button-md interactive-press" onClick={onConfirm}>
          {t("common.delete")}
        </button>
      </div>
    </Dialog>
  );
}

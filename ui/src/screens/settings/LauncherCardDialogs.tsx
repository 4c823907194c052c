// The launcher card's dialogs: the reset's confirmation, the new theme's name and the theme deletion.
import { Button, Modal, TextInput } from "../../components";
import type { LauncherCardState } from "./useLauncherCard";

export function LauncherCardDialogs({ s }: { s: LauncherCardState }) {
  const { t, confirmReset, setConfirmReset, themePrompt, setThemePrompt, themeToDelete, setThemeToDelete } = s;
  return (
    <>
      <Modal
        open={confirmReset}
        title={t("settings.launcher.resetSettings.button")}
        onClose={() => setConfirmReset(false)}
        closeLabel={t("common.close")}
        footer={
          <>
            <Button variant="secondary" size="sm" onClick={() => setConfirmReset(false)}>
              {t("common.cancel")}
            </Button>
            <Button variant="danger" size="sm" data-testid="confirm-reset" onClick={() => void s.runReset()}>
              {t("settings.launcher.resetSettings.button")}
            </Button>
          </>
        }
      >
        <p className="ui-body">{t("settings.launcher.resetSettings.confirm")}</p>
      </Modal>

      <Modal
        open={themePrompt !== null}
        title={t("settings.launcher.customThemes.create")}
        onClose={() => setThemePrompt(null)}
        closeLabel={t("common.close")}
        footer={
          <>
            <Button variant="secondary" size="sm" onClick={() => setThemePrompt(null)}>
              {t("common.cancel")}
            </Button>
            <Button
              size="sm"
              disabled={!themePrompt?.trim()}
              data-testid="confirm-create-theme"
              onClick={() => void s.createTheme()}
            >
              {t("settings.launcher.customThemes.create")}
            </Button>
          </>
        }
      >
        <label className="settings-field">
          <span className="ui-body">{t("settings.launcher.customThemes.createPrompt")}</span>
          <TextInput value={themePrompt ?? ""} onChange={(e) => setThemePrompt(e.target.value)} />
        </label>
      </Modal>

      <Modal
        open={themeToDelete !== null}
        title={t("settings.launcher.customThemes.delete")}
        onClose={() => setThemeToDelete(null)}
        closeLabel={t("common.close")}
        footer={
          <>
            <Button variant="secondary" size="sm" onClick={() => setThemeToDelete(null)}>
              {t("common.cancel")}
            </Button>
            <Button variant="danger" size="sm" data-testid="confirm-delete-theme" onClick={() => void s.deleteTheme()}>
              {t("common.delete")}
            </Button>
          </>
        }
      >
        <p className="ui-body">{t("settings.launcher.customThemes.deleteConfirm", { name: themeToDelete?.name || themeToDelete?.id })}</p>
      </Modal>
    </>
  );
}

// A profile's own settings (General and Java pages) and the version change.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, logFailure } from "../../bridge";
import type { ProfileSummary, Settings } from "../../bridge/generated";
import { Dialog, SettingsSlider, SettingsToggle } from "../../components";
import { useLanguage } from "../../state/contexts";
import { JavaSettingsPage } from "../java/JavaSettingsPage";
import type { DownloadJobOperations, NotificationKind } from "../host";
import { ConflictSection } from "./ConflictSection";
import { loaderName, systemMemoryFrom } from "./logic";
import { VersionChangeDialog } from "./VersionChangeDialog";

type Patch = Partial<Pick<Settings, "ram_mb" | "show_console_on_launch" | "close_launcher_on_game_start" | "check_game_processes">>;

const MEMORY_SAVE_DELAY_MS = 450;
/** The profile's memory slider reaches 64 GB whatever the machine has (the Java page reads the machine). */
const PROFILE_MEMORY_MAX_GB = 64;

export function ProfileSettingsDialog({ profile, notify, downloads, prepareInstallConsole, onItemsChanged, onVersionInstallStart, onClose, onMigrated }: {
  profile: ProfileSummary;
  notify: (kind: NotificationKind, message: string) => void;
  downloads?: DownloadJobOperations;
  prepareInstallConsole?: (profileId: string) => void;
  /** A conflict fix switched mods off. */
  onItemsChanged?: () => void;
  /** A version change starts installing. */
  onVersionInstallStart?: () => void;
  onClose(): void;
  onMigrated(updated: ProfileSummary): void;
}) {
  const { t, language } = useLanguage();
  const [page, setPage] = useState<"general" | "java">("general");
  const [settings, setSettings] = useState<Partial<Settings>>({});
  const [systemGb, setSystemGb] = useState(16);
  const [versionOpen, setVersionOpen] = useState(false);
  const pending = useRef<{ id: string; mb: number; timer: number } | null>(null);

  useEffect(() => {
    invoke("get_system_memory_gb").then(
      (gb) => setSystemGb(systemMemoryFrom(gb)),
      (e) => {
        logFailure("get_system_memory_gb", e);
        setSystemGb(16);
      },
    );
    invoke("get_effective_settings", { profileId: profile.id }).then(
      (s) => setSettings(s),
      (e) => {
        logFailure("get_effective_settings", e);
        setSettings({});
      },
    );
    // Read once per opening (the dialog is keyed by its opening).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const save = useCallback(
    async (id: string, patch: Patch) => {
      try {
        await invoke("update_profile_settings", { id, patch });
        notify("success", t("modpacks.profileSettings.saved"));
      } catch (e) {
        logFailure("update_profile_settings", e);
        notify("error", t("modpacks.profileSettings.saveFailed"));
      }
    },
    [notify, t],
  );

  const change = (patch: Patch) => {
    setSettings((s) => ({ ...s, ...patch }));
    void save(profile.id, patch);
  };

  const flushMemory = useCallback(() => {
    const p = pending.current;
    if (!p) return;
    window.clearTimeout(p.timer);
    pending.current = null;
    void save(p.id, { ram_mb: p.mb });
  }, [save]);

  // Unmounting drops a pending value; closing saves it first.
  useEffect(
    () => () => {
      if (pending.current) window.clearTimeout(pending.current.timer);
      pending.current = null;
    },
    [],
  );

  const close = () => {
    flushMemory();
    onClose();
  };

  const moveMemory = (gb: number) => {
    const mb = Math.max(1, gb) * 1024;
    setSettings((s) => ({ ...s, ram_mb: mb }));
    if (pending.current) window.clearTimeout(pending.current.timer);
    pending.current = { id: profile.id, mb, timer: window.setTimeout(flushMemory, MEMORY_SAVE_DELAY_MS) };
  };

  const ramGb = Math.max(1, Math.round((settings.ram_mb ?? 4096) / 1024));
  const loaderText =
    profile.loader && profile.loader !== "vanilla"
      ? ` · ${loaderName(profile.loader)}${profile.loader_version ? ` ${profile.loader_version}` : ""}`
      : "";

  return (
    <>
    <Dialog backdropClassName="ui-modal-backdrop" className="glass-modal ui-modal mp-settings" labelledBy="mp-settings-title" open onClose={close}>
      <div className="ui-modal-header">
        <div className="ui-modal-heading">
          <div className="ui-meta" id="mp-settings-title">{t("modpacks.profileSettingsModal.title")}</div>
          <h2 className="ui-title">{profile.name}</h2>
        </div>
        <button type="button" className="ui-modal-close interactive-press" aria-label={t("common.close")} title={t("common.close")} onClick={close}>
          ×
        </button>
      </div>
      <div className="mp-segment mp-settings-pages" role="tablist">
        <button type="button" role="tab" aria-selected={page === "general"} className={page === "general" ? "is-on" : ""} onClick={() => setPage("general")}>
          {t("modpacks.profileSettingsModal.general")}
        </button>
        <button type="button" role="tab" aria-selected={page === "java"} className={page === "java" ? "is-on" : ""} onClick={() => setPage("java")}>
          Java
        </button>
      </div>
      {page === "general" ? (
        <div className="mp-settings-body custom-scrollbar" data-settings-page="general">
          <div className="mp-settings-box glass-inset">
            <p className="ui-meta">{t("modpacks.profileSettingsModal.hint")}</p>
            <div data-setting="close_launcher_on_game_start">
              <SettingsToggle
                label={t("modpacks.profileSettingsModal.closeLauncherOnStart")}
                yesLabel={t("common.yes")}
                noLabel={t("common.no")}
                value={settings.close_launcher_on_game_start ?? false}
                onChange={(v) => change({ close_launcher_on_game_start: v })}
              />
            </div>
            <div data-setting="check_game_processes">
              <SettingsToggle
                label={t("modpacks.profileSettingsModal.checkGameProcesses")}
                yesLabel={t("common.yes")}
                noLabel={t("common.no")}
                value={settings.check_game_processes ?? true}
                onChange={(v) => change({ check_game_processes: v })}
              />
            </div>
          </div>
          <div className="mp-settings-box glass-inset">
            <div className="ui-meta">{t("modpacks.changeVersion.currentVersion")}</div>
            <div className="ui-body" data-current-version>
              {profile.game_version}
              {loaderText}
            </div>
            <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={() => setVersionOpen(true)}>
              {t("modpacks.changeVersion.button")}
            </button>
          </div>
          <ConflictSection profile={profile} t={t} notify={notify} onItemsChanged={onItemsChanged} />
          <div className="mp-settings-box glass-inset" data-setting="ram_mb">
            <SettingsSlider
              label={t("modpacks.profileSettingsModal.memoryRam")}
              min={1}
              max={PROFILE_MEMORY_MAX_GB}
              value={ramGb}
              onChange={moveMemory}
              onChangeCommitted={() => flushMemory()}
              right={<span className="ui-meta">{t("settings.game.ram.gbValue", { gb: ramGb })}</span>}
            />
          </div>
        </div>
      ) : (
        <div className="mp-settings-body mp-settings-java custom-scrollbar" data-settings-page="java">
          <JavaSettingsPage language={language} systemMemoryGb={systemGb} showNotification={notify} profileId={profile.id} />
        </div>
      )}
    </Dialog>
    {versionOpen ? (
      <VersionChangeDialog
        profile={profile}
        notify={notify}
        downloads={downloads}
        prepareInstallConsole={prepareInstallConsole}
        onInstallStart={onVersionInstallStart}
        onClose={() => setVersionOpen(false)}
        onMigrated={(updated) => {
          setVersionOpen(false);
          onMigrated(updated);
        }}
      />
    ) : null}
    </>
  );
}

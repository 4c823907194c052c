// Moves a profile to another game version and loader version: installs them, then switches it.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, logFailure } from "../../bridge";
import type { ProfileSummary } from "../../bridge/generated";
import { Dialog, useEscapeKey } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { DownloadJobOperations, NotificationKind } from "../host";
import { fetchLoaderVersions, useGameVersionList } from "./CreateView";
import { LOADER_VERSION_COMMANDS, runInstallChain, versionAddress } from "./installChain";
import { DropdownList } from "./DropdownList";
import { errorMessage, keepOrDefaultLoaderVersion, loaderName, versionChangeMessage, type LoaderVersionEntry } from "./logic";
import { versionChangePass } from "./contentUpdates";

export function VersionChangeDialog({ profile, notify, downloads, prepareInstallConsole, onInstallStart, onClose, onMigrated }: {
  profile: ProfileSummary;
  notify: (kind: NotificationKind, message: string) => void;
  downloads?: DownloadJobOperations;
  prepareInstallConsole?: (profileId: string) => void;
  /** The install is about to start: the manage view shows the profile's live console, expanded. */
  onInstallStart?: () => void;
  onClose(): void;
  onMigrated(updated: ProfileSummary): void;
}) {
  const { t } = useLanguage();
  const vanilla = !profile.loader || profile.loader === "vanilla";
  const [gameVersion, setGameVersion] = useState(profile.game_version);
  const [loaderVersion, setLoaderVersion] = useState(profile.loader_version ?? "");
  const versions = useGameVersionList();
  const [loaderVersions, setLoaderVersions] = useState<LoaderVersionEntry[]>([]);
  const [loaderLoading, setLoaderLoading] = useState(false);
  const [open, setOpen] = useState<"game" | "loader" | null>(null);
  const [migrating, setMigrating] = useState(false);
  // An open list takes the Escape before the dialog does.
  useEscapeKey(open !== null, () => setOpen(null));
  const request = useRef(0);

  useEffect(() => {
    void versions.load();
    // Loaded once at opening; the all-versions switch and the dropdown load it again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const loadLoaderVersions = useCallback(async () => {
    if (vanilla) return;
    const n = ++request.current;
    setLoaderLoading(true);
    try {
      const list = await fetchLoaderVersions(profile.loader, gameVersion);
      if (n !== request.current) return;
      setLoaderVersions(list);
      setLoaderVersion((chosen) => keepOrDefaultLoaderVersion(list, chosen));
    } catch (e) {
      if (n !== request.current) return;
      logFailure(LOADER_VERSION_COMMANDS[profile.loader as keyof typeof LOADER_VERSION_COMMANDS] ?? "loader versions", e);
      setLoaderVersions([]);
      setLoaderVersion("");
      notify("error", t("modpacks.toast.loadLoaderVersionsFailed", { msg: errorMessage(e) }));
    } finally {
      if (n === request.current) setLoaderLoading(false);
    }
  }, [gameVersion, notify, profile.loader, t, vanilla]);

  useEffect(() => {
    void loadLoaderVersions();
  }, [loadLoaderVersions]);

  const migrate = async () => {
    const chosenLoader = vanilla ? null : loaderVersion.trim();
    if (!vanilla && !chosenLoader) {
      notify("warning", t("modpacks.changeVersion.selectLoaderVersion"));
      return;
    }
    if (gameVersion === profile.game_version && (chosenLoader ?? null) === (profile.loader_version ?? null)) {
      notify("warning", t("modpacks.changeVersion.sameVersion"));
      return;
    }
    setMigrating(true);
    try {
      const url = await versionAddress(gameVersion, versions.list);
      if (!url) throw new Error(t("modpacks.toast.manifestUrlFailed", { version: gameVersion }));
      onInstallStart?.();
      await runInstallChain(
        { profileId: profile.id, gameVersion, versionUrl: url, loader: profile.loader, loaderVersion: chosenLoader },
        { t, notify, prepareInstallConsole, registerJob: downloads?.register, finishJob: downloads?.finish, removeJob: downloads?.remove },
      );
      const updated = await invoke("change_profile_version", { id: profile.id, gameVersion, loaderVersion: chosenLoader });
      const pass = await versionChangePass(updated.id);
      const message = versionChangeMessage(pass.updated, pass.incompatible, (count) => t("modpacks.changeVersion.incompatibleMore", { count }), pass.checkFailed);
      onMigrated(updated);
      notify(message.kind, t(message.key, message.params));
    } catch (e) {
      logFailure("change_profile_version", e);
      notify("error", t("modpacks.changeVersion.failed", { msg: errorMessage(e) }));
    } finally {
      setMigrating(false);
    }
  };

  const chosenEntry = loaderVersions.find((v) => v.version === loaderVersion);
  return (
    <Dialog backdropClassName="ui-modal-backdrop mp-stacked" className="glass-modal ui-modal mp-version-change" labelledBy="mp-version-title" open onClose={onClose} closeDisabled={migrating}>
      <h2 id="mp-version-title" className="ui-title">{t("modpacks.changeVersion.title")}</h2>
      <p className="ui-meta">{t("modpacks.changeVersion.description")}</p>
      <div className="mp-field mp-dropdown-wrap">
        <span className="ui-meta">{t("modpacks.changeVersion.gameVersionLabel")}</span>
        <button
          type="button"
          className="glass-control mp-dropdown"
          data-dropdown="game-version"
          disabled={migrating}
          onClick={() => {
            setOpen((o) => (o === "game" ? null : "game"));
            void versions.load();
          }}
        >
          {versions.loading ? t("modpacks.common.loading") : gameVersion || t("modpacks.common.select")}
        </button>
        {open === "game" && !versions.loading ? (
          <DropdownList
            options={versions.list.map((v) => ({ value: v.id, extra: <span className="ui-caption">{v.version_type}</span> }))}
            selected={gameVersion}
            onPick={(id) => {
              setGameVersion(id);
              setOpen(null);
            }}
          />
        ) : null}
        <label className="mp-check ui-meta">
          <input type="checkbox" className="accent-checkbox" disabled={migrating} checked={versions.all} onChange={(e) => versions.setAll(e.target.checked)} />
          {t("modpacks.changeVersion.allVersions")}
        </label>
      </div>
      {!vanilla ? (
        <div className="mp-field mp-dropdown-wrap">
          <span className="ui-meta">
            {t("modpacks.changeVersion.loaderVersionLabel")} ({loaderName(profile.loader)})
          </span>
          <button
            type="button"
            className="glass-control mp-dropdown"
            data-dropdown="loader-version"
            disabled={migrating || loaderLoading}
            onClick={() => {
              setOpen((o) => (o === "loader" ? null : "loader"));
              if (loaderVersions.length === 0) void loadLoaderVersions();
            }}
          >
            {loaderLoading ? t("modpacks.common.loading") : loaderVersion || t("modpacks.common.select")}
            {chosenEntry?.channel ? <span className="ui-caption"> {t(`modpacks.create.loaderChannel.${chosenEntry.channel}`)}</span> : null}
          </button>
          {open === "loader" && !loaderLoading ? (
            <DropdownList
              before={loaderVersions.length === 0 ? <div className="ui-meta mp-dropdown-empty">{t("modpacks.common.select")}</div> : null}
              options={loaderVersions.map((v) => ({
                value: v.version,
                extra: v.channel ? <span className="ui-caption">{t(`modpacks.create.loaderChannel.${v.channel}`)}</span> : null,
              }))}
              selected={loaderVersion}
              onPick={(version) => {
                setLoaderVersion(version);
                setOpen(null);
              }}
            />
          ) : null}
        </div>
      ) : null}
      <div className="mp-confirm-buttons">
        <button type="button" className="ui-button ui-button-secondary ui-button-md interactive-press" disabled={migrating} onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="ui-button ui-button-primary ui-button-md accent-bg interactive-press"
          disabled={migrating || !gameVersion}
          data-action="change-version"
          onClick={() => void migrate()}
        >
          {migrating ? t("modpacks.changeVersion.migrating") : t("modpacks.changeVersion.confirm")}
        </button>
      </div>
    </Dialog>
  );
}

// The create view: name, icon, loader, game version and loader version, then the install chain.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, logFailure, toAssetUrl } from "../../bridge";
import type { VersionListEntry } from "../../bridge/generated";
import { TextInput, useEscapeKey } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { DownloadJobOperations, NotificationKind } from "../host";
import type { ProfileSummary } from "../../bridge/generated";
import { chooseFiles, IMAGE_FILTER, readLoaderVersions } from "./calls";
import { LOADER_VERSION_COMMANDS, runInstallChain, versionAddress } from "./installChain";
import { DropdownList } from "./DropdownList";
import {
  defaultProfileName,
  errorMessage,
  keepOrDefaultLoaderVersion,
  LOADERS,
  NAME_LIMIT,
  type LoaderId,
  type LoaderVersionEntry,
} from "./logic";

export function ChannelBadge({ channel }: { channel: string | null | undefined }) {
  const { t } = useLanguage();
  if (!channel) return null;
  const tone = channel === "stable" ? "emerald" : channel === "alpha" ? "violet" : "amber";
  return <span className={`mp-badge mp-badge-${tone}`}>{t(`modpacks.create.loaderChannel.${channel}`)}</span>;
}

/** The game version list of a dropdown: releases only unless all versions are wanted. */
export function useGameVersionList(onLoaded?: (list: VersionListEntry[]) => void) {
  const [list, setList] = useState<VersionListEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [all, setAllState] = useState(false);
  const state = useRef({ loading: false, loaded: false, all: false });
  const onLoadedRef = useRef(onLoaded);
  onLoadedRef.current = onLoaded;
  const load = useCallback(async () => {
    if (state.current.loading || state.current.loaded) return;
    state.current.loading = true;
    setLoading(true);
    try {
      const answer = await invoke("fetch_all_versions");
      const kept = state.current.all ? answer : answer.filter((v) => v.version_type === "release");
      state.current.loaded = true;
      setList(kept);
      onLoadedRef.current?.(kept);
    } catch (e) {
      logFailure("fetch_all_versions", e);
    } finally {
      state.current.loading = false;
      setLoading(false);
    }
  }, []);
  const setAll = useCallback((value: boolean) => {
    state.current.all = value;
    state.current.loaded = false;
    setAllState(value);
    setList([]);
  }, []);
  const reset = useCallback(() => {
    state.current.loaded = false;
    setList([]);
  }, []);
  return { list, loading, all, setAll, load, reset };
}

/** The loader versions for a loader and game version; a failure empties them with a toast. */
export async function fetchLoaderVersions(loader: string, gameVersion: string): Promise<LoaderVersionEntry[]> {
  const command = LOADER_VERSION_COMMANDS[loader as keyof typeof LOADER_VERSION_COMMANDS];
  if (!command) return [];
  return readLoaderVersions(await invoke(command, { gameVersion }));
}

export function CreateView(props: {
  active: boolean;
  entry: number;
  onBack(): void;
  notify: (kind: NotificationKind, message: string) => void;
  downloads?: DownloadJobOperations;
  prepareInstallConsole?: (profileId: string) => void;
  /** The build exists (its install may still run): the list shows it at once. */
  onProfileMade?(profile: ProfileSummary): void;
  /** The create and its install ended; answers false when the build was deleted meanwhile. */
  onCreated(profile: ProfileSummary): boolean | Promise<boolean>;
}) {
  const { t } = useLanguage();
  const { notify } = props;
  const [name, setName] = useState("");
  const [typed, setTyped] = useState(false);
  const [icon, setIcon] = useState<string | null>(null);
  const [iconFailed, setIconFailed] = useState(false);
  const [loader, setLoader] = useState<LoaderId>("fabric");
  const [gameVersion, setGameVersion] = useState("1.20.1");
  const versions = useGameVersionList((list) => {
    if (list.length) setGameVersion(list[0].id);
  });
  const [loaderVersions, setLoaderVersions] = useState<LoaderVersionEntry[]>([]);
  const [loaderLoading, setLoaderLoading] = useState(false);
  const [loaderVersion, setLoaderVersion] = useState("");
  const [versionOpen, setVersionOpen] = useState(false);
  const [loaderOpen, setLoaderOpen] = useState(false);
  useEscapeKey(versionOpen || loaderOpen, () => {
    setVersionOpen(false);
    setLoaderOpen(false);
  });
  const [creating, setCreating] = useState(false);
  const loaderRequest = useRef(0);

  const shownName = typed ? name : defaultProfileName(loader, gameVersion);

  useEffect(() => {
    if (props.entry === 0) return;
    setTyped(false);
    void versions.load();
    // Each entry through the Create button starts from the default name.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.entry]);

  const loadLoaderVersions = useCallback(async () => {
    const request = ++loaderRequest.current;
    if (loader === "vanilla") {
      setLoaderVersions([]);
      setLoaderVersion("");
      return;
    }
    setLoaderLoading(true);
    try {
      const list = await fetchLoaderVersions(loader, gameVersion);
      if (request !== loaderRequest.current) return;
      setLoaderVersions(list);
      setLoaderVersion((chosen) => keepOrDefaultLoaderVersion(list, chosen));
    } catch (e) {
      if (request !== loaderRequest.current) return;
      logFailure(LOADER_VERSION_COMMANDS[loader], e);
      setLoaderVersions([]);
      setLoaderVersion("");
      notify("error", t("modpacks.toast.loadLoaderVersionsFailed", { msg: errorMessage(e) }));
    } finally {
      if (request === loaderRequest.current) setLoaderLoading(false);
    }
  }, [gameVersion, loader, notify, t]);

  useEffect(() => {
    if (!props.active) return;
    if (loader === "vanilla") {
      setLoaderVersions([]);
      setLoaderVersion("");
      return;
    }
    void loadLoaderVersions();
    // The list follows the loader and the game version while the view shows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.active, loader, gameVersion]);

  const chooseIcon = async () => {
    try {
      const [path] = await chooseFiles({ filters: [IMAGE_FILTER] });
      if (path) {
        setIcon(path);
        setIconFailed(false);
      }
    } catch (e) {
      logFailure("plugin:dialog|open", e);
      notify("error", errorMessage(e));
    }
  };

  const create = async () => {
    const finalName = (name.trim() && typed ? name.trim() : defaultProfileName(loader, gameVersion)).slice(0, NAME_LIMIT);
    const chosenLoaderVersion = loader === "vanilla" ? null : loaderVersion.trim();
    if (loader !== "vanilla" && !chosenLoaderVersion) {
      notify("warning", t("modpacks.toast.selectLoaderVersion"));
      return;
    }
    setCreating(true);
    try {
      let profile: ProfileSummary;
      try {
        const url = await versionAddress(gameVersion, versions.list);
        if (!url) throw new Error(t("modpacks.toast.manifestUrlFailed", { version: gameVersion }));
        profile = await invoke("create_profile", {
          name: finalName,
          gameVersion,
          loader,
          loaderVersion: chosenLoaderVersion,
          iconSourcePath: icon,
          initialSettings: null,
        });
        props.onProfileMade?.(profile);
        try {
          await runInstallChain(
            { profileId: profile.id, gameVersion, versionUrl: url, loader, loaderVersion: chosenLoaderVersion },
            {
              t,
              notify,
              prepareInstallConsole: props.prepareInstallConsole,
              registerJob: props.downloads?.register,
              finishJob: props.downloads?.finish,
              removeJob: props.downloads?.remove,
            },
          );
        } catch (e) {
          logFailure("install chain", e);
          notify("warning", t("modpacks.toast.profileCreatedInstallFailed", { msg: errorMessage(e) }));
        }
      } catch (e) {
        logFailure("create_profile", e);
        notify("error", t("modpacks.toast.createProfileFailed", { msg: errorMessage(e) }));
        return;
      }
      setTyped(false);
      setName("");
      setIcon(null);
      setLoaderVersion("");
      setLoaderVersions([]);
      // A build deleted while its install ran stays gone: not reopened, not announced.
      if (await props.onCreated(profile)) notify("success", t("modpacks.toast.profileCreated"));
    } finally {
      setCreating(false);
    }
  };

  const chosenEntry = loaderVersions.find((e) => e.version === loaderVersion);
  return (
    <div className="mp-create glass-panel" data-view="create">
      <header className="mp-view-head">
        <h2 className="ui-section">{t("modpacks.create.title")}</h2>
        <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={props.onBack}>
          {t("modpacks.common.backToList")}
        </button>
      </header>
      <div className="mp-create-body">
        <div className="mp-create-icon">
          <button type="button" className="mp-icon-tile glass-inset" onClick={() => void chooseIcon()}>
            {icon && !iconFailed ? (
              <img src={toAssetUrl(icon)} alt="" onError={() => setIconFailed(true)} />
            ) : (
              <span className="ui-meta mp-icon-text">{t("modpacks.create.uploadIcon")}</span>
            )}
          </button>
          {icon ? (
            <button type="button" className="mp-link ui-meta" onClick={() => setIcon(null)}>
              {t("modpacks.create.removeIcon")}
            </button>
          ) : null}
        </div>
        <div className="mp-form">
          <label className="mp-field">
            <span className="ui-meta">{t("modpacks.create.nameLabel")}</span>
            <TextInput
              value={shownName}
              maxLength={NAME_LIMIT}
              placeholder={t("modpacks.create.namePlaceholder")}
              data-field="profile-name"
              onChange={(e) => {
                setTyped(true);
                setName(e.target.value.slice(0, NAME_LIMIT));
              }}
            />
            <span className="ui-caption mp-counter">{`${shownName.length}/${NAME_LIMIT}`}</span>
          </label>
          <div className="mp-field">
            <span className="ui-meta">{t("modpacks.create.loaderLabel")}</span>
            <div className="mp-segment" role="group">
              {LOADERS.map((l) => (
                <button
                  key={l.id}
                  type="button"
                  className={loader === l.id ? "is-on" : ""}
                  aria-pressed={loader === l.id}
                  data-loader={l.id}
                  onClick={() => {
                    setLoader(l.id);
                    setLoaderOpen(false);
                  }}
                >
                  {l.name}
                </button>
              ))}
            </div>
          </div>
          <div className="mp-field mp-dropdown-wrap">
            <span className="ui-meta">{t("modpacks.create.gameVersionLabel")}</span>
            <button
              type="button"
              className="glass-control mp-dropdown"
              data-dropdown="game-version"
              onClick={() => {
                setVersionOpen((o) => !o);
                void versions.load();
              }}
            >
              {gameVersion || t("modpacks.common.select")}
            </button>
            {versionOpen ? (
              <DropdownList
                before={versions.loading ? <div className="ui-meta mp-dropdown-empty">{t("modpacks.common.loading")}</div> : null}
                options={versions.loading ? [] : versions.list.map((v) => ({ value: v.id, extra: <span className="ui-caption">{v.version_type}</span> }))}
                selected={gameVersion}
                onPick={(id) => {
                  setGameVersion(id);
                  setVersionOpen(false);
                }}
              />
            ) : null}
            <label className="mp-check ui-meta">
              <input type="checkbox" className="accent-checkbox" checked={versions.all} onChange={(e) => versions.setAll(e.target.checked)} />
              {t("modpacks.create.allVersions")}
            </label>
          </div>
          {loader !== "vanilla" ? (
            <div className="mp-field mp-dropdown-wrap">
              <span className="ui-meta">{t("modpacks.create.loaderVersionLabel")}</span>
              <button
                type="button"
                className="glass-control mp-dropdown"
                data-dropdown="loader-version"
                disabled={loaderLoading}
                onClick={() => {
                  setLoaderOpen((o) => !o);
                  if (loaderVersions.length === 0) void loadLoaderVersions();
                }}
              >
                {loaderLoading ? t("modpacks.common.loading") : loaderVersion || t("modpacks.common.select")}
                {!loaderLoading && chosenEntry ? <ChannelBadge channel={chosenEntry.channel} /> : null}
              </button>
              {loaderOpen && !loaderLoading ? (
                <DropdownList
                  before={loaderVersions.length === 0 ? <div className="ui-meta mp-dropdown-empty">{t("modpacks.manage.noVersionsForGame")}</div> : null}
                  options={loaderVersions.map((v) => ({ value: v.version, extra: <ChannelBadge channel={v.channel} /> }))}
                  selected={loaderVersion}
                  onPick={(version) => {
                    setLoaderVersion(version);
                    setLoaderOpen(false);
                  }}
                />
              ) : null}
            </div>
          ) : null}
          <button
            type="button"
            className="ui-button ui-button-primary ui-button-lg accent-bg interactive-press mp-create-button"
            disabled={creating}
            data-action="create-profile"
            onClick={() => void create()}
          >
            {t("modpacks.actions.create")}
          </button>
        </div>
      </div>
    </div>
  );
}

// The Play tab's launch controls: the version picker, the main button or the install controls, the
// loader picker and the game-folder button.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { Spinner, useArrowFocus, usePopoverDismiss } from "../../components";
import { useTranslator } from "../../state/contexts";
import type { PlaySession } from "./playSession";
import {
  LOADERS,
  LOADER_NAMES,
  isForgeRecord,
  isNeoForgeRecord,
  looksLikeSnapshot,
  mainButtonKey,
  pickForQuery,
  pickerLabel,
  progressView,
  searchVersions,
} from "./playRules";

export function LaunchBar({ session, showSnapshots }: { session: PlaySession; showSnapshots: boolean }) {
  const t = useTranslator();
  const [picker, setPicker] = useState<"version" | "loader" | null>(null);
  const { install, selectedVersion, versions, versionsLoading, launching } = session;
  const running = session.gameStatus === "running";
  const busyInstall = install.installing || install.paused;
  const labelKey = mainButtonKey({ launching, running, stopping: session.stopping, installed: session.installed });
  const tone = launching ? "launching" : running || session.stopping ? "stop" : "go";
  const versionText = versionsLoading ? t("play.version.loading") : selectedVersion ? pickerLabel(selectedVersion) : t("play.version.select");
  const progress = progressView(useSyncExternalStore(session.progress.subscribe, session.progress.get));
  // An open picker closes on a press outside its field and on Escape.
  const versionField = useRef<HTMLDivElement>(null);
  const loaderField = useRef<HTMLDivElement>(null);
  const versionButton = useRef<HTMLButtonElement>(null);
  const loaderButton = useRef<HTMLButtonElement>(null);
  usePopoverDismiss(picker === "loader" ? loaderField : versionField, picker, () => setPicker(null), picker === "loader" ? loaderButton : versionButton);
  const loaderList = useRef<HTMLUListElement>(null);
  useArrowFocus(loaderList, picker === "loader", { items: '[role="option"]', focus: "selected" });

  return (
    <div className="play-bar-row" data-tour="tour-launch-controls">
      <div className="play-bar glass-panel">
        <div className="play-bar-field" ref={versionField}>
          <span id="play-version-label" className="ui-caption play-bar-label">{t("play.version.label")}</span>
          <button
            ref={versionButton}
            type="button"
            className="play-select glass-control"
            aria-labelledby="play-version-label play-version-value"
            aria-haspopup="listbox"
            aria-expanded={picker === "version"}
            data-testid="version-button"
            disabled={versionsLoading || versions.length === 0}
            onClick={() => setPicker(picker === "version" ? null : "version")}
          >
            <span id="play-version-value" className="play-select-text">{versionText}</span>
            <span aria-hidden="true">▾</span>
          </button>
          {picker === "version" ? <VersionPicker session={session} showSnapshots={showSnapshots} onClose={() => setPicker(null)} /> : null}
        </div>

        <div className="play-bar-main">
          {busyInstall ? (
            <div className="play-install" data-testid="install-controls">
              <div className="play-install-buttons">
                {install.paused ? (
                  <button type="button" className="play-small-button glass-control" data-testid="install-resume" onClick={session.resumeInstall}>
                    {t("play.install.resume")}
                  </button>
                ) : (
                  <button type="button" className="play-small-button glass-control" data-testid="install-pause" onClick={session.pauseInstall}>
                    {t("play.install.pause")}
                  </button>
                )}
                <button type="button" className="play-small-button glass-control" data-testid="install-cancel" onClick={session.cancelInstall}>
                  {t("play.install.cancel")}
                </button>
              </div>
              <div className="play-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress.width}>
                <div className="play-progress-fill" data-testid="install-bar" style={{ width: `${progress.width}%` }} />
                <span className="play-progress-text" data-testid="install-progress-text">
                  {progress.known ? `${progress.width}%` : t("play.install.preparing")}
                </span>
              </div>
            </div>
          ) : (
            <button
              type="button"
              className={`play-main-button play-main-${tone}`}
              data-testid="main-button"
              data-label={labelKey}
              disabled={launching}
              onClick={session.mainAction}
            >
              {launching ? <Spinner /> : null}
              <span>{t(labelKey)}</span>
            </button>
          )}
        </div>

        <div className="play-bar-field" ref={loaderField}>
          <span id="play-loader-label" className="ui-caption play-bar-label">{t("play.loader.label")}</span>
          <button
            ref={loaderButton}
            type="button"
            className="play-select glass-control"
            aria-labelledby="play-loader-label play-loader-value"
            aria-haspopup="listbox"
            aria-expanded={picker === "loader"}
            data-testid="loader-button"
            onClick={() => setPicker(picker === "loader" ? null : "loader")}
          >
            <span id="play-loader-value" className="play-select-text">{LOADER_NAMES[session.loader]}</span>
            <span aria-hidden="true">▾</span>
          </button>
          {picker === "loader" ? (
            <ul ref={loaderList} className="play-popover glass-popover play-loader-list" role="listbox" aria-labelledby="play-loader-label" data-testid="loader-picker">
              {LOADERS.map((l) => (
                <li key={l} role="none">
                  <button
                    type="button"
                    role="option"
                    aria-selected={l === session.loader}
                    className={`play-option ${l === session.loader ? "is-selected" : ""}`}
                    data-play-loader={l}
                    onClick={() => {
                      session.setLoader(l);
                      setPicker(null);
                    }}
                  >
                    {LOADER_NAMES[l]}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>
      </div>
      <button type="button" className="play-folder-button glass-control" data-testid="game-folder" title={t("play.gameFolder.openTitle")} onClick={session.openGameFolder}>
        <img src="/launcher-assets/folder.png" alt={t("play.gameFolder.alt")} />
      </button>
    </div>
  );
}

function VersionPicker({ session, showSnapshots, onClose }: { session: PlaySession; showSnapshots: boolean; onClose: () => void }) {
  const t = useTranslator();
  const [query, setQuery] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const matches = searchVersions(session.versions, query);
  const selectedId = session.selectedVersion?.id ?? null;

  useArrowFocus(list, true, { items: '[role="option"]', focus: "none" });
  useEffect(() => {
    input.current?.focus();
    const row = list.current?.querySelector<HTMLElement>('[data-selected="true"]');
    if (row && list.current) list.current.scrollTop = row.offsetTop - list.current.clientHeight / 2 + row.offsetHeight / 2;
  }, []);

  const choose = (id: string) => {
    const record = session.versions.find((r) => r.id === id);
    if (record) session.setSelectedVersion(record);
    onClose();
  };

  return (
    <div className="play-popover glass-popover play-version-picker" data-testid="version-picker">
      <input
        ref={input}
        className="play-search glass-control"
        data-testid="version-search"
        value={query}
        placeholder={t("play.version.searchPlaceholder")}
        onChange={(e) => setQuery(e.target.value)}
        aria-label={t("play.version.searchPlaceholder")}
        aria-controls="play-version-list"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            // The arrows go from the search into the list, at the selected version when it is shown.
            e.preventDefault();
            const options = [...(list.current?.querySelectorAll<HTMLElement>('[role="option"]') ?? [])];
            (options.find((o) => o.getAttribute("aria-selected") === "true") ?? (e.key === "ArrowDown" ? options[0] : options.at(-1)))?.focus();
          } else if (e.key === "Enter" && query.trim()) {
            e.preventDefault();
            const pick = pickForQuery(session.versions, query);
            if (pick) choose(pick.id);
            else onClose();
          }
        }}
      />
      {!showSnapshots && looksLikeSnapshot(query) ? (
        <div className="ui-caption play-hint" data-testid="snapshot-hint">
          {t("play.version.snapshotHint")}
        </div>
      ) : null}
      <ul ref={list} id="play-version-list" className="play-version-list" role="listbox" aria-labelledby="play-version-label">
        {matches.length === 0 ? <li className="ui-caption play-nothing" role="none">{t("play.version.nothingFound")}</li> : null}
        {matches.map((r) => {
          const plain = !isForgeRecord(r) && !isNeoForgeRecord(r);
          const selected = r.id === selectedId;
          const installed = session.pickerInstalledIds.has(r.id);
          return (
            <li key={r.id} role="none">
              <button
                type="button"
                role="option"
                aria-selected={selected}
                className={`play-option ${selected ? "is-selected" : ""} ${installed ? "is-installed" : ""}`.trim()}
                data-version={r.id}
                data-selected={selected}
                data-installed={installed}
                onClick={() => choose(r.id)}
              >
                <span>{pickerLabel(r)}</span>
                {plain && r.version_type ? <span className="ui-meta">{r.version_type}</span> : null}
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

// The manage view of one profile: its header, its content per category and its console pane,
// divided by a splitter on wide windows.
import { useRef, useState } from "react";
import { invoke, logFailure } from "../../bridge";
import type { ProfileSummary } from "../../bridge/generated";
import { TextInput, useArrowFocus, usePopoverDismiss } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { NotificationKind } from "../host";
import { ExportDialog } from "./ExportDialog";
import { Layer } from "./Layer";
import { ConsolePane, type ConsoleLineRecord, type ConsoleRun } from "./ConsolePane";
import { CONTENT_TABS, type ContentTab } from "./logic";
import { ProfileAvatar } from "./ProfileAvatar";
import { ProfileFacts } from "./ProfileCard";
import { ManageItemList } from "./ManageItems";
import { visibleRows } from "./manageRules";
import { usePackReorder, useProfileItems } from "./useManageItems";
import { useRename, useSplitter, useTabIndicator } from "./useManageLayout";

export type { ConsoleLineRecord, ConsoleRun };

export function ManageView(props: {
  profile: ProfileSummary;
  selected: boolean;
  iconVersion: number;
  contentTab: ContentTab;
  onContentTab(tab: ContentTab): void;
  reloadKey: number;
  /** A new value turns the console to the live output and expands it. */
  liveConsoleRequest?: number;
  renameRequest: number;
  onBack(): void;
  onRename(name: string): Promise<void>;
  onChangeIcon(): void;
  onInfo(): void;
  onToggleSelected(): void;
  onBackups(): void;
  onScreenshots(): void;
  onSettings(): void;
  onOpenModsTab(): void;
  notify: (kind: NotificationKind, message: string) => void;
  gameStatus?: string;
  consoleLines: ConsoleLineRecord[];
  consoleHistorySessions: ConsoleRun[];
  onClearConsole?: () => void;
  onConsoleExpandedChange?: (expanded: boolean) => void;
}) {
  const { t, language } = useLanguage();
  const { profile, contentTab: tab, notify } = props;
  const id = profile.id;
  const [exportOpen, setExportOpen] = useState(false);
  const { rows, setRows, loading, meta, search, setSearch, loadRows, toggle, remove, updates, listRef, dropHighlight, addOpen, setAddOpen, chooseFromPc } =
    useProfileItems({ id, tab, reloadKey: props.reloadKey, notify, t, language });
  const { renaming, setRenaming, renameText, setRenameText, renameField, startRename, saveRename } = useRename(profile.name, props.renameRequest, props.onRename);
  const { reorder, setReorder, drag, endDrag, startPackDrag } = usePackReorder({ id, tab, search, rows, setRows, loadRows, listRef, notify, t });
  const { enabledRows } = visibleRows(rows, search);
  const { fraction, splitDrag, rowRef, onSplitDown, onSplitMove, onSplitUp } = useSplitter();
  const { switcher, indicator } = useTabIndicator(tab);
  const addWrap = useRef<HTMLDivElement>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const addMenu = useRef<HTMLDivElement>(null);
  usePopoverDismiss(addWrap, addOpen, () => setAddOpen(false), addButton);
  useArrowFocus(addMenu, addOpen);

  const list = (
    <ManageItemList
      rows={rows}
      loading={loading}
      search={search}
      meta={meta}
      tab={tab}
      reorder={reorder}
      drag={drag}
      toggle={toggle}
      remove={remove}
      rowButton={updates.rowButton}
      startPackDrag={startPackDrag}
      t={t}
    />
  );

  return (
    <div className="mp-manage" data-view="manage">
      <header className="mp-manage-head glass-panel">
        <div className="mp-manage-left">
          <ProfileAvatar profile={profile} refreshKey={props.iconVersion} editable editTitle={t("modpacks.profile.changeIconTitle")} onEdit={props.onChangeIcon} />
          {renaming ? (
            <div className="mp-rename">
              <TextInput
                ref={renameField}
                value={renameText}
                data-field="rename"
                onChange={(e) => setRenameText(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") void saveRename();
                  if (e.key === "Escape") setRenaming(false);
                }}
              />
              <button type="button" className="mp-icon-button" aria-label={t("common.save")} title={t("common.save")} onClick={() => void saveRename()}>
                <span aria-hidden="true">✓</span>
              </button>
              <button type="button" className="mp-icon-button" aria-label={t("common.cancel")} title={t("common.cancel")} onClick={() => setRenaming(false)}>
                <span aria-hidden="true">✕</span>
              </button>
            </div>
          ) : (
            <div className="mp-manage-facts">
              <div className="mp-card-name">
                <span className="ui-subtitle mp-name">{profile.name}</span>
                <button type="button" className="mp-icon-button" title={t("modpacks.profileInfo.buttonTitle")} onClick={props.onInfo}>
                  <img src="/launcher-assets/info.png" alt="" width={14} height={14} />
                </button>
                <button type="button" className="mp-icon-button" title={t("common.rename")} onClick={startRename}>
                  <img src="/launcher-assets/edit.png" alt="" width={14} height={14} />
                </button>
              </div>
              <ProfileFacts profile={profile} />
            </div>
          )}
        </div>
        <div className="mp-manage-right">
          <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={props.onBack}>
            {t("modpacks.manage.backToList")}
          </button>
          <button
            type="button"
            className="mp-icon-button"
            title={t("modpacks.manage.openFolder")}
            onClick={() =>
              invoke("open_profile_folder", { profileId: id }).catch((e) => {
                logFailure("open_profile_folder", e);
                notify("error", t("modpacks.toast.openFolderFailed"));
              })
            }
          >
            <img src="/launcher-assets/folder.png" alt="" width={16} height={16} />
          </button>
          <button type="button" className="mp-icon-button" title={t("modpacks.manage.profileSettings")} onClick={props.onSettings}>
            <img src="/launcher-assets/settings.png" alt="" width={16} height={16} />
          </button>
          <button type="button" className="mp-icon-button" title={t("modpacks.manage.exportBuild")} data-action="export-build" onClick={() => setExportOpen(true)}>
            <img src="/launcher-assets/download.png" alt="" width={16} height={16} />
          </button>
          <button type="button" className="mp-icon-button" title={t("modpacks.manage.backups")} onClick={props.onBackups}>
            <img src="/launcher-assets/export.png" alt="" width={16} height={16} />
          </button>
          <button type="button" className="mp-icon-button" title={t("modpacks.screenshots.title")} onClick={props.onScreenshots}>
            <img src="/launcher-assets/pack_image.png" alt="" width={16} height={16} />
          </button>
          <button
            type="button"
            className={`ui-button ui-button-sm interactive-press ${props.selected ? "ui-button-secondary" : "ui-button-primary accent-bg"}`}
            title={t("modpacks.manage.selectProfile")}
            onClick={props.onToggleSelected}
          >
            {props.selected ? t("modpacks.actions.unselect") : t("modpacks.actions.select")}
          </button>
        </div>
      </header>
      <div className="mp-split" ref={rowRef} style={{ ["--modpack-main-frac" as string]: String(fraction) }}>
        <section className="mp-main glass-panel">
          <div className="mp-main-toolbar">
            <div className="mp-grow">
              <TextInput value={search} placeholder={t("modpacks.manage.searchFiles")} onChange={(e) => setSearch(e.target.value)} />
            </div>
            {updates.checkButton}
            <button type="button" className="mp-icon-button" title={t("modpacks.manage.rescan")} onClick={() => void loadRows()}>
              <img src="/launcher-assets/refresh.png" alt="" width={16} height={16} />
            </button>
            <div className="mp-dropdown-wrap" ref={addWrap}>
              <button ref={addButton} type="button" className="ui-button ui-button-primary ui-button-sm accent-bg interactive-press" aria-haspopup="menu" aria-expanded={addOpen} onClick={() => setAddOpen((o) => !o)}>
                {t("common.add")} ▾
              </button>
              {addOpen ? (
                <div ref={addMenu} className="glass-popover mp-dropdown-list mp-menu-right" role="menu">
                  <button
                    type="button"
                    role="menuitem"
                    className="mp-dropdown-item"
                    onClick={() => {
                      setAddOpen(false);
                      props.onOpenModsTab();
                    }}
                  >
                    {t("modpacks.manage.downloadFromCatalog")}
                  </button>
                  <button type="button" role="menuitem" className="mp-dropdown-item" onClick={() => void chooseFromPc()}>
                    {t("modpacks.manage.chooseFileFromPc")}
                  </button>
                </div>
              ) : null}
            </div>
          </div>
          <div className="mp-main-tabs">
            <div className="mp-tabs glass-control" role="tablist" ref={switcher}>
              <span className="mp-tabs-indicator" style={{ left: indicator.left, width: indicator.width }} aria-hidden="true" />
              {CONTENT_TABS.map((c) => (
                <button key={c} type="button" role="tab" aria-selected={c === tab} data-content-tab={c} onClick={() => props.onContentTab(c)}>
                  {t(`modpacks.contentTabs.${c}`)}
                </button>
              ))}
            </div>
            {tab === "resourcepacks" ? (
              <button
                type="button"
                className={`ui-button ui-button-sm interactive-press ${reorder ? "ui-button-primary accent-bg" : "ui-button-secondary"}`}
                disabled={loading || enabledRows.length < 2}
                data-action="reorder"
                onClick={() => {
                  if (reorder) endDrag();
                  setReorder((r) => !r);
                }}
              >
                {reorder ? t("modpacks.manage.reorderResourcePacksDone") : t("modpacks.manage.reorderResourcePacks")}
              </button>
            ) : null}
          </div>
          <div className={`mp-item-list ${dropHighlight ? "is-drop-target" : ""}`} ref={listRef} data-drop-target={dropHighlight || undefined}>
            {list}
          </div>
        </section>
        <div
          className={`mp-splitter ${splitDrag ? "is-dragging" : ""}`}
          role="separator"
          aria-orientation="vertical"
          aria-valuemin={22}
          aria-valuemax={90}
          aria-valuenow={Math.round(fraction * 100)}
          aria-label={t("modpacks.manage.splitResizeAria")}
          title={t("modpacks.manage.splitResizeTitle")}
          onPointerDown={onSplitDown}
          onPointerMove={onSplitMove}
          onPointerUp={onSplitUp}
          onPointerCancel={onSplitUp}
        />
        {updates.dialog(profile.name)}
        <ConsolePane
          profileId={id}
          gameStatus={props.gameStatus}
          lines={props.consoleLines}
          sessions={props.consoleHistorySessions}
          onClear={props.onClearConsole}
          onExpandedChange={props.onConsoleExpandedChange}
          liveRequest={props.liveConsoleRequest}
        />
      </div>
      <Layer>
        <ExportDialog open={exportOpen} profile={profile} notify={notify} onClose={() => setExportOpen(false)} />
      </Layer>
    </div>
  );
}

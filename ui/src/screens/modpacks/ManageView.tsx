// The manage view of one profile: its header, its content per category and its console pane,
// divided by a splitter on wide windows.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { invoke, logFailure } from "../../bridge";
import type { ProfileItem, ProfileItemMetadata, ProfileSummary } from "../../bridge/generated";
import { PictureOr, TextInput } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { NotificationKind } from "../host";
import { chooseFiles, metadataByName } from "./calls";
import { ExportDialog } from "./ExportDialog";
import { Layer } from "./Layer";
import { ConsolePane, type ConsoleLineRecord, type ConsoleRun } from "./ConsolePane";
import { listenFileDrags, pointInRect, windowScale } from "./fileDrag";
import { useContentUpdates } from "./contentUpdates";
import { clampFraction, CONTENT_TABS, filesForTab, moveItem, readFraction, STORAGE, TAB_EXTENSIONS, type ContentTab } from "./logic";
import { ProfileAvatar } from "./ProfileAvatar";
import { ProfileFacts } from "./ProfileCard";
import { readStored, writeStored } from "../../state/storage";

export type { ConsoleLineRecord, ConsoleRun };

const WIDE = 1024;

function ItemIcon({ meta, tab }: { meta: ProfileItemMetadata | undefined; tab: ContentTab }) {
  const tile = (
    <span className="mp-item-icon mp-item-icon-tile" aria-hidden="true">
      {tab === "mods" ? <img src="/launcher-assets/mods.png" alt="" width={18} height={18} /> : tab === "resourcepacks" ? "R" : "S"}
    </span>
  );
  return <PictureOr className="mp-item-icon" src={(meta?.iconUrl ?? "").trim() || meta?.iconDataUri} fallback={tile} />;
}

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

  // ---- rows ----
  const [rows, setRows] = useState<ProfileItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [meta, setMeta] = useState<Map<string, ProfileItemMetadata>>(new Map());
  const [search, setSearch] = useState("");
  const loadRequest = useRef(0);

  const loadRows = useCallback(async () => {
    const request = ++loadRequest.current;
    setLoading(true);
    try {
      const list = await invoke("list_profile_items", { id, category: tab });
      if (request === loadRequest.current) setRows(list);
    } catch (e) {
      logFailure("list_profile_items", e);
      if (request === loadRequest.current) notify("error", t("modpacks.toast.loadFilesFailed"));
    } finally {
      if (request === loadRequest.current) setLoading(false);
    }
  }, [id, notify, t, tab]);

  useEffect(() => {
    setRows([]);
    void loadRows();
  }, [loadRows, props.reloadKey]);

  const nameKey = useMemo(() => rows.map((r) => r.name).sort().join("\n"), [rows]);
  useEffect(() => {
    if (!nameKey) {
      setMeta(new Map());
      return;
    }
    let live = true;
    invoke("resolve_profile_item_metadata", { profileId: id, category: tab }).then(
      (answer) => live && setMeta(metadataByName(answer)),
      (e) => {
        logFailure("resolve_profile_item_metadata", e);
        if (live) setMeta(new Map());
      },
    );
    return () => {
      live = false;
    };
  }, [id, tab, nameKey]);

  const toggle = async (row: ProfileItem) => {
    const enabled = !row.enabled;
    try {
      await invoke("set_profile_item_enabled", { id, category: tab, filename: row.name, enabled });
      setRows((list) => list.map((r) => (r.name === row.name ? { ...r, enabled } : r)));
      if (tab !== "mods") void loadRows();
    } catch (e) {
      logFailure("set_profile_item_enabled", e);
      notify("error", t("modpacks.manage.toggleFailed"));
    }
  };

  const remove = async (row: ProfileItem) => {
    try {
      await invoke("delete_item", { id, category: tab, filename: row.name });
      setRows((list) => list.filter((r) => r.name !== row.name));
    } catch (e) {
      logFailure("delete_item", e);
      notify("error", t("modpacks.toast.deleteFileFailed"));
    }
  };

  const addFiles = async (files: string[]) => {
    if (files.length === 0) return;
    try {
      await invoke("add_profile_files", { id, category: tab, files });
      await loadRows();
      notify("success", t("modpacks.toast.filesAdded"));
    } catch (e) {
      logFailure("add_profile_files", e);
      notify("error", t("modpacks.toast.addFilesFailed"));
    }
  };

  const updates = useContentUpdates({ profileId: id, tab, t, notify, reloadRows: () => void loadRows() });

  // Files dragged from the system: the item list lights up while they hover over it and takes the
  // ones whose type fits the shown tab.
  const [dropHighlight, setDropHighlight] = useState(false);
  const addFilesRef = useRef(addFiles);
  addFilesRef.current = addFiles;
  useEffect(() => {
    let scale = 1;
    let live = true;
    void windowScale().then((s) => {
      if (live) scale = s;
    });
    const stop = listenFileDrags((drag) => {
      if (drag.kind === "enter") return;
      if (drag.kind === "leave") {
        setDropHighlight(false);
        return;
      }
      const inside = pointInRect(drag.position, scale, listRef.current?.getBoundingClientRect());
      if (drag.kind === "over") {
        setDropHighlight(inside);
        return;
      }
      setDropHighlight(false);
      if (!inside || drag.paths.length === 0) return;
      const files = filesForTab(drag.paths, tab);
      if (files.length === 0) notify("warning", t("modpacks.toast.noMatchingFiles"));
      else void addFilesRef.current(files);
    });
    return () => {
      live = false;
      stop();
      setDropHighlight(false);
    };
  }, [id, tab, language, notify, t]);

  const [addOpen, setAddOpen] = useState(false);
  const chooseFromPc = async () => {
    setAddOpen(false);
    try {
      await addFiles(await chooseFiles({ multiple: true, filters: [{ name: "Files", extensions: TAB_EXTENSIONS[tab] }] }));
    } catch (e) {
      logFailure("plugin:dialog|open", e);
      notify("error", t("modpacks.toast.addFilesFailed"));
    }
  };

  // ---- rename ----
  const [renaming, setRenaming] = useState(false);
  const [renameText, setRenameText] = useState("");
  const renameField = useRef<HTMLInputElement>(null);
  const startRename = useCallback(() => {
    setRenameText(profile.name);
    setRenaming(true);
  }, [profile.name]);
  useEffect(() => {
    if (props.renameRequest > 0) startRename();
    // Only a new request starts the editor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.renameRequest]);
  useEffect(() => {
    if (renaming) renameField.current?.focus();
  }, [renaming]);
  const saveRename = async () => {
    const text = renameText;
    setRenaming(false);
    await props.onRename(text);
  };

  // ---- resource-pack order ----
  const [reorder, setReorder] = useState(false);
  const [drag, setDrag] = useState<{ from: number; to: number | null; active: boolean } | null>(null);
  const dragStop = useRef<(() => void) | null>(null);
  const endDrag = useCallback(() => {
    dragStop.current?.();
    dragStop.current = null;
    setDrag(null);
  }, []);
  useEffect(() => {
    setReorder(false);
    endDrag();
  }, [id, tab, endDrag]);
  useEffect(() => {
    if (search.trim()) {
      setReorder(false);
      endDrag();
    }
  }, [search, endDrag]);
  useEffect(() => endDrag, [endDrag]);

  const q = search.trim().toLowerCase();
  const shown = rows.filter((r) => r.name.toLowerCase().includes(q));
  const enabledRows = rows.filter((r) => r.enabled);
  const enabledShown = shown.filter((r) => r.enabled);
  const disabledShown = shown.filter((r) => !r.enabled);
  const listRef = useRef<HTMLDivElement>(null);

  const startPackDrag = (index: number, e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    dragStop.current?.();
    const startY = e.clientY;
    const pointer = e.pointerId;
    let state = { from: index, to: null as number | null, active: false };
    setDrag(state);
    const targetAt = (y: number): number | null => {
      const els = [...(listRef.current?.querySelectorAll<HTMLElement>("[data-pack-index]") ?? [])];
      if (els.length === 0) return null;
      const last = els.length - 1;
      const first = els[0].getBoundingClientRect();
      const end = els[last].getBoundingClientRect();
      if (y < first.top) return 0;
      if (y > end.bottom) return last;
      for (const [i, el] of els.entries()) {
        const r = el.getBoundingClientRect();
        if (y >= r.top && y <= r.bottom) return y < r.top + r.height / 2 ? i : Math.min(i + 1, last);
      }
      return null;
    };
    const move = (ev: PointerEvent) => {
      if (ev.pointerId !== pointer) return;
      if (!state.active && Math.abs(ev.clientY - startY) <= 4) return;
      state = { ...state, active: true, to: targetAt(ev.clientY) };
      setDrag(state);
    };
    const up = (ev: PointerEvent) => {
      if (ev.pointerId !== pointer) return;
      const done = state;
      endDrag();
      if (!done.active || done.to === null || done.to === done.from) return;
      const order = moveItem(enabledRows, done.from, done.to);
      setRows([...order, ...rows.filter((r) => !r.enabled)]);
      invoke("reorder_profile_resource_packs", { id, orderedNames: order.map((r) => r.name) }).catch((err) => {
        logFailure("reorder_profile_resource_packs", err);
        void loadRows();
        notify("error", t("modpacks.manage.reorderFailed"));
      });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    dragStop.current = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
  };

  // ---- splitter ----
  const [fraction, setFraction] = useState(() => readFraction(readStored(STORAGE.mainWidthFrac)));
  const [splitDrag, setSplitDrag] = useState(false);
  const rowRef = useRef<HTMLDivElement>(null);
  const split = useRef<{ pointer: number; x: number; frac: number } | null>(null);
  const onSplitDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || window.innerWidth < WIDE) return;
    split.current = { pointer: e.pointerId, x: e.clientX, frac: fraction };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setSplitDrag(true);
  };
  const onSplitMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const s = split.current;
    if (!s || s.pointer !== e.pointerId) return;
    const width = Math.max(1, rowRef.current?.getBoundingClientRect().width ?? 1);
    setFraction(clampFraction(s.frac + (e.clientX - s.x) / width));
  };
  const onSplitUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const s = split.current;
    if (!s || s.pointer !== e.pointerId) return;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    split.current = null;
    setSplitDrag(false);
    setFraction((f) => {
      writeStored(STORAGE.mainWidthFrac, String(f));
      return f;
    });
  };
  useEffect(() => {
    if (!splitDrag) return;
    const before = document.body.style.userSelect;
    document.body.style.userSelect = "none";
    return () => {
      document.body.style.userSelect = before;
    };
  }, [splitDrag]);

  // ---- content tab indicator ----
  const switcher = useRef<HTMLDivElement>(null);
  const [indicator, setIndicator] = useState({ left: 0, width: 0 });
  useLayoutEffect(() => {
    let frame = 0;
    const measure = () => {
      const active = switcher.current?.querySelector<HTMLElement>("[aria-selected='true']");
      if (active) setIndicator({ left: active.offsetLeft, width: active.offsetWidth });
    };
    const onResize = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    measure();
    window.addEventListener("resize", onResize);
    void document.fonts?.ready.then(measure);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
    };
  }, [tab]);

  const rowView = (row: ProfileItem, packIndex: number | null) => {
    const m = meta.get(row.name);
    const title = (m?.title ?? "").trim() || row.name;
    const second = title !== row.name;
    const source = tab === "mods" && (m?.source === "modrinth" || m?.source === "curseforge") ? m.source : null;
    const logo = source ? (
      <img
        src={source === "modrinth" ? "/launcher-assets/Modrinth_Logo.png" : "/launcher-assets/curseforge.png"}
        alt=""
        width={14}
        height={14}
        title={t(`mods.provider.${source}`)}
      />
    ) : null;
    const handle = reorder && !q && packIndex !== null;
    const dragging = drag?.active && packIndex !== null;
    const classes = [
      "mp-item glass-inset",
      row.enabled ? "" : "is-disabled",
      dragging && drag?.from === packIndex ? "is-drag-origin" : "",
      dragging && drag?.to === packIndex && drag?.to !== drag?.from ? "is-drag-target" : "",
    ].join(" ");
    const enableTitle =
      tab === "shaderpacks"
        ? t(row.enabled ? "modpacks.manage.disableShader" : "modpacks.manage.enableShader")
        : t(row.enabled ? "modpacks.manage.disableItem" : "modpacks.manage.enableItem");
    return (
      <div key={row.name} className={classes} data-item={row.name} data-pack-index={packIndex ?? undefined}>
        {handle ? (
          <span className="mp-drag-handle" title={t("modpacks.manage.dragToReorder")} onPointerDown={(e) => startPackDrag(packIndex, e)}>
            ⠿
          </span>
        ) : null}
        <ItemIcon meta={m} tab={tab} />
        <div className="mp-item-title">
          <div className="ui-body mp-name">
            {!second ? logo : null}
            {title}
          </div>
          {second ? (
            <div className="ui-caption mp-name">
              {logo}
              {row.name}
            </div>
          ) : null}
        </div>
        <button type="button" role="switch" aria-checked={row.enabled} className={`mp-switch ${row.enabled ? "is-on" : ""}`} title={enableTitle} onClick={() => void toggle(row)}>
          <span />
        </button>
        {updates.rowButton(row.name)}
        <button type="button" className="mp-icon-button" title={t("common.delete")} onClick={() => void remove(row)}>
          <img src="/launcher-assets/delete.png" alt="" width={16} height={16} />
        </button>
      </div>
    );
  };

  const list = (() => {
    if (loading && rows.length === 0) return <div className="ui-meta mp-list-state">{t("modpacks.manage.loadingFiles")}</div>;
    if (shown.length === 0)
      return (
        <div className="mp-list-state">
          <div className="ui-body">{t("modpacks.manage.emptyTab")}</div>
          <div className="ui-meta">{t("modpacks.manage.dropHint")}</div>
        </div>
      );
    if (tab === "mods") return <div className="mp-items mp-items-grid">{shown.map((r) => rowView(r, null))}</div>;
    return (
      <div className="mp-items">
        {tab === "shaderpacks" ? <p className="ui-meta">{t("modpacks.manage.shaderPackActiveHint")}</p> : null}
        {tab === "resourcepacks" && reorder && enabledShown.length ? <p className="ui-meta">{t("modpacks.manage.resourcePackOrderHint")}</p> : null}
        {enabledShown.map((r, i) => rowView(r, tab === "resourcepacks" ? i : null))}
        {enabledShown.length && disabledShown.length ? (
          <div className="ui-section mp-items-heading">
            {tab === "resourcepacks" ? t("modpacks.manage.disabledResourcePacks") : t("modpacks.manage.inactiveShaders")}
          </div>
        ) : null}
        {disabledShown.map((r) => rowView(r, null))}
      </div>
    );
  })();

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
              <button type="button" className="mp-icon-button" aria-label="✓" onClick={() => void saveRename()}>
                ✓
              </button>
              <button type="button" className="mp-icon-button" aria-label="✕" onClick={() => setRenaming(false)}>
                ✕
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
            <div className="mp-dropdown-wrap">
              <button type="button" className="ui-button ui-button-primary ui-button-sm accent-bg interactive-press" aria-expanded={addOpen} onClick={() => setAddOpen((o) => !o)}>
                {t("common.add")} ▾
              </button>
              {addOpen ? (
                <div className="glass-popover mp-dropdown-list mp-menu-right" role="menu">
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

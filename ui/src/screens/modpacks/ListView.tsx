// The profile list: search, layouts, groups with drag and drop, multi-selection and context menus.
import { useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from "react";
import type { ProfileSummary } from "../../bridge/generated";
import { ContextMenu, ContextMenuItem, TextInput } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { NotificationKind } from "../host";
import { GroupDialog } from "./GroupDialog";
import {
  deleteGroup,
  dropProfiles,
  matchesSearch,
  pruneGroups,
  readGroups,
  readLayout,
  saveGroup,
  STORAGE,
  type GroupDraft,
  type Layout,
  type ProfileGroup,
} from "./logic";
import { Layer } from "./Layer";
import { ProfileCard } from "./ProfileCard";
import { readStored, writeStored } from "../../state/storage";

export interface ProfileMenuActions {
  info(p: ProfileSummary): void;
  settings(p: ProfileSummary): void;
  changeIcon(p: ProfileSummary): void;
  shortcut(p: ProfileSummary): void;
  createBackup(p: ProfileSummary): void;
  manageBackups(p: ProfileSummary): void;
  togglePin(p: ProfileSummary): void;
  remove(p: ProfileSummary): void;
  rename(p: ProfileSummary): void;
}

type Menu =
  | { kind: "profile"; profile: ProfileSummary; x: number; y: number }
  | { kind: "background"; x: number; y: number }
  | { kind: "group"; group: ProfileGroup; x: number; y: number };

const UNGROUPED = "ungrouped";
const NO_BACKGROUND_MENU = "button, input, textarea, select, a, label, [data-profile-card], [data-group-header], .glass-overlay, .context-menu-layer";

export function ListView(props: {
  profiles: ProfileSummary[];
  loading: boolean;
  listLoaded: boolean;
  selectedId: string | null;
  iconVersions: Record<string, number>;
  creatingBackup: boolean;
  isPinned: (id: string) => boolean;
  onCreate(): void;
  onImport(): void;
  onRefresh(): void;
  onOpen(p: ProfileSummary): void;
  onToggleSelected(p: ProfileSummary): void;
  onPlay(): void;
  menu: ProfileMenuActions;
  notify: (kind: NotificationKind, message: string) => void;
}) {
  const { t } = useLanguage();
  const { profiles } = props;
  const [search, setSearch] = useState("");
  const [layout, setLayoutState] = useState<Layout>(() => readLayout(readStored(STORAGE.layout)));
  const [groups, setGroupsState] = useState<ProfileGroup[]>(() => readGroups(readStored(STORAGE.groups)));
  const [multi, setMulti] = useState<Set<string>>(new Set());
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const dragged = useRef<string[]>([]);
  // While profiles are dragged the ungrouped zone is there to take them, even when it holds none.
  const [dragging, setDragging] = useState(false);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [groupDialog, setGroupDialog] = useState<{ editing: ProfileGroup | null } | null>(null);

  const setLayout = (next: Layout) => {
    setLayoutState(next);
    writeStored(STORAGE.layout, next);
  };
  const writeGroups = (next: ProfileGroup[]) => {
    setGroupsState(next);
    writeStored(STORAGE.groups, JSON.stringify(next));
  };

  // Ids of deleted profiles leave the groups once the list is known.
  const idKey = useMemo(() => profiles.map((p) => p.id).sort().join("\n"), [profiles]);
  useEffect(() => {
    if (!props.listLoaded || profiles.length === 0) return;
    setGroupsState((current) => {
      const next = pruneGroups(current, profiles.map((p) => p.id));
      if (next !== current) writeStored(STORAGE.groups, JSON.stringify(next));
      return next;
    });
    // Only a change of the set of ids prunes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [idKey, props.listLoaded]);

  const byId = useMemo(() => new Map(profiles.map((p) => [p.id, p])), [profiles]);
  const matching = profiles.filter((p) => matchesSearch(p, search));
  const searching = search.trim() !== "";
  const grouped = new Set(groups.flatMap((g) => g.profileIds));
  const ungrouped = matching.filter((p) => !grouped.has(p.id));

  const onDragStart = (profile: ProfileSummary, e: DragEvent) => {
    const ids = multi.has(profile.id) ? [...multi] : [profile.id];
    dragged.current = ids;
    setDragging(true);
    e.dataTransfer.setData("text/plain", ids.join(","));
    e.dataTransfer.effectAllowed = "move";
  };
  const onDragEnd = () => {
    dragged.current = [];
    setDragging(false);
    setDropTarget(null);
  };
  const zoneHandlers = (target: string) => ({
    onDragOver: (e: DragEvent) => {
      e.preventDefault();
      e.dataTransfer.dropEffect = "move";
      if (dropTarget !== target) setDropTarget(target);
    },
    onDragEnter: (e: DragEvent) => {
      e.preventDefault();
      setDropTarget(target);
    },
    onDragLeave: (e: DragEvent) => {
      const next = e.relatedTarget as Node | null;
      if (next && (e.currentTarget as Node).contains(next)) return;
      setDropTarget((current) => (current === target ? null : current));
    },
    onDrop: (e: DragEvent) => {
      e.preventDefault();
      const ids = dragged.current;
      if (ids.length > 0) {
        writeGroups(dropProfiles(groups, target === UNGROUPED ? null : target, ids));
        setMulti(new Set());
      }
      dragged.current = [];
      setDragging(false);
      setDropTarget(null);
    },
  });

  const onCardClick = (profile: ProfileSummary, e: MouseEvent) => {
    if (e.ctrlKey || e.metaKey) {
      setMulti((current) => {
        const next = new Set(current);
        if (next.has(profile.id)) next.delete(profile.id);
        else next.add(profile.id);
        return next;
      });
      return;
    }
    props.onOpen(profile);
  };

  const onBackgroundMenu = (e: MouseEvent) => {
    e.preventDefault();
    if ((e.target as Element).closest(NO_BACKGROUND_MENU)) return;
    setMenu({ kind: "background", x: e.clientX, y: e.clientY });
  };

  const card = (p: ProfileSummary) => (
    <ProfileCard
      key={p.id}
      profile={p}
      selected={p.id === props.selectedId}
      multiSelected={multi.has(p.id)}
      pinned={props.isPinned(p.id)}
      iconVersion={props.iconVersions[p.id] ?? 0}
      onClick={(e) => onCardClick(p, e)}
      onOpen={() => props.onOpen(p)}
      onContextMenu={(e) => {
        e.preventDefault();
        setMenu({ kind: "profile", profile: p, x: e.clientX, y: e.clientY });
      }}
      onDragStart={(e) => onDragStart(p, e)}
      onDragEnd={onDragEnd}
      onPlay={props.onPlay}
      onToggleSelected={() => props.onToggleSelected(p)}
    />
  );
  const cards = (list: ProfileSummary[]) => <div className={`mp-cards mp-cards-${layout}`}>{list.map(card)}</div>;
  const dropHint = <div className="mp-drop-hint ui-meta">{t("modpacks.list.dropHint")}</div>;

  const closeThen = (action: () => void) => () => {
    setMenu(null);
    action();
  };

  return (
    <div className="mp-list" onContextMenu={onBackgroundMenu}>
      <div className="mp-toolbar glass-toolbar">
        <div className="mp-search">
          <TextInput
            value={search}
            placeholder={t("modpacks.list.searchPlaceholder")}
            aria-label={t("modpacks.list.searchPlaceholder")}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" onClick={props.onCreate}>
          {t("modpacks.actions.create")}
        </button>
        <button type="button" className="ui-button ui-button-secondary ui-button-md interactive-press" onClick={props.onImport}>
          {t("modpacks.actions.import")}
        </button>
        <button type="button" className="ui-button ui-button-secondary ui-button-md interactive-press" onClick={props.onRefresh}>
          {t("modpacks.actions.refresh")}
        </button>
        <div className="mp-layout-switch glass-control" role="group">
          {(["list", "grid"] as const).map((l) => (
            <button
              key={l}
              type="button"
              className={layout === l ? "is-on" : ""}
              aria-pressed={layout === l}
              title={t(`modpacks.list.layout.${l}`)}
              onClick={() => setLayout(l)}
            >
              <img src={`/launcher-assets/${l}${layout === l ? "-black" : ""}.png`} alt="" width={16} height={16} />
            </button>
          ))}
        </div>
      </div>

      <section className="mp-panel glass-panel">
        <header className="mp-panel-head">
          <span className="ui-section">{t("modpacks.header.totalProfiles", { count: profiles.length })}</span>
          {multi.size > 0 ? <span className="mp-badge mp-badge-sky">{t("modpacks.list.selectedCount", { count: multi.size })}</span> : null}
          {props.loading ? <span className="ui-meta">{t("modpacks.common.loading")}</span> : null}
        </header>

        {groups.map((g) => {
          const shown = g.profileIds.map((id) => byId.get(id)).filter((p): p is ProfileSummary => !!p && matchesSearch(p, search));
          if (searching && g.profileIds.length > 0 && shown.length === 0) return null;
          const isTarget = dropTarget === g.id;
          return (
            <div key={g.id} className={`mp-group mp-group-${g.color} ${isTarget ? "is-drop-target" : ""}`} data-group-id={g.id} {...zoneHandlers(g.id)}>
              <div
                className="mp-group-head"
                data-group-header
                onContextMenu={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  setMenu({ kind: "group", group: g, x: e.clientX, y: e.clientY });
                }}
              >
                <button
                  type="button"
                  className={`mp-chevron ${g.collapsed ? "is-collapsed" : ""}`}
                  aria-label={g.collapsed ? "Expand" : "Collapse"}
                  onClick={() => writeGroups(groups.map((x) => (x.id === g.id ? { ...x, collapsed: !x.collapsed } : x)))}
                >
                  ▾
                </button>
                <span className="mp-group-dot" aria-hidden="true" />
                <span className="mp-group-name">{g.name}</span>
                <span className="ui-meta">{g.profileIds.length}</span>
              </div>
              {g.collapsed ? (isTarget ? dropHint : null) : shown.length ? cards(shown) : dropHint}
            </div>
          );
        })}

        {ungrouped.length > 0 || groups.length === 0 || dragging ? (
          <div className={`mp-ungrouped ${dropTarget === UNGROUPED ? "is-drop-target" : ""}`} data-group-id={UNGROUPED} {...zoneHandlers(UNGROUPED)}>
            {dropTarget === UNGROUPED ? dropHint : null}
            {groups.length > 0 || ungrouped.length > 0 ? <div className="ui-section mp-ungrouped-title">{t("modpacks.list.ungroupedTitle")}</div> : null}
            {cards(ungrouped)}
          </div>
        ) : null}

        {!props.loading && matching.length === 0 ? <div className="mp-empty ui-meta">{t("modpacks.list.empty")}</div> : null}
      </section>

      <Layer>
      {menu?.kind === "profile" ? (
        <ContextMenu x={menu.x} y={menu.y} onClose={() => setMenu(null)}>
          <ContextMenuItem onSelect={closeThen(() => props.menu.info(menu.profile))}>{t("modpacks.profileInfo.menuItem")}</ContextMenuItem>
          <ContextMenuItem onSelect={closeThen(() => props.menu.settings(menu.profile))}>{t("modpacks.contextMenu.settings")}</ContextMenuItem>
          <ContextMenuItem onSelect={closeThen(() => props.menu.changeIcon(menu.profile))}>{t("modpacks.profile.changeIconTitle")}</ContextMenuItem>
          <ContextMenuItem onSelect={closeThen(() => props.menu.shortcut(menu.profile))}>{t("modpacks.actions.createShortcut")}</ContextMenuItem>
          <ContextMenuItem disabled={props.creatingBackup} onSelect={closeThen(() => props.menu.createBackup(menu.profile))}>
            {props.creatingBackup ? t("modpacks.backups.creating") : t("modpacks.contextMenu.createBackup")}
          </ContextMenuItem>
          <ContextMenuItem onSelect={closeThen(() => props.menu.manageBackups(menu.profile))}>{t("modpacks.contextMenu.manageBackups")}</ContextMenuItem>
          <ContextMenuItem onSelect={closeThen(() => props.menu.togglePin(menu.profile))}>
            {props.isPinned(menu.profile.id) ? t("modpacks.contextMenu.unpinFromSidebar") : t("modpacks.contextMenu.pinToSidebar")}
          </ContextMenuItem>
          <ContextMenuItem danger onSelect={closeThen(() => props.menu.remove(menu.profile))}>{t("modpacks.contextMenu.deleteProfile")}</ContextMenuItem>
          <ContextMenuItem onSelect={closeThen(() => props.menu.rename(menu.profile))}>{t("modpacks.contextMenu.renameProfile")}</ContextMenuItem>
        </ContextMenu>
      ) : null}
      {menu?.kind === "background" ? (
        <ContextMenu x={menu.x} y={menu.y} onClose={() => setMenu(null)}>
          <ContextMenuItem onSelect={closeThen(() => setGroupDialog({ editing: null }))}>{t("modpacks.list.createGroupMenu")}</ContextMenuItem>
        </ContextMenu>
      ) : null}
      {menu?.kind === "group" ? (
        <ContextMenu x={menu.x} y={menu.y} onClose={() => setMenu(null)}>
          <ContextMenuItem onSelect={closeThen(() => setGroupDialog({ editing: menu.group }))}>{t("modpacks.list.editGroupMenu")}</ContextMenuItem>
          <ContextMenuItem
            danger
            onSelect={closeThen(() => {
              writeGroups(deleteGroup(groups, menu.group.id));
              if (groupDialog?.editing?.id === menu.group.id) setGroupDialog(null);
              props.notify("info", t("modpacks.groups.deleted"));
            })}
          >
            {t("modpacks.list.deleteGroupMenu")}
          </ContextMenuItem>
        </ContextMenu>
      ) : null}
      {groupDialog ? (
        <GroupDialog
          editing={groupDialog.editing}
          profiles={profiles}
          onCancel={() => setGroupDialog(null)}
          onSave={(draft: GroupDraft) => {
            if (!draft.name.trim()) {
              props.notify("warning", t("modpacks.groups.nameRequired"));
              return;
            }
            const editing = groupDialog.editing && groups.some((g) => g.id === groupDialog.editing?.id) ? groupDialog.editing.id : null;
            writeGroups(saveGroup(groups, editing, draft));
            props.notify("success", t(editing ? "modpacks.groups.updated" : "modpacks.groups.created", { name: draft.name.trim() }));
            setGroupDialog(null);
          }}
        />
      ) : null}
      </Layer>
    </div>
  );
}

// The manage view's items: the rows of the shown category with their catalog facts, switching,
// deleting and adding files (from the system's drag or the file dialog), and the resource packs' order.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { invoke, logFailure } from "../../bridge";
import type { ProfileItem, ProfileItemMetadata } from "../../bridge/generated";
import type { Translator } from "../../i18n";
import type { NotificationKind } from "../host";
import { chooseFiles, metadataByName } from "./calls";
import { listenFileDrags, pointInRect, windowScale } from "./fileDrag";
import { useContentUpdates } from "./contentUpdates";
import { filesForTab, moveItem, TAB_EXTENSIONS, type ContentTab } from "./logic";
import { DRAG_SLOP, packDropIndex, visibleRows, type PackDrag } from "./manageRules";

type Notify = (kind: NotificationKind, message: string) => void;

export function useProfileItems({ id, tab, reloadKey, notify, t, language }: {
  id: string;
  tab: ContentTab;
  reloadKey: number;
  notify: Notify;
  t: Translator;
  language: string;
}) {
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
  }, [loadRows, reloadKey]);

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
  const listRef = useRef<HTMLDivElement>(null);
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

  return { rows, setRows, loading, meta, search, setSearch, loadRows, toggle, remove, updates, listRef, dropHighlight, addOpen, setAddOpen, chooseFromPc };
}

/** The resource packs' order: a pointer drag over the enabled rows, saved when the pack is let go. */
export function usePackReorder({ id, tab, search, rows, setRows, loadRows, listRef, notify, t }: {
  id: string;
  tab: ContentTab;
  search: string;
  rows: ProfileItem[];
  setRows(rows: ProfileItem[]): void;
  loadRows(): Promise<void>;
  listRef: React.RefObject<HTMLDivElement | null>;
  notify: Notify;
  t: Translator;
}) {
  const [reorder, setReorder] = useState(false);
  const [drag, setDrag] = useState<PackDrag | null>(null);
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

  const { enabledRows } = visibleRows(rows, search);

  const startPackDrag = (index: number, e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    dragStop.current?.();
    const startY = e.clientY;
    const pointer = e.pointerId;
    let state: PackDrag = { from: index, to: null, active: false };
    setDrag(state);
    const targetAt = (y: number): number | null => {
      const els = [...(listRef.current?.querySelectorAll<HTMLElement>("[data-pack-index]") ?? [])];
      return packDropIndex(els.map((el) => el.getBoundingClientRect()), y);
    };
    const move = (ev: PointerEvent) => {
      if (ev.pointerId !== pointer) return;
      if (!state.active && Math.abs(ev.clientY - startY) <= DRAG_SLOP) return;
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

  return { reorder, setReorder, drag, endDrag, startPackDrag };
}

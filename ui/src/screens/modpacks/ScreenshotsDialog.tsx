// The selected profile's screenshots: a gallery of small pictures loaded near the visible area and
// a large preview of the chosen one.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, logFailure } from "../../bridge";
import type { ScreenshotEntry } from "../../bridge/generated";
import { formatByteSize, localeTagFor } from "../../i18n";
import { Dialog } from "../../components";
import { useLanguage } from "../../state/contexts";
import type { NotificationKind } from "../host";
import { addThumbnail, errorMessage, formatShortDateTime } from "./logic";

const THUMB_SIZE = 256;
const PREVIEW_SIZE = 1280;
const MAX_IN_FLIGHT = 3;

function Tile({ entry, thumb, selected, root, onVisible, onSelect }: {
  entry: ScreenshotEntry;
  thumb: string | undefined;
  selected: boolean;
  root: HTMLElement | null;
  onVisible(name: string): void;
  onSelect(name: string): void;
}) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === "undefined") {
      onVisible(entry.name);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) onVisible(entry.name);
      },
      { root, rootMargin: "120px", threshold: 0.01 },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [entry.name, onVisible, root]);
  return (
    <button ref={ref} type="button" className={`mp-shot ${selected ? "is-on" : ""}`} data-shot={entry.name} onClick={() => onSelect(entry.name)}>
      <span className="mp-shot-image">{thumb ? <img src={thumb} alt="" /> : "…"}</span>
      <span className="ui-caption mp-name">{entry.name}</span>
    </button>
  );
}

export function ScreenshotsDialog({ open, profileId, language, notify, onClose }: {
  open: boolean;
  profileId: string | null;
  language: string;
  notify: (kind: NotificationKind, message: string) => void;
  onClose(): void;
}) {
  const { t } = useLanguage();
  const [list, setList] = useState<ScreenshotEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [previewLoading, setPreviewLoading] = useState(false);
  const [thumbs, setThumbs] = useState<Map<string, string>>(new Map());
  const [root, setRoot] = useState<HTMLDivElement | null>(null);
  const queue = useRef<string[]>([]);
  const pending = useRef(new Set<string>());
  const inFlight = useRef(0);
  const thumbsRef = useRef(thumbs);
  thumbsRef.current = thumbs;
  const live = useRef({ open, profileId, generation: 0 });
  live.current.open = open;
  live.current.profileId = profileId;

  const pump = useCallback(() => {
    const { profileId: id, generation } = live.current;
    while (inFlight.current < MAX_IN_FLIGHT && queue.current.length > 0 && id) {
      const name = queue.current.shift() as string;
      inFlight.current += 1;
      invoke("get_screenshot_thumbnail", { profileId: id, name, maxSize: THUMB_SIZE })
        .then(
          (uri) => {
            if (generation === live.current.generation && uri) setThumbs((c) => addThumbnail(c, name, uri));
          },
          () => undefined,
        )
        .finally(() => {
          if (generation !== live.current.generation) return;
          pending.current.delete(name);
          inFlight.current = Math.max(0, inFlight.current - 1);
          pump();
        });
    }
  }, []);

  const want = useCallback(
    (name: string) => {
      if (!live.current.open || !live.current.profileId) return;
      if (thumbsRef.current.has(name) || pending.current.has(name)) return;
      pending.current.add(name);
      queue.current.push(name);
      pump();
    },
    [pump],
  );

  const load = useCallback(async () => {
    const id = live.current.profileId;
    if (!id) return;
    setLoading(true);
    try {
      const answer = await invoke("list_screenshots", { profileId: id });
      if (id !== live.current.profileId) return;
      setList(answer);
      setThumbs(new Map());
      queue.current = [];
      pending.current = new Set();
      live.current.generation += 1;
      inFlight.current = 0;
      setSelected((current) => (current && answer.some((s) => s.name === current) ? current : (answer[0]?.name ?? null)));
    } catch (e) {
      logFailure("list_screenshots", e);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    live.current.generation += 1;
    setList([]);
    setThumbs(new Map());
    queue.current = [];
    pending.current = new Set();
    inFlight.current = 0;
    setSelected(null);
    setPreview(null);
    if (open && profileId) void load();
  }, [open, profileId, load]);

  useEffect(() => {
    setPreview(null);
    if (!open || !profileId || !selected) return;
    let current = true;
    want(selected);
    setPreviewLoading(true);
    invoke("get_screenshot_thumbnail", { profileId, name: selected, maxSize: PREVIEW_SIZE })
      .then(
        (uri) => current && setPreview(uri ?? null),
        () => current && setPreview(null),
      )
      .finally(() => current && setPreviewLoading(false));
    return () => {
      current = false;
    };
  }, [open, profileId, selected, want]);

  if (!open) return null;
  const entry = list.find((s) => s.name === selected) ?? null;
  const locale = localeTagFor(language);

  const remove = async (name: string) => {
    if (!window.confirm(t("modpacks.screenshots.deleteConfirm", { name }))) return;
    try {
      if (!profileId) throw new Error("No profile selected");
      await invoke("delete_screenshot", { profileId, name });
      setThumbs((c) => {
        const next = new Map(c);
        next.delete(name);
        return next;
      });
      pending.current.delete(name);
      queue.current = queue.current.filter((n) => n !== name);
      setList((l) => l.filter((s) => s.name !== name));
      if (selected === name) {
        setSelected(null);
        setPreview(null);
      }
      notify("success", t("modpacks.screenshots.deleted"));
    } catch (e) {
      logFailure("delete_screenshot", e);
      notify("error", t("modpacks.screenshots.deleteFailed", { msg: errorMessage(e) }));
    }
  };
  const openShot = (name: string) =>
    (profileId ? invoke("open_screenshot", { profileId, name }) : Promise.reject(new Error("No profile selected"))).catch((e) => {
      logFailure("open_screenshot", e);
      notify("error", t("modpacks.screenshots.openFailed", { msg: errorMessage(e) }));
    });
  const openFolder = () =>
    (profileId ? invoke("open_screenshots_folder", { profileId }) : Promise.reject(new Error("No profile selected"))).catch((e) => {
      logFailure("open_screenshots_folder", e);
      notify("error", t("modpacks.screenshots.openFolderFailed", { msg: errorMessage(e) }));
    });

  return (
    <Dialog backdropClassName="ui-modal-backdrop" className="glass-modal ui-modal mp-shots" labelledBy="mp-shots-title" open onClose={onClose}>
      <div className="ui-modal-header">
        <div className="ui-modal-heading">
          <div className="ui-meta">{t("modpacks.screenshots.subtitle")}</div>
          <h2 id="mp-shots-title" className="ui-title">{t("modpacks.screenshots.title")}</h2>
        </div>
        <div className="mp-shots-buttons">
          <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" disabled={loading} onClick={() => void load()}>
            <img className={loading ? "animate-spin" : ""} src="/launcher-assets/refresh.png" alt="" width={14} height={14} />
            {t("modpacks.screenshots.refresh")}
          </button>
          <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={() => void openFolder()}>
            {t("modpacks.screenshots.openFolder")}
          </button>
          <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={onClose}>
            {t("modpacks.screenshots.close")}
          </button>
        </div>
      </div>
      <div className="mp-shots-panes">
        <section className="mp-shots-gallery">
          <div className="ui-section">{`${t("modpacks.screenshots.listTitle")} (${list.length})`}</div>
          <div className="mp-shots-scroll custom-scrollbar" ref={setRoot}>
            {loading && list.length === 0 ? <div className="ui-meta">{t("modpacks.screenshots.loading")}</div> : null}
            {!loading && list.length === 0 ? <div className="ui-meta">{t("modpacks.screenshots.empty")}</div> : null}
            {list.length ? (
              <div className="mp-shots-grid">
                {list.map((s) => (
                  <Tile key={s.name} entry={s} thumb={thumbs.get(s.name)} selected={s.name === selected} root={root} onVisible={want} onSelect={setSelected} />
                ))}
              </div>
            ) : null}
          </div>
        </section>
        <section className="mp-shots-preview glass-inset">
          {entry ? (
            <>
              <div className="ui-subtitle mp-name">{entry.name}</div>
              <div className="ui-meta">{`${formatShortDateTime(entry.modified_at, locale)} · ${formatByteSize(language, entry.size_bytes, { zeroAt: "bytes" })}`}</div>
              <div className="mp-shots-buttons">
                <button type="button" className="ui-button ui-button-secondary ui-button-sm interactive-press" onClick={() => void openShot(entry.name)}>
                  {t("modpacks.screenshots.open")}
                </button>
                <button type="button" className="ui-button ui-button-danger ui-button-sm interactive-press" onClick={() => void remove(entry.name)}>
                  {t("modpacks.screenshots.delete")}
                </button>
              </div>
              <div className="mp-shots-large">
                {preview ? <img src={preview} alt="" /> : <span className="ui-meta">{previewLoading ? t("modpacks.screenshots.loading") : t("modpacks.screenshots.previewFailed")}</span>}
              </div>
            </>
          ) : (
            <div className="ui-meta">{t("modpacks.screenshots.selectHint")}</div>
          )}
        </section>
      </div>
    </Dialog>
  );
}

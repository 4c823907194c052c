// A catalog project's page: header with quick install and the web button, summary, categories, and
// the description and versions tabs (gallery, safe description, links, version rows, import box).
import { useEffect, useMemo, useState } from "react";
import type { ImportProgressPayload } from "../../bridge/generated";
import { Button, Dialog, HeroSkeleton, PictureOr, Spinner } from "../../components";
import type { Translator } from "../../i18n";
import {
  formatCount,
  IMPORT_PHASE_KEYS,
  importBarPercent,
  type CatalogVersion,
  type ContentType,
  type ProjectDetail,
  type Provider,
  typeBadge,
} from "./catalogModel";
import { descriptionMarkup, safePageAddress } from "./descriptionDom";

export interface ProjectPageProps {
  t: Translator;
  provider: Provider;
  contentType: ContentType;
  detail: ProjectDetail | null;
  loading: boolean;
  error: string | null;
  installed: boolean;
  installing: boolean;
  importRunning: boolean;
  importProgress: ImportProgressPayload | null;
  versions: CatalogVersion[];
  versionsLoading: boolean;
  installedFiles: ReadonlySet<string>;
  gameVersion: string;
  onBack(): void;
  onQuickInstall(): void;
  onOpenWeb(): void;
  onOpenLink(url: string): void;
  onDownload(v: CatalogVersion): void;
  onCancelImport(): void;
}

/** The author's description; its links open in the system browser, http(s) only. */
function Description({ text, format, onOpenLink }: { text: string; format: "markdown" | "html"; onOpenLink(url: string): void }) {
  const markup = useMemo(() => descriptionMarkup(text, format), [text, format]);
  const onClick = (e: React.MouseEvent) => {
    const link = (e.target as Element).closest?.("a");
    if (!link) return;
    e.preventDefault();
    const url = safePageAddress(link.getAttribute("href"));
    if (url) onOpenLink(url);
  };
  return <div className="mods-description" data-testid="mods-description" onClick={onClick} dangerouslySetInnerHTML={{ __html: markup }} />;
}

function Lightbox({ url, title, onClose }: { url: string; title: string; onClose(): void }) {
  return (
    <Dialog open onClose={onClose} backdropClassName="mods-lightbox" label={title || url} testId="mods-lightbox">
      <img src={url} alt={title} className="mods-lightbox-img" />
    </Dialog>
  );
}

export function ProjectPage(p: ProjectPageProps) {
  const { t, detail } = p;
  const [tab, setTab] = useState<"overview" | "versions">("overview");
  const [picture, setPicture] = useState<{ url: string; title: string; from: HTMLElement | null } | null>(null);
  useEffect(() => setTab("overview"), [detail?.key]);

  if (p.loading && !detail) {
    return (
      <div className="mods-project" aria-busy="true">
        <HeroSkeleton />
      </div>
    );
  }
  if (!detail) {
    return (
      <div className="mods-project">
        <Button variant="ghost" size="sm" onClick={p.onBack}>{t("mods.backToList")}</Button>
        <div className="ui-meta mods-project-error" role="alert">{p.error ?? t("mods.detail.loadFailed")}</div>
        <ImportBox {...p} />
        <VersionsPane {...p} />
      </div>
    );
  }

  const canQuick = !p.installed && !(p.provider === "curseforge" && p.contentType === "modpack");
  const closePicture = () => {
    const from = picture?.from;
    setPicture(null);
    from?.focus();
  };
  const linkKeys = [
    ["wiki", "mods.detail.wiki"],
    ["issues", "mods.detail.issues"],
    ["source", "mods.detail.source"],
    ["discord", "mods.detail.discord"],
  ] as const;

  return (
    <div className="mods-project custom-scrollbar" data-testid="mods-project">
      <div className="mods-project-head">
        <Button variant="ghost" size="sm" onClick={p.onBack} data-testid="mods-back">{t("mods.backToList")}</Button>
        <div className="mods-project-actions">
          {canQuick ? (
            <Button size="sm" onClick={p.onQuickInstall} disabled={p.importRunning || p.installing} loading={p.installing} data-testid="mods-project-install">
              {p.installing ? t("mods.installing") : t("mods.quickInstall")}
            </Button>
          ) : null}
          <Button variant="secondary" size="sm" onClick={p.onOpenWeb} data-testid="mods-open-web">
            {t(p.provider === "modrinth" ? "mods.openOnModrinth" : "mods.openOnCurseforge")}
          </Button>
        </div>
      </div>
      <ImportBox {...p} />
      <div className="mods-project-title-row">
        <PictureOr className="mods-project-icon" src={detail.icon_url} fallback={<div className="mods-project-icon mods-noicon">{t("mods.noIcon")}</div>} />
        <div>
          <h2 className="ui-title mods-project-title">
            {detail.title}
            {p.installed ? <span className="glass-chip mods-installed-badge">{t("mods.installed")}</span> : null}
            <span className="glass-chip mods-type-badge">{typeBadge(t, detail.project_type)}</span>
          </h2>
          <div className="ui-meta">
            {detail.author ? `${t("mods.byAuthor", { author: detail.author })} · ` : ""}{formatCount(detail.downloads)}
            {p.provider === "modrinth" && detail.follows > 0 ? ` · ★ ${formatCount(detail.follows)}` : ""}
          </div>
        </div>
      </div>
      {detail.summary ? <p className="ui-body mods-project-summary">{detail.summary}</p> : null}
      {detail.categories.length ? (
        <div className="mods-project-categories">
          {detail.categories.map((c) => <span key={c} className="glass-chip">{c.replace(/-/g, " ")}</span>)}
        </div>
      ) : null}
      <div role="tablist" className="mods-project-tabs">
        {(["overview", "versions"] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`glass-control mods-project-tab ${tab === id ? "mods-project-tab-active" : ""}`}
            data-tab={id}
            onClick={() => setTab(id)}
          >
            {id === "overview" ? t("mods.detail.description") : `${t("mods.detail.versions")}${p.versions.length ? ` (${p.versions.length})` : ""}`}
          </button>
        ))}
      </div>
      {tab === "overview" ? (
        <div role="tabpanel">
          {detail.gallery.length ? (
            <section>
              <h3 className="ui-subtitle">{t("mods.detail.gallery")}</h3>
              <div className="mods-gallery">
                {detail.gallery.map((g) => (
                  <button key={g.url} type="button" className="mods-gallery-item" aria-label={g.title || g.url} onClick={(e) => setPicture({ ...g, from: e.currentTarget })}>
                    <img src={g.url} alt={g.title} loading="lazy" />
                  </button>
                ))}
              </div>
            </section>
          ) : null}
          <Description text={detail.body} format={detail.bodyFormat} onOpenLink={p.onOpenLink} />
          <div className="mods-project-links">
            {linkKeys.map(([k, key]) =>
              detail.links[k] ? (
                <a
                  key={k}
                  href={detail.links[k]}
                  target="_blank"
                  rel="noreferrer noopener"
                  className="mods-desc-link"
                  onClick={(e) => {
                    e.preventDefault();
                    p.onOpenLink(detail.links[k]!);
                  }}
                >
                  {t(key)}
                </a>
              ) : null,
            )}
          </div>
        </div>
      ) : (
        <div role="tabpanel">
          <VersionsPane {...p} />
        </div>
      )}
      {picture ? <Lightbox url={picture.url} title={picture.title} onClose={closePicture} /> : null}
    </div>
  );
}

/** A running modpack import, at the top of the page (clear of the download cards at the window's foot). */
function ImportBox(p: ProjectPageProps) {
  const { t } = p;
  if (!p.importRunning) return null;
  const progress = p.importProgress;
  const phase = progress ? (IMPORT_PHASE_KEYS[progress.phase] ? t(IMPORT_PHASE_KEYS[progress.phase]) : progress.phase) : "";
  return (
    <div className="glass-inset mods-import-box" data-testid="mods-import-box">
      <div className="mods-import-text">
        <div className="ui-subtitle">{t("mods.modpackImport.title")}</div>
        <div className="ui-meta">{progress?.message ? `${phase}: ${progress.message}` : phase}</div>
        <div className="mods-import-bar" role="progressbar" aria-valuenow={importBarPercent(progress)} aria-valuemin={0} aria-valuemax={100}>
          <div style={{ width: `${importBarPercent(progress)}%` }} />
        </div>
      </div>
      <Button variant="secondary" size="sm" onClick={p.onCancelImport} data-testid="mods-import-cancel">{t("common.cancel")}</Button>
    </div>
  );
}

function VersionsPane(p: ProjectPageProps) {
  const { t } = p;
  return (
    <div className="mods-versions">
      {p.versionsLoading ? (
        <div className="ui-meta"><Spinner /> {t("mods.versionsLoading")}</div>
      ) : p.versions.length === 0 ? (
        <div className="ui-meta">{t("mods.noAvailableVersions")}</div>
      ) : (
        <ul className="mods-version-list">
          {p.versions.map((v) => (
            <li key={v.id} className="glass-inset mods-version-row" data-version={v.id}>
              <span className="ui-body mods-version-number">{v.version_number}</span>
              {p.contentType !== "modpack" && v.filename && p.installedFiles.has(v.filename) ? <span className="glass-chip mods-installed-badge">{t("mods.installed")}</span> : null}
              <span className="glass-chip">
                {p.gameVersion ? `MC ${p.gameVersion}` : `MC ${v.game_versions.slice(0, 4).join(", ")}${v.game_versions.length > 4 ? "…" : ""}`}
              </span>
              {v.loaders.map((l) => <span key={l} className="glass-chip">{l}</span>)}
              <Button size="sm" disabled={!v.filename || p.importRunning} onClick={() => p.onDownload(v)} className="mods-version-download">
                {t("mods.download")}
              </Button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

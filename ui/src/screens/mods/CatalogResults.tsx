// The Mods tab's results: the loading cards, the empty state, the project cards with their quick
// install, and the pager.
import { Button, EmptyState, PictureOr, ProjectCardSkeleton, Spinner } from "../../components";
import { useTranslator } from "../../state/contexts";
import { formatCount, pagerFor, typeBadge } from "./catalogModel";
import type { CatalogSearch } from "./useCatalogSearch";

export function CatalogResults(props: {
  catalog: CatalogSearch;
  installingKey: string | null;
  installedShown(key: string): boolean;
  openProject(key: string): void;
  quickInstall(key: string): Promise<void>;
}) {
  const t = useTranslator();
  const { installingKey, installedShown, openProject, quickInstall } = props;
  const { provider, source, searchError, retrySearch, loading, shown, shownTotal, layout, page, setPage } = props.catalog;
  const pager = pagerFor(shownTotal, source === "recent" ? 0 : page);

  return (
    <section className="mods-results custom-scrollbar" aria-busy={loading}>
      {searchError && source === "catalog" ? (
        <div className="ui-meta mods-error" role="alert">
          <span data-testid="mods-error-text">{searchError}</span>
          <Button variant="secondary" size="sm" disabled={loading} onClick={retrySearch} data-testid="mods-retry">{t("mods.searchRetry")}</Button>
        </div>
      ) : null}
      {loading && shown.length === 0 && source === "catalog" ? (
        <div className={`mods-list mods-list-${layout}`} aria-busy="true" aria-label={t("mods.loadingPopular")} data-testid="mods-loading">
          {Array.from({ length: layout === "grid" ? 8 : 5 }, (_, i) => <ProjectCardSkeleton key={i} layout={layout} />)}
        </div>
      ) : shown.length === 0 ? (
        <EmptyState
          title={source === "recent" ? t("mods.recent.empty") : t(provider === "curseforge" ? "mods.nothingFoundCurseforge" : "mods.nothingFoundModrinth")}
        />
      ) : (
        <ul className={`mods-list mods-list-${layout}`} data-testid="mods-list">
          {shown.map((p) => {
            const installed = installedShown(p.key);
            return (
              <li key={p.key} className={`glass-inset mods-card ${installed ? "mods-card-installed" : ""}`} data-key={p.key}>
                <button type="button" className="mods-card-open" onClick={() => openProject(p.key)}>
                  <PictureOr className="mods-card-icon" src={p.icon_url} lazy fallback={<span className="mods-card-icon mods-noicon">{t("mods.noIcon")}</span>} />
                  <span className="mods-card-text">
                    <span className="ui-body mods-card-title">
                      {p.title} <span className="glass-chip mods-type-badge">{typeBadge(t, p.project_type)}</span>
                      {installed ? <span className="glass-chip mods-installed-badge">{t("mods.installed")}</span> : null}
                    </span>
                    <span className="ui-meta mods-card-description">{p.description}</span>
                    <span className="ui-caption">
                      {p.author ? `${t("mods.byAuthor", { author: p.author })} · ` : ""}
                      <span data-testid="mods-downloads">{formatCount(p.downloads)}</span>
                      {provider === "modrinth" && p.follows > 0 ? ` · ★ ${formatCount(p.follows)}` : ""}
                    </span>
                  </span>
                </button>
                {!installed ? (
                  <Button size="sm" className="mods-card-quick" disabled={Boolean(installingKey)} onClick={() => void quickInstall(p.key)}>
                    {installingKey === p.key ? <><Spinner /> {t("mods.installing")}</> : t("mods.quickInstall")}
                  </Button>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      {pager.shown ? (
        <nav className="mods-pager" aria-label={t("mods.pageOf", { current: page + 1, total: pager.pages })}>
          <Button variant="secondary" size="sm" disabled={!pager.canPrev || loading} onClick={() => setPage((n) => n - 1)} data-testid="mods-prev">{t("mods.prev")}</Button>
          <span className="ui-meta" data-testid="mods-page">{t("mods.pageOf", { current: page + 1, total: pager.pages })}</span>
          <Button variant="secondary" size="sm" disabled={!pager.canNext || loading} onClick={() => setPage((n) => n + 1)} data-testid="mods-next">{t("mods.next")}</Button>
        </nav>
      ) : null}
    </section>
  );
}

// The Mods tab's side panel of filters: the sort menu, the environments, the installed-only check,
// the categories and the reset.
import { useRef, useState } from "react";
import { Button, usePopoverDismiss } from "../../components";
import { useTranslator } from "../../state/contexts";
import { ENVIRONMENTS, SORTS, toggleCategory, type Environment } from "./catalogModel";
import { filtersChanged } from "./modsTabRules";
import type { CatalogSearch } from "./useCatalogSearch";

export function CatalogFilters({ catalog, profileId }: { catalog: CatalogSearch; profileId: string | null }) {
  const t = useTranslator();
  const {
    provider, contentType, sort, setSort, categories, setCategories, categoryList, client, setClient, server, setServer,
    installedOnly, setInstalledOnly, filterSetter,
  } = catalog;

  const [sortOpen, setSortOpen] = useState(false);
  const sortRoot = useRef<HTMLDivElement>(null);
  const sortButton = useRef<HTMLButtonElement>(null);
  usePopoverDismiss(sortRoot, sortOpen, () => setSortOpen(false), sortButton);
  const showReset = filtersChanged({ categories, client, server, installedOnly, sort });
  const resetFilters = () => {
    setSort("downloads");
    setCategories([]);
    setClient("any");
    setServer("any");
    setInstalledOnly(false);
  };

  return (
    <aside className="glass-panel mods-filters" aria-label={t("mods.filters.title")}>
      <h2 className="ui-subtitle">{t("mods.filters.title")}</h2>
      <div className="mods-filter-group" ref={sortRoot}>
        <div className="ui-caption">{t("mods.filters.sort")}</div>
        <button ref={sortButton} type="button" className="glass-control mods-sort-button" aria-expanded={sortOpen} aria-haspopup="menu" data-testid="mods-sort" onClick={() => setSortOpen((o) => !o)}>
          {t(`mods.sort.${SORTS.includes(sort) ? sort : "downloads"}`)} <span aria-hidden="true">{sortOpen ? "▴" : "▾"}</span>
        </button>
        {sortOpen ? (
          <ul className="glass-popover mods-sort-menu" role="menu">
            {SORTS.map((s) => (
              <li key={s}>
                <button type="button" role="menuitemradio" aria-checked={s === sort} data-sort={s} autoFocus={s === sort} onClick={() => { setSort(s); setSortOpen(false); sortButton.current?.focus(); }}>
                  {t(`mods.sort.${s}`)}
                </button>
              </li>
            ))}
          </ul>
        ) : null}
      </div>
      {provider === "modrinth" ? (
        <>
          {([["client", client, setClient], ["server", server, setServer]] as const).map(([side, value, set]) => (
            <label key={side} className="mods-filter-group">
              <span className="ui-caption">{t(`mods.filters.${side}`)}</span>
              <select className="glass-control" data-env={side} value={value} onChange={(e) => filterSetter(set)(e.target.value as Environment)}>
                {ENVIRONMENTS.map((env) => <option key={env} value={env}>{t(`mods.environment.${env}`)}</option>)}
              </select>
            </label>
          ))}
        </>
      ) : null}
      {profileId && contentType !== "modpack" ? (
        <label className="mods-filter-check">
          <input type="checkbox" checked={installedOnly} onChange={(e) => setInstalledOnly(e.target.checked)} data-testid="mods-installed-only" />
          {t("mods.filters.installedOnly")}
        </label>
      ) : null}
      {categoryList.length ? (
        <fieldset className="mods-filter-group mods-categories">
          <legend className="ui-caption">
            {t("mods.filters.categories")}
            {categories.length ? ` · ${categories.length}` : ""}
          </legend>
          {categoryList.map((c) => (
            <label key={c.id} className="mods-filter-check">
              <input type="checkbox" data-category={c.id} checked={categories.includes(c.id)} onChange={() => filterSetter(setCategories)(toggleCategory(provider, categories, c.id))} />
              {c.name}
            </label>
          ))}
        </fieldset>
      ) : null}
      {showReset ? (
        <Button variant="ghost" size="sm" onClick={resetFilters} data-testid="mods-reset">{t("mods.filters.reset")}</Button>
      ) : null}
    </aside>
  );
}

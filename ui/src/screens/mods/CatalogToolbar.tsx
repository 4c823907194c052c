// The Mods tab's toolbar: the provider and content type switches, the version and loader pickers,
// the source switch, the search field and the layout switch.
import { useLayoutEffect, useRef, useState } from "react";
import { Button, ClearButton } from "../../components";
import { useLanguage, useTranslator } from "../../state/contexts";
import { CONTENT_TAB_KEYS, CONTENT_TYPES, LOADER_CHOICES, PROVIDERS, storeRecent, type LoaderFilter } from "./catalogModel";
import { AnchoredPicker } from "./Pickers";
import type { CatalogSearch } from "./useCatalogSearch";

export function CatalogToolbar({ catalog }: { catalog: CatalogSearch }) {
  const t = useTranslator();
  const { language } = useLanguage();
  const {
    provider, setProvider, contentType, chooseType, gameVersion, setGameVersion, gameVersions, loader, setLoader, locked, setUnlockAsk,
    source, chooseSource, setRecent, typed, setTyped, setPage, layout, setLayout, filterSetter,
  } = catalog;

  // ---- toolbar: the sliding highlight under the active content tab ----
  const strip = useRef<HTMLDivElement>(null);
  const [highlight, setHighlight] = useState<{ left: number; width: number } | null>(null);
  useLayoutEffect(() => {
    const measure = () => {
      const active = strip.current?.querySelector<HTMLElement>('[aria-selected="true"]');
      if (active) setHighlight({ left: active.offsetLeft, width: active.offsetWidth });
    };
    measure();
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (strip.current) observer?.observe(strip.current);
    return () => {
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [contentType, language]);

  return (
    <div className="glass-toolbar mods-toolbar">
      <div className="mods-toolbar-row">
        <div className="mods-switch" role="group" aria-label={t("mods.provider.modrinth") + " / " + t("mods.provider.curseforge")}>
          {PROVIDERS.map((p) => (
            <button key={p} type="button" data-provider={p} aria-pressed={provider === p} className={`glass-control mods-switch-button ${provider === p ? "mods-switch-active" : ""}`} onClick={() => setProvider(p)}>
              {t(`mods.provider.${p}`)}
            </button>
          ))}
        </div>
        <div className="mods-type-tabs" role="tablist" ref={strip}>
          {highlight ? <span className="mods-type-highlight" style={{ left: highlight.left, width: highlight.width }} aria-hidden="true" /> : null}
          {CONTENT_TYPES.map((type) => (
            <button key={type} type="button" role="tab" data-type={type} aria-selected={contentType === type} className="mods-type-tab" onClick={() => chooseType(type)}>
              {t(CONTENT_TAB_KEYS[type])}
            </button>
          ))}
        </div>
        <div className="mods-pickers">
          <AnchoredPicker
            id="version"
            label={t("mods.version")}
            shown={gameVersion || t("mods.loaderAny")}
            options={[{ value: "", label: t("mods.loaderAny") }, ...gameVersions.map((v) => ({ value: v, label: v }))]}
            value={gameVersion}
            onChoose={filterSetter(setGameVersion)}
            locked={locked}
            lockedHint={t("mods.syncedHint")}
            canOpen={gameVersions.length > 0}
          />
          <AnchoredPicker<LoaderFilter>
            id="loader"
            label={t("mods.loader")}
            shown={loader === "any" ? t("mods.loaderAny") : LOADER_CHOICES.find((l) => l.value === loader)?.label}
            options={LOADER_CHOICES.map((l) => ({ value: l.value, label: l.label ?? t("mods.loaderAll") }))}
            value={loader}
            onChoose={filterSetter(setLoader)}
            locked={locked}
            lockedHint={t("mods.syncedHint")}
          />
          {locked ? (
            <Button variant="ghost" size="sm" onClick={() => setUnlockAsk(true)} data-testid="mods-unlock">
              {t("common.change")}
            </Button>
          ) : null}
        </div>
      </div>
      <div className="mods-toolbar-row">
        <div className="mods-switch" role="group">
          {(["catalog", "recent"] as const).map((s) => (
            <button key={s} type="button" data-source={s} aria-pressed={source === s} className={`glass-control mods-switch-button ${source === s ? "mods-switch-active" : ""}`} onClick={() => chooseSource(s)}>
              {t(`mods.source.${s}`)}
            </button>
          ))}
          {source === "recent" ? (
            <Button variant="ghost" size="sm" onClick={() => { storeRecent([]); setRecent([]); }} data-testid="mods-recent-clear">
              {t("mods.recent.clear")}
            </Button>
          ) : null}
        </div>
        <div className="mods-search-wrap">
          <input
            className="glass-control mods-search"
            type="search"
            value={typed}
            placeholder={t("mods.searchPlaceholder")}
            aria-label={t("mods.searchPlaceholder")}
            onChange={(e) => {
              setTyped(e.target.value);
              setPage(0);
            }}
          />
          <ClearButton value={typed} onClear={() => { setTyped(""); setPage(0); }} aria-label={t("common.clear")} />
        </div>
        <div className="mods-switch" role="group">
          {(["list", "grid"] as const).map((l) => (
            <button key={l} type="button" data-layout={l} aria-pressed={layout === l} aria-label={t(`mods.layout.${l}`)} title={t(`mods.layout.${l}`)} className={`glass-control mods-switch-button ${layout === l ? "mods-switch-active" : ""}`} onClick={() => setLayout(l)}>
              <img src={`/launcher-assets/${l}${layout === l ? "-black" : ""}.png`} alt="" className="mods-layout-icon" />
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

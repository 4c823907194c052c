// The manage view's item list: one row a file with its icon, names, catalog, switch, update and
// delete buttons, the enabled packs first and, for resource packs, a handle to drag them in order.
import type { PointerEvent as ReactPointerEvent, ReactNode } from "react";
import type { ProfileItem, ProfileItemMetadata } from "../../bridge/generated";
import { PictureOr } from "../../components";
import type { Translator } from "../../i18n";
import type { ContentTab } from "./logic";
import { enableTitleKey, itemClasses, itemLook, visibleRows, type PackDrag } from "./manageRules";

function ItemIcon({ meta, tab }: { meta: ProfileItemMetadata | undefined; tab: ContentTab }) {
  const tile = (
    <span className="mp-item-icon mp-item-icon-tile" aria-hidden="true">
      {tab === "mods" ? <img src="/launcher-assets/mods.png" alt="" width={18} height={18} /> : tab === "resourcepacks" ? "R" : "S"}
    </span>
  );
  return <PictureOr className="mp-item-icon" src={(meta?.iconUrl ?? "").trim() || meta?.iconDataUri} fallback={tile} />;
}

export function ManageItemList({ rows, loading, search, meta, tab, reorder, drag, toggle, remove, rowButton, startPackDrag, t }: {
  rows: ProfileItem[];
  loading: boolean;
  search: string;
  meta: Map<string, ProfileItemMetadata>;
  tab: ContentTab;
  reorder: boolean;
  drag: PackDrag | null;
  toggle(row: ProfileItem): Promise<void>;
  remove(row: ProfileItem): Promise<void>;
  rowButton(name: string): ReactNode;
  startPackDrag(index: number, e: ReactPointerEvent): void;
  t: Translator;
}) {
  const { q, shown, enabledShown, disabledShown } = visibleRows(rows, search);
  const rowView = (row: ProfileItem, packIndex: number | null) => {
    const m = meta.get(row.name);
    const { title, second, source } = itemLook(row, m, tab);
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
    const classes = itemClasses(row.enabled, packIndex, drag);
    const enableTitle = t(enableTitleKey(tab, row.enabled));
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
            <span className="mp-name-text" title={title}>
              {title}
            </span>
          </div>
          {second ? (
            <div className="ui-caption mp-name">
              {logo}
              <span className="mp-name-text" title={row.name}>
                {row.name}
              </span>
            </div>
          ) : null}
        </div>
        <button type="button" role="switch" aria-checked={row.enabled} className={`mp-switch ${row.enabled ? "is-on" : ""}`} title={enableTitle} onClick={() => void toggle(row)}>
          <span />
        </button>
        {rowButton(row.name)}
        <button type="button" className="mp-icon-button" title={t("common.delete")} onClick={() => void remove(row)}>
          <img src="/launcher-assets/delete.png" alt="" width={16} height={16} />
        </button>
      </div>
    );
  };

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
}

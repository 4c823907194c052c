// The launcher card's blocks: updates, custom themes, the sidebar position and order, and the cache.
import type { ReactNode } from "react";
import type { ThemeInfo } from "../../bridge/generated";
import { Button } from "../../components";
import type { UpdateOffer } from "../host";
import { progressWidth, showsCheckNow, updateStatusText } from "./launcherCardRules";
import { cacheSizeText, moveInOrder, SIDEBAR_POSITIONS, sidebarPositionOf } from "./settingsLogic";
import type { LauncherCardState } from "./useLauncherCard";

export function Block({ id, title, children }: { id: string; title?: ReactNode; children: ReactNode }) {
  return (
    <div className="settings-block" data-block={id}>
      {title ? <h3 className="ui-title settings-block-title">{title}</h3> : null}
      {children}
    </div>
  );
}

export function UpdatesBlock({ update, t, children }: { update: UpdateOffer; t: LauncherCardState["t"]; children: ReactNode }) {
  const status = updateStatusText(update);
  const statusText = status ? t(status.key, status.params) : "";
  return (
    <Block id="updates" title={t("settings.card.updates")}>
      {children}
      <div className="settings-field-row">
        <span className="ui-meta" data-testid="update-status">{statusText}</span>
        {update.status === "available" && update.onInstallUpdate ? (
          <Button size="sm" onClick={update.onInstallUpdate}>{t("settings.updates.installNow")}</Button>
        ) : null}
        {showsCheckNow(update.status) ? (
          <Button
            size="sm"
            variant="secondary"
            disabled={update.status === "checking"}
            title={update.onPreviewUpdatePopup ? t("settings.updates.checkNowHint") : undefined}
            onClick={(e) => (e.shiftKey && update.onPreviewUpdatePopup ? update.onPreviewUpdatePopup() : update.onCheckUpdate())}
          >
            {t("settings.updates.checkNow")}
          </Button>
        ) : null}
      </div>
      {update.status === "downloading" && update.downloadPercent !== null ? (
        <div className="settings-progress">
          <div style={{ width: `${progressWidth(update.downloadPercent)}%` }} />
        </div>
      ) : null}
    </Block>
  );
}

export function CustomThemesField({ s }: { s: LauncherCardState }) {
  const { t, settings, themes, change } = s;
  if (!settings) return null;
  const selectedTheme = themes.find((th) => th.id === settings.custom_theme_id);
  const themeLine = (th: ThemeInfo) => th.description || (th.author ? t("settings.launcher.customThemes.byAuthor", { author: th.author }) : "");
  return (
    <div className="settings-field" data-setting="custom_theme_id">
      <span className="ui-body">{t("settings.launcher.customThemes.label")}</span>
      <div className="settings-field-row settings-wrap">
        <button
          type="button"
          aria-pressed={settings.custom_theme_id === null}
          className={`glass-control settings-chip ${settings.custom_theme_id === null ? "settings-chip-on" : ""}`}
          onClick={() => change({ custom_theme_id: null })}
        >
          {t("settings.launcher.customThemes.default")}
        </button>
        {themes.map((th) => (
          <button
            key={th.id}
            type="button"
            data-theme-id={th.id}
            aria-pressed={settings.custom_theme_id === th.id}
            title={themeLine(th) || undefined}
            className={`glass-control settings-chip ${settings.custom_theme_id === th.id ? "settings-chip-on" : ""}`}
            onClick={() => change({ custom_theme_id: th.id })}
          >
            {th.name}
          </button>
        ))}
        {s.themesLoading && themes.length === 0 ? <span className="ui-meta">{t("settings.launcher.customThemes.loading")}</span> : null}
      </div>
      {selectedTheme && (themeLine(selectedTheme) || selectedTheme.version) ? (
        <p className="ui-caption">
          {themeLine(selectedTheme)}
          {selectedTheme.version ? ` · v${selectedTheme.version}` : ""}
        </p>
      ) : null}
      <div className="settings-field-row settings-wrap">
        <Button size="sm" variant="secondary" onClick={() => void s.importThemeZip()}>
          {t("settings.launcher.customThemes.importZip")}
        </Button>
        <Button size="sm" variant="secondary" onClick={() => s.setThemePrompt("")}>
          {t("settings.launcher.customThemes.create")}
        </Button>
        <Button size="sm" variant="ghost" onClick={() => s.openThemesFolder()}>
          {t("settings.launcher.customThemes.openFolder")}
        </Button>
        {settings.custom_theme_id ? (
          <>
            <Button size="sm" variant="ghost" onClick={() => s.editThemeCss(settings.custom_theme_id!)}>
              {t("settings.launcher.customThemes.editCss")}
            </Button>
            <Button
              size="sm"
              variant="danger"
              onClick={() => s.setThemeToDelete(selectedTheme ?? { id: settings.custom_theme_id!, name: settings.custom_theme_id! })}
            >
              {t("settings.launcher.customThemes.delete")}
            </Button>
          </>
        ) : null}
      </div>
      <p className="ui-caption settings-hint">{t("settings.launcher.customThemes.hint")}</p>
    </div>
  );
}

export function SidebarPositionField({ s }: { s: LauncherCardState }) {
  const { t, positionOpen, setPositionOpen } = s;
  const position = sidebarPositionOf(s.settings?.sidebar_position);
  return (
    <div className="settings-row" data-setting="sidebar_position">
      <span className="ui-body">{t("settings.launcher.sidebarPosition.label")}</span>
      <div className="settings-dropdown" ref={s.positionRef}>
        <button
          ref={s.positionButton}
          type="button"
          className="glass-control settings-chip"
          aria-haspopup="listbox"
          aria-expanded={positionOpen}
          onClick={() => setPositionOpen(!positionOpen)}
        >
          {t(`settings.launcher.sidebarPosition.${position}`)} ▾
        </button>
        {positionOpen ? (
          <ul
            className="glass-popover settings-dropdown-list"
            role="listbox"
          >
            {SIDEBAR_POSITIONS.map((p) => (
              <li key={p}>
                <button
                  type="button"
                  role="option"
                  aria-selected={p === position}
                  data-position={p}
                  onClick={() => {
                    s.change({ sidebar_position: p });
                    setPositionOpen(false);
                  }}
                >
                  {t(`settings.launcher.sidebarPosition.${p}`)}
                </button>
              </li>
            ))}
          </ul>
        ) : null}
      </div>
    </div>
  );
}

export function SidebarOrderField({ s, sidebarOrder }: { s: LauncherCardState; sidebarOrder: readonly string[] }) {
  const { t, saveOrder } = s;
  return (
    <div className="settings-field" data-setting="sidebar_order">
      <span className="ui-body">{t("settings.launcher.sidebarOrder.label")}</span>
      <ol className="settings-order">
        {sidebarOrder.map((id, i) => (
          <li key={id} data-order-id={id} className="glass-inset settings-order-row">
            <span className="ui-body">{t(`app.sidebar.${id}`)}</span>
            <span className="settings-field-row">
              <button
                type="button"
                className="glass-control settings-icon-button"
                aria-label={t("settings.launcher.sidebarOrder.moveUp")}
                title={t("settings.launcher.sidebarOrder.moveUp")}
                onClick={() => {
                  const next = moveInOrder(sidebarOrder, i, -1);
                  if (next) saveOrder(next);
                }}
              >
                ↑
              </button>
              <button
                type="button"
                className="glass-control settings-icon-button"
                aria-label={t("settings.launcher.sidebarOrder.moveDown")}
                title={t("settings.launcher.sidebarOrder.moveDown")}
                onClick={() => {
                  const next = moveInOrder(sidebarOrder, i, 1);
                  if (next) saveOrder(next);
                }}
              >
                ↓
              </button>
            </span>
          </li>
        ))}
      </ol>
    </div>
  );
}

export function CacheBlock({ s }: { s: LauncherCardState }) {
  const { t, cacheBusy } = s;
  return (
    <Block id="cache" title={t("settings.launcher.cache.label")}>
      <p className="ui-caption">{t("settings.launcher.cache.description")}</p>
      <div className="settings-field-row">
        <span className="ui-meta" data-testid="cache-size">
          {s.cacheLoading
            ? t("settings.launcher.cache.loading")
            : t("settings.launcher.cache.sizeLabel", { size: (() => {
                const size = cacheSizeText(s.cacheBytes);
                return t(size.key, size.params);
              })() })}
        </span>
        <Button size="sm" variant="secondary" disabled={cacheBusy} loading={cacheBusy} onClick={() => void s.clearCache()}>
          {t("settings.launcher.cache.clearButton")}
        </Button>
      </div>
    </Block>
  );
}

// The Settings tab's game card: launch switches, the game folder, the window size, the memory and
// the Java settings page.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { logFailure } from "../../bridge";
import { Button, SettingsSlider, SettingsToggle } from "../../components";
import { useLanguage, useSettings } from "../../state/contexts";
import type { Settings } from "../../state/contexts";
import type { ShowNotification } from "../host";
import { JavaSettingsPage } from "../java/JavaSettingsPage";
import { chooseFile } from "./fileDialogs";
import { commitRamMb, commitWindowSize, ramGb } from "./settingsLogic";
import { SlidingTabs } from "./SlidingTabs";

export function GameCard({
  profileId,
  view,
  setView,
  searching,
  shows,
  showNotification,
}: {
  profileId: string | null;
  view: "general" | "java";
  setView: (v: "general" | "java") => void;
  searching: boolean;
  shows: (id: string) => boolean;
  showNotification: ShowNotification;
}) {
  const { settings, updateSettings, systemMemoryGb } = useSettings();
  const { t, language } = useLanguage();
  if (!settings) return null;
  const change = (patch: Partial<Settings>) => void updateSettings(patch, profileId);
  const general = ["game.showConsole", "game.closeLauncher", "game.checkProcesses", "game.gameDirectory", "game.windowSize"];
  const showGeneral = searching ? general.some(shows) : view === "general";
  const showJava = searching ? shows("game.ram") || shows("game.java") : view === "java";
  return (
    <section className="glass-panel settings-card" data-settings-card="game">
      <h2 className="ui-section">{t("settings.card.game")}</h2>
      {!searching ? (
        <SlidingTabs
          label={t("settings.card.game")}
          items={[
            { id: "general", label: t("settings.game.subtab.general") },
            { id: "java", label: t("settings.game.subtab.java") },
          ]}
          active={view}
          onSelect={setView}
        />
      ) : null}
      {showGeneral ? (
        <div className="settings-block">
          {shows("game.showConsole") ? (
            <div data-setting="show_console_on_launch">
              <SettingsToggle
                label={t("settings.game.showConsoleOnLaunch.label")}
                value={settings.show_console_on_launch === true}
                onChange={(v) => change({ show_console_on_launch: v })}
                yesLabel={t("settings.common.toggle.on")}
                noLabel={t("settings.common.toggle.off")}
              />
            </div>
          ) : null}
          {shows("game.closeLauncher") ? (
            <div data-setting="close_launcher_on_game_start">
              <SettingsToggle
                label={t("settings.game.closeLauncherOnStart.label")}
                value={settings.close_launcher_on_game_start === true}
                onChange={(v) => change({ close_launcher_on_game_start: v })}
                yesLabel={t("settings.common.yes")}
                noLabel={t("settings.common.no")}
              />
            </div>
          ) : null}
          {shows("game.checkProcesses") ? (
            <div data-setting="check_game_processes">
              <SettingsToggle
                label={t("settings.game.checkGameProcesses.label")}
                value={settings.check_game_processes !== false}
                onChange={(v) => change({ check_game_processes: v })}
                yesLabel={t("settings.common.yes")}
                noLabel={t("settings.common.no")}
              />
            </div>
          ) : null}
          {shows("game.gameDirectory") ? (
            <div className="settings-field" data-setting="game_directory">
              <span className="ui-body">{t("settings.game.gameDirectory.label")}</span>
              <div className="settings-field-row">
                <span className="ui-meta settings-path" title={settings.game_directory ?? undefined}>
                  {settings.game_directory ?? t("settings.game.gameDirectory.defaultPathHint")}
                </span>
                <Button
                  size="sm"
                  variant="secondary"
                  onClick={() =>
                    chooseFile({ directory: true }).then(
                      (path) => {
                        if (path && path.trim()) change({ game_directory: path });
                      },
                      (e) => logFailure("Choosing the game folder failed", e),
                    )
                  }
                >
                  {t("settings.game.gameDirectory.choose")}
                </Button>
                <Button size="sm" variant="ghost" disabled={settings.game_directory === null} onClick={() => change({ game_directory: null })}>
                  {t("settings.common.reset")}
                </Button>
              </div>
              <span className="ui-caption">{t("settings.game.gameDirectory.hint")}</span>
            </div>
          ) : null}
          {shows("game.windowSize") ? <WindowSizeFields settings={settings} onSave={change} /> : null}
        </div>
      ) : null}
      {showJava ? (
        <div className="settings-block">
          {shows("game.ram") ? <RamControl ramMb={settings.ram_mb} systemMemoryGb={systemMemoryGb} onSave={(mb) => change({ ram_mb: mb })} /> : null}
          {shows("game.java") ? (
            <JavaSettingsPage language={language} systemMemoryGb={systemMemoryGb} showNotification={showNotification} />
          ) : null}
        </div>
      ) : null}
    </section>
  );
}

function WindowSizeFields({ settings, onSave }: { settings: Settings; onSave: (patch: Partial<Settings>) => void }) {
  const { t } = useLanguage();
  const fromSettings = () => [settings.resolution_width?.toString() ?? "", settings.resolution_height?.toString() ?? ""] as const;
  const [texts, setTexts] = useState(fromSettings);
  useEffect(() => setTexts(fromSettings()), [settings.resolution_width, settings.resolution_height]); // eslint-disable-line react-hooks/exhaustive-deps
  const commit = () => {
    const result = commitWindowSize(texts[0], texts[1]);
    const width = settings.resolution_width ?? null;
    const height = settings.resolution_height ?? null;
    // Leaving a field that was not changed (Tab passing through) saves nothing.
    if (result.kind === "clear") {
      if (width !== null || height !== null) onSave({ resolution_width: null, resolution_height: null });
    } else if (result.kind === "set") {
      setTexts([String(result.width), String(result.height)]);
      if (result.width !== width || result.height !== height) onSave({ resolution_width: result.width, resolution_height: result.height });
    }
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") commit();
    else if (e.key === "Escape") setTexts(fromSettings());
  };
  return (
    <div className="settings-field" data-setting="window_size">
      <span className="ui-body">{t("settings.game.windowSize.label")}</span>
      <div className="settings-field-row">
        <input
          className="glass-control ui-input settings-number"
          type="number"
          inputMode="numeric"
          aria-label={t("settings.game.windowSize.widthPlaceholder")}
          placeholder={t("settings.game.windowSize.widthPlaceholder")}
          value={texts[0]}
          onChange={(e) => setTexts([e.target.value, texts[1]])}
          onBlur={commit}
          onKeyDown={onKey}
        />
        <span className="ui-meta">×</span>
        <input
          className="glass-control ui-input settings-number"
          type="number"
          inputMode="numeric"
          aria-label={t("settings.game.windowSize.heightPlaceholder")}
          placeholder={t("settings.game.windowSize.heightPlaceholder")}
          value={texts[1]}
          onChange={(e) => setTexts([texts[0], e.target.value])}
          onBlur={commit}
          onKeyDown={onKey}
        />
      </div>
    </div>
  );
}

function RamControl({ ramMb, systemMemoryGb, onSave }: { ramMb: number; systemMemoryGb: number; onSave: (mb: number) => void }) {
  const { t } = useLanguage();
  const current = ramMb ?? 4096;
  const [dragged, setDragged] = useState<number | null>(null);
  const [editing, setEditing] = useState(false);
  const [mbText, setMbText] = useState(String(current));
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setDragged(null);
    if (!editing) setMbText(String(current));
  }, [current]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (editing) {
      field.current?.focus();
      field.current?.select();
    }
  }, [editing]);
  const shownGb = dragged ?? ramGb(current);
  const endEdit = (commit: boolean) => {
    setEditing(false);
    const mb = commit ? commitRamMb(mbText, systemMemoryGb) : null;
    if (mb === null) setMbText(String(current));
    else {
      setMbText(String(mb));
      onSave(mb);
    }
  };
  const right = editing ? (
    <span className="settings-field-row">
      <input
        ref={field}
        className="glass-control ui-input settings-number"
        type="number"
        aria-label={t("settings.game.ram.mbUnit")}
        value={mbText}
        onChange={(e) => setMbText(e.target.value)}
        onBlur={() => endEdit(true)}
        onKeyDown={(e) => {
          if (e.key === "Enter") endEdit(true);
          else if (e.key === "Escape") endEdit(false);
        }}
      />
      <span className="ui-meta">{t("settings.game.ram.mbUnit")}</span>
    </span>
  ) : (
    <button type="button" className="glass-control settings-chip" title={t("settings.game.ram.editInMbHint")} data-testid="ram-gb" onClick={() => setEditing(true)}>
      {t("settings.game.ram.gbValue", { gb: shownGb })}
    </button>
  );
  return (
    <div data-setting="ram_mb">
      <SettingsSlider
        label={t("settings.game.ram.label")}
        min={1}
        max={systemMemoryGb}
        value={shownGb}
        right={right}
        onChange={(gb) => setDragged(Math.min(systemMemoryGb, Math.max(1, gb)))}
        onChangeCommitted={(gb) => {
          setDragged(null);
          onSave(Math.min(systemMemoryGb, Math.max(1, gb)) * 1024);
        }}
      />
    </div>
  );
}

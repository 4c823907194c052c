// The Settings tab: the search field, one card per sub-tab and the sub-tab bar at the bottom. Every
// control edits its key through the shell's settings update.
import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Spinner, TextInput } from "../../components";
import { useLanguage, useSettings } from "../../state/contexts";
import type { ShowNotification, UpdateOffer } from "../host";
import { GameCard } from "./GameCard";
import { LauncherCard } from "./LauncherCard";
import { matchingEntries, normaliseQuery, type SearchEntry } from "./searchIndex";
import { isSeasonalPeriod, SETTINGS_SUB_TABS, type SettingsSubTab } from "./settingsLogic";
import { SlidingTabs } from "./SlidingTabs";
import "../../styles/settings.css";

export interface SettingsTabProps {
  /** The selected profile, whose own keys a change is saved into. */
  profileId: string | null;
  fillPane?: boolean;
  settingsTab: SettingsSubTab;
  setSettingsTab: (tab: SettingsSubTab) => void;
  sidebarOrder: readonly string[];
  setSidebarOrder: (order: string[]) => void;
  showNotification: ShowNotification;
  /** Plays the tab-switch sound unless the interface sounds are off. */
  playTabSwitch: () => void;
  update?: UpdateOffer;
}

// The versions manager is loaded when its sub-tab first shows.
const VersionsManager = lazy(async () => ({ default: (await import("../versions/VersionsManager")).VersionsManager }));

export function SettingsTab(props: SettingsTabProps) {
  const { settingsTab, setSettingsTab, playTabSwitch, fillPane = false } = props;
  const { settings } = useSettings();
  const { t } = useLanguage();
  const [queryText, setQueryText] = useState("");
  const [gameView, setGameView] = useState<"general" | "java">("general");
  const seasonal = isSeasonalPeriod(new Date());
  const query = normaliseQuery(queryText);
  const searching = query !== "";
  const matches = useMemo(
    () =>
      matchingEntries(query, t, (id) => (id === "launcher.disableThematicDecorations" && !seasonal) || (id === "launcher.updates" && !props.update)),
    [query, t, seasonal, props.update],
  );
  const matchIds = useMemo(() => new Set(matches.map((m: SearchEntry) => m.id)), [matches]);
  const shows = (id: string) => !searching || matchIds.has(id);

  // Each change of the query moves to the first matching sub-tab when the current one has none.
  const lastQuery = useRef(queryText);
  useEffect(() => {
    if (lastQuery.current === queryText) return;
    lastQuery.current = queryText;
    if (matches.length > 0 && !matches.some((m) => m.tab === settingsTab)) setSettingsTab(matches[0].tab);
  }, [queryText, matches, settingsTab, setSettingsTab]);

  if (!settings) {
    return (
      <div className="tab-loading">
        <Spinner />
      </div>
    );
  }

  const selectSubTab = (tab: SettingsSubTab) => {
    playTabSwitch();
    setSettingsTab(tab);
  };
  const onThisTab = matches.some((m) => m.tab === settingsTab);
  let card: ReactNode;
  if (searching && !onThisTab) card = <p className="ui-meta settings-no-results">{t("settings.search.noResults")}</p>;
  else if (settingsTab === "game")
    card = (
      <GameCard
        profileId={props.profileId}
        view={gameView}
        setView={(v) => {
          playTabSwitch();
          setGameView(v);
        }}
        searching={searching}
        shows={shows}
        showNotification={props.showNotification}
      />
    );
  else if (settingsTab === "versions")
    card = (
      <section className="glass-panel settings-card" data-settings-card="versions">
        <h2 className="ui-section">{t("settings.card.versions")}</h2>
        <Suspense fallback={<Spinner />}>
          <VersionsManager showNotification={props.showNotification} />
        </Suspense>
      </section>
    );
  else
    card = (
      <LauncherCard
        profileId={props.profileId}
        shows={shows}
        seasonal={seasonal}
        sidebarOrder={props.sidebarOrder}
        setSidebarOrder={props.setSidebarOrder}
        showNotification={props.showNotification}
        update={props.update}
      />
    );

  return (
    <div className={`settings-tab ${fillPane ? "settings-tab-fill" : ""}`.trim()} data-settings-tab={settingsTab}>
      <div className="settings-search">
        <TextInput
          type="search"
          pill
          value={queryText}
          placeholder={t("settings.search.placeholder")}
          aria-label={t("settings.search.placeholder")}
          onChange={(e) => setQueryText(e.target.value)}
        />
      </div>
      <div className="settings-scroll custom-scrollbar">
        {searching && matches.length === 0 ? <p className="ui-meta settings-no-results">{t("settings.search.noResults")}</p> : card}
      </div>
      <SlidingTabs
        className="settings-subtab-bar"
        label={t("app.sidebar.settings")}
        items={SETTINGS_SUB_TABS.map((id) => ({ id, label: t(`settings.tab.${id}`) }))}
        active={settingsTab}
        onSelect={selectSubTab}
      />
    </div>
  );
}

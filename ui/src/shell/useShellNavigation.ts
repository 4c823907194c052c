// The shell's navigation: split view, pins, history and shortcuts, the Modpacks tab's own views, and
// dragging a tab from the sidebar into the work area.
import { useCallback, useMemo, useRef, useState } from "react";
import { translatorFor } from "../i18n";
import type { TabId } from "../screens/registry";
import type { ModpackNavigationHandle } from "../screens/host";
import { useTabDrag } from "./SplitView";
import { useNavigation } from "../state/navigation";
import type { ShellState } from "./useShellState";

export function useShellNavigation(shell: ShellState) {
  const { settings, lang, activeTab, settingsTab, setSettingsTab, setActiveTab, showNotification, profiles, profilesLoaded } = shell;

  // ---- navigation: split view, pins, history and shortcuts ----
  const [modpackView, setModpackView] = useState("list");
  // The Modpacks tab's own navigation handle, and a view waiting for the tab to mount.
  const modpackNavigation = useRef<ModpackNavigationHandle | null>(null);
  const [requestedModpackView, setRequestedModpackView] = useState<string | null>(null);
  const showModpackView = useCallback((view: string) => {
    setModpackView(view);
    if (modpackNavigation.current) modpackNavigation.current.setActiveView(view);
    else setRequestedModpackView(view);
  }, []);
  const profileIds = useMemo(() => (profilesLoaded ? profiles.map((p) => p.id) : null), [profilesLoaded, profiles]);
  const nav = useNavigation<TabId>({
    activeTab,
    activate: setActiveTab,
    settingsTab,
    setSettingsTab: setSettingsTab as (tab: never) => void,
    modpackView,
    setModpackView: showModpackView,
    splitEnabled: settings?.split_view_enabled === true,
    onTooNarrow: () => showNotification("warning", translatorFor(lang.current())("app.splitView.tooNarrow")),
    onPinLimit: () => showNotification("warning", translatorFor(lang.current())("app.pinnedProfiles.pinLimit")),
    profileIds,
  });
  // Requests that open a main tab navigate: with split view on, a pane shows the tab.
  const navigateRef = useRef(nav.navigate);
  navigateRef.current = nav.navigate;
  const openTab = useCallback((tab: TabId) => navigateRef.current(tab), []);
  const workArea = useRef<HTMLElement>(null);
  const tabDrag = useTabDrag(workArea, nav.splitPossible, nav.drop);

  return { modpackView, setModpackView, modpackNavigation, requestedModpackView, setRequestedModpackView, nav, openTab, workArea, tabDrag };
}

export type ShellNavigation = ReturnType<typeof useShellNavigation>;

// The application shell: it assembles the screens and the layers of the main screen over the state
// its hooks keep for every tab. Settings live in their store, downloads in theirs, and screens read
// settings and language from the contexts.
import { Suspense, type ReactNode } from "react";
import { LanguageProvider, SettingsProvider } from "../state/contexts";
import { SCREENS, screenFor } from "../screens/registry";
import { Onboarding } from "../screens/onboarding/Onboarding";
import { ProductTour } from "../screens/onboarding/ProductTour";
import { playConsoleShown } from "../screens/PlayTab";
import { TitleBar, WizardTitleBar } from "./TitleBar";
import { ToastStack } from "./ToastStack";
import { NotificationToasts } from "../screens/platform/NotificationToasts";
import { SessionNotifications } from "./SessionNotifications";
import { DownloadOverlay } from "./DownloadOverlay";
import { AboutDialog } from "./AboutDialog";
import { UpdateBadgeChip, UpdatePopup } from "./UpdatePopup";
import { ProfileInfoDialog } from "./ProfileInfoDialog";
import { SocialPromptStack } from "./SocialPrompt";
import { Sidebar, SIDEBAR_ICONS, sidebarPosition } from "./Sidebar";
import { DropOverlay, SplitPanes } from "./SplitView";
import type { MainTab } from "../state/navigationLogic";
import { MainBackground, SeasonalDecor } from "./MainBackground";
import { useCustomTheme } from "./appearance";
import { AnimationsSwitch } from "./AnimationsSwitch";
import { ErrorBoundary, Spinner, textColourOn } from "../components";
import { AccountSwitcher } from "./AccountSwitcher";
import { ConsoleFeed } from "../screens/console/consoleFeed";
import { tabShown, showsSplitPanes } from "./shellRules";
import { useShellState } from "./useShellState";
import { useShellNavigation } from "./useShellNavigation";
import { useShellSession } from "./useShellSession";
import { useShellOnboarding } from "./useShellOnboarding";
import { useRemoteNotifications } from "./useRemoteNotifications";
import { useShellStartup } from "./useShellStartup";
import { useScreenHost } from "./useScreenHost";

export function AppShell() {
  const shell = useShellState();
  const { settings, downloads, lang, t, screen, activeTab, sidebarOrder, tourActive, setTourActive, setTourAccountsSection, center, bellOpen, aboutOpen, setAboutOpen, infoProfile, setInfoProfile, socialCards, setSocialCards, setRequestedProfileSettingsId, launcherVersion, setActiveTab, showNotification, accounts, setBellOpen, profiles, selectedProfile, selectLocally, selectedProfileId } = shell;
  const navigation = useShellNavigation(shell);
  const { modpackView, setModpackView, modpackNavigation, nav, openTab, workArea, tabDrag } = navigation;
  const session = useShellSession(shell, navigation);
  const { game, pinnedMenu, updates, versionInstallRuns } = session;
  const onboarding = useShellOnboarding(shell);
  const { completeOnboarding, endTour } = onboarding;
  useRemoteNotifications(shell);
  const startup = useShellStartup(shell, navigation, session);
  const { launchProfile, playSelectedProfile } = startup;
  const { settingsValue, host } = useScreenHost(shell, navigation, session, startup);

  useCustomTheme(settings?.custom_theme_id);
  const animationsOff = settings?.animations_disabled === true;
  const accent = settings?.background_accent_color || "#0b1530";

  const provide = (content: ReactNode) => (
    <SettingsProvider value={settingsValue}>
      <LanguageProvider value={lang}>
        <AnimationsSwitch off={animationsOff}>{content}</AnimationsSwitch>
      </LanguageProvider>
    </SettingsProvider>
  );

  // Until the interface language is known the shell paints no text: its first texts are in the
  // player's language.
  if (screen === "loading" || !lang.ready) {
    return provide(
      <div className="loading-screen">
        {lang.ready && <span className="ui-meta">{t("common.loading")}</span>}
      </div>,
    );
  }

  if (screen === "onboarding") {
    return provide(
      <div className="onboarding-screen" data-dialog-root style={{ ["--accent-color" as string]: accent, ["--accent-text" as string]: textColourOn(accent) }}>
        <MainBackground imageUrl={settings?.background_image_url} blur={settings?.background_blur_enabled !== false} accent={accent} />
        <WizardTitleBar />
        <Onboarding
          language={lang.language}
          accentColor={accent}
          onLanguagePersist={lang.setLanguage}
          onProfileUpdated={() => void accounts.reload()}
          onComplete={completeOnboarding}
        />
      </div>,
    );
  }

  const activeScreen = screenFor(activeTab);
  const position = sidebarPosition(settings?.sidebar_position);
  return provide(
    <div className="main-screen" data-dialog-root style={{ ["--accent-color" as string]: accent, ["--accent-text" as string]: textColourOn(accent) }} data-active-tab={activeTab}>
      <MainBackground imageUrl={settings?.background_image_url} blur={settings?.background_blur_enabled !== false} accent={accent} />
      <SeasonalDecor disabled={settings?.thematic_decorations_disabled === true} />
      <ToastStack toasts={center.toasts} onDismiss={center.dismissToast} onEntered={center.markToastEntered} onHold={center.holdToast} />
      <NotificationToasts showNotification={showNotification} language={lang.language} />
      <SocialPromptStack cards={socialCards} setCards={setSocialCards} />
      <AboutDialog
        open={aboutOpen}
        onClose={() => setAboutOpen(false)}
        onReplayTour={() => {
          setAboutOpen(false);
          setActiveTab("play");
          setTourActive(true);
        }}
      />
      <ProfileInfoDialog profile={infoProfile} onClose={() => setInfoProfile(null)} launcherVersion={launcherVersion} />
      {pinnedMenu.element}
      <UpdatePopup
        banner={updates.state.popup}
        version={updates.state.version}
        status={updates.state.status}
        onClose={updates.flow.closePopup}
        onUpdate={updates.offer.onInstallUpdate ?? (() => undefined)}
      />
      <TitleBar
        launcherVersion={launcherVersion}
        updateBadge={<UpdateBadgeChip badge={updates.badge} version={updates.state.version} />}
        onHelp={() => setAboutOpen(true)}
        selectedProfile={selectedProfile && { ...selectedProfile, icon_path: profiles.find((p) => p.id === selectedProfile.id)?.icon_path ?? null }}
        gameStatus={game.gameStatus}
        isLaunching={game.isLaunching}
        isStopping={game.isStopping}
        onOpenProfile={() => {
          if (selectedProfile) selectLocally(selectedProfile);
          openTab("modpacks");
        }}
        onPlayProfile={playSelectedProfile}
        onStopGame={() => void game.stopGame()}
        onOpenProfileSettings={() => {
          if (selectedProfile) setRequestedProfileSettingsId(selectedProfile.id);
          openTab("modpacks");
        }}
        accountSwitcher={<AccountSwitcher session={accounts} onManage={() => setActiveTab("accounts")} onOpened={() => setBellOpen(false)} />}
        bell={
          <SessionNotifications
            items={center.sessionItems}
            open={bellOpen}
            onToggle={() => setBellOpen(!bellOpen)}
            onClose={() => setBellOpen(false)}
            onClear={center.clearSessionItems}
          />
        }
      />
      <ErrorBoundary area="window content" className={`main-body main-body-${position}`}>
        <Sidebar
          order={sidebarOrder}
          active={activeTab}
          position={position}
          onSelect={(tab) => {
            if (tabDrag.consumeDropMark()) return;
            // The Modpacks entry, while that tab shows one of its inner views, goes back to its list.
            const shown = tabShown(nav.layout, activeTab, tab);
            if (tab === "modpacks" && shown && modpackView !== "list" && modpackNavigation.current) {
              modpackNavigation.current.goToList();
              setModpackView("list");
            }
            nav.navigate(tab);
          }}
          onActivate={setActiveTab}
          pinned={nav.pins.flatMap((id) => profiles.filter((p) => p.id === id))}
          onLaunchPinned={(profile) => void launchProfile(profile)}
          onPinnedMenu={pinnedMenu.open}
          splitPossible={nav.splitPossible}
          layout={nav.layout}
          onClosePane={nav.closePane}
          onDragPress={tabDrag.press}
        />
        <main ref={workArea} className={`work-area ${tabDrag.drag?.active ? "work-area-dragging" : ""}`.trim()}>
          {nav.tooNarrow ? (
            <div className="glass-chip split-banner ui-caption" role="status">
              {t("app.splitView.tooNarrowBanner")}
            </div>
          ) : nav.splitPossible && !nav.layout && !tabDrag.drag?.active ? (
            <div className="split-hint ui-caption">{t("app.splitView.dragSidebarHint")}</div>
          ) : null}
          <DropOverlay drag={tabDrag.drag} icon={(tab: MainTab) => SIDEBAR_ICONS[tab]} />
          {SCREENS.filter((s) => s.keepMounted).map((s) => (
            <Suspense key={s.id} fallback={null}>
              {s.render(host)}
            </Suspense>
          ))}
          {nav.layout && showsSplitPanes(activeTab) ? (
            <SplitPanes
              layout={nav.layout}
              onFocus={nav.focusPane}
              onClose={nav.closePane}
              onRatio={nav.setRatio}
              render={(tab) => (
                <Suspense
                  fallback={
                    <div className="tab-loading">
                      <Spinner />
                    </div>
                  }
                >
                  {screenFor(tab)?.render({ ...host, fillPane: true })}
                </Suspense>
              )}
            />
          ) : activeScreen && !activeScreen.keepMounted ? (
            <div key={activeTab} className="tab-animate tab-pane-fill" data-tab-pane={activeTab}>
              <Suspense
                fallback={
                  <div className="tab-loading">
                    <Spinner />
                  </div>
                }
              >
                {activeScreen.render(host)}
              </Suspense>
            </div>
          ) : null}
        </main>
      </ErrorBoundary>
      <DownloadOverlay store={downloads} raised={activeTab === "play" && !nav.layout && playConsoleShown(settings, game.play.install, game.play.consoleAsked)} />
      <ConsoleFeed
        selectedProfileId={selectedProfileId}
        profileName={selectedProfile?.name ?? null}
        gameStatus={game.gameStatus}
        isLaunching={game.isLaunching}
        language={lang.language}
        enabled={settings?.show_console_on_launch === true || versionInstallRuns}
      />
      <ProductTour
        active={tourActive}
        accentColor={accent}
        onNavigateTab={(tab) => setActiveTab(tab, true)}
        onNavigateAccountsSection={setTourAccountsSection}
        onComplete={endTour}
        onSkip={endTour}
      />
    </div>,
  );
}

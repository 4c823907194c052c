// The first settings: the first tab, the onboarding and the product tour.
import { useCallback, useEffect, useRef } from "react";
import { readStored, removeStored, STORAGE_KEYS, writeStored } from "../state/storage";
import { onboardingScreen } from "./shellRules";
import type { ShellState } from "./useShellState";

export function useShellOnboarding(shell: ShellState) {
  const { store, settings, screen, setScreen, navigated, onboardingCompletedThisRun, setTourActive, setTourAccountsSection, setActiveTab, updateSettings } = shell;

  // ---- first settings: the first tab; the onboarding and the product tour ----

  const firstSettingsSeen = useRef(false);
  useEffect(() => {
    if (!settings || firstSettingsSeen.current) return;
    firstSettingsSeen.current = true;
    if (!navigated.current) setActiveTab(settings.open_launcher_on_profiles_tab ? "modpacks" : "play", true);
  }, [settings, setActiveTab]);

  // Onboarding decision, remade on every change of the record.
  useEffect(() => {
    if (!settings) return;
    const decided = onboardingScreen(settings.onboarding_completed, readStored(STORAGE_KEYS.forceOnboarding) === "1", readStored(STORAGE_KEYS.onboardingCompleted) === "1");
    setScreen(decided.screen);
    // Kept in the shown record too, so that later saves do not write the old value back. The
    // store's record, not this render's: a correction made just before (the language) stays.
    if (decided.markCompleted) store.replace({ ...(store.getSnapshot() ?? settings), onboarding_completed: true });
  }, [settings, store]);

  // Product tour decision, whenever the main screen is decided.
  useEffect(() => {
    if (screen !== "main") return;
    if (onboardingCompletedThisRun.current) {
      if (readStored(STORAGE_KEYS.productTourCompleted) !== "1") setTourActive(true);
    } else if (readStored(STORAGE_KEYS.forceProductTour) === "1") {
      removeStored(STORAGE_KEYS.forceProductTour);
      setTourActive(true);
    }
  }, [screen]);

  const completeOnboarding = useCallback(async () => {
    onboardingCompletedThisRun.current = true;
    writeStored(STORAGE_KEYS.onboardingCompleted, "1");
    removeStored(STORAGE_KEYS.forceOnboarding);
    await updateSettings({ onboarding_completed: true });
    setScreen("main");
  }, [updateSettings]);

  const endTour = useCallback(() => {
    writeStored(STORAGE_KEYS.productTourCompleted, "1");
    setTourActive(false);
    setTourAccountsSection(null);
  }, []);

  return { completeOnboarding, endTour };
}

export type ShellOnboarding = ReturnType<typeof useShellOnboarding>;

// The accounts tab's own state: the settings dialog and its section (which the product tour may
// open and close), the removal being confirmed, the nickname editing and the Ely.by password box.
import { useEffect, useRef, useState } from "react";
import type { AccountsManagerProps } from "../host";
import type { AccountsSection } from "./accountModel";
import { hasElySignIn, hasMicrosoftSignIn, skinIdentityOf } from "./accountsManagerRules";

export function useAccountsManager(p: AccountsManagerProps) {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [section, setSection] = useState<AccountsSection>("platform");
  const [removalId, setRemovalId] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [elyPasswordOpen, setElyPasswordOpen] = useState(false);

  useEffect(() => {
    if (p.tourAccountsSection) setSection(p.tourAccountsSection);
  }, [p.tourAccountsSection]);
  // The tour opens the dialog for its step; the dialog it opened closes when the tour ends.
  const openedByTour = useRef(false);
  useEffect(() => {
    if (!p.tourForceSettingsOpen) return;
    openedByTour.current = true;
    setSettingsOpen(true);
  }, [p.tourForceSettingsOpen]);
  const tourWasActive = useRef(p.tourActive === true);
  useEffect(() => {
    const ended = tourWasActive.current && p.tourActive !== true;
    tourWasActive.current = p.tourActive === true;
    if (!ended || !openedByTour.current) return;
    openedByTour.current = false;
    setSettingsOpen(false);
  }, [p.tourActive]);

  const openSettings = () => {
    setSection("platform");
    setSettingsOpen(true);
  };
  const busy = p.elyLoading || p.msLoading;
  const hasMs = hasMicrosoftSignIn(p.profile);
  const hasEly = hasElySignIn(p.profile);
  const skinIdentity = skinIdentityOf(p.activeAccountId, p.profile);
  return {
    settingsOpen, setSettingsOpen, section, setSection, removalId, setRemovalId,
    editing, setEditing, elyPasswordOpen, setElyPasswordOpen,
    openSettings, busy, hasMs, hasEly, skinIdentity,
  };
}

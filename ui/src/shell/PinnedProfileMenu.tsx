// The menu of a profile pinned to the sidebar (a right click on it): its information, its page in
// the Modpacks tab, a desktop shortcut, unpinning and deleting.
import { useCallback, useMemo, useRef, useState } from "react";
import { errorText, invoke, logFailure } from "../bridge";
import type { ProfileSummary } from "../bridge/generated";
import { ContextMenu, ContextMenuItem } from "../components";
import type { Translator } from "../i18n";
import type { ShowNotification } from "../screens/host";
import { useTranslator } from "../state/contexts";

export interface PinnedProfileActions {
  showInfo(profile: ProfileSummary): void;
  /** Selects the profile and shows it in the Modpacks tab. */
  openInModpacks(profile: ProfileSummary): void;
  unpin(profile: ProfileSummary): void;
  createShortcut(profile: ProfileSummary): void;
  remove(profile: ProfileSummary): void;
}

export interface PinnedProfileMenuProps {
  profile: ProfileSummary;
  x: number;
  y: number;
  onClose(): void;
  actions: PinnedProfileActions;
}

// The items in their order: text, icon, action (and the one in red).
const ITEMS: { key: string; icon: string; run: keyof PinnedProfileActions; danger?: boolean }[] = [
  { key: "modpacks.profileInfo.menuItem", icon: "/launcher-assets/info_info.png", run: "showInfo" },
  { key: "modpacks.contextMenu.settings", icon: "/launcher-assets/settings.png", run: "openInModpacks" },
  { key: "modpacks.actions.createShortcut", icon: "/launcher-assets/export.png", run: "createShortcut" },
  { key: "modpacks.contextMenu.unpinFromSidebar", icon: "/launcher-assets/favorite.png", run: "unpin" },
  { key: "modpacks.contextMenu.deleteProfile", icon: "/launcher-assets/delete.png", run: "remove", danger: true },
  { key: "modpacks.contextMenu.editProfile", icon: "/launcher-assets/edit.png", run: "openInModpacks" },
];

export function PinnedProfileMenu({ profile, x, y, onClose, actions }: PinnedProfileMenuProps) {
  const t = useTranslator();
  return (
    <ContextMenu x={x} y={y} onClose={onClose} zIndex={320} className="w-56 pinned-menu">
      {ITEMS.map((item) => (
        <ContextMenuItem
          key={item.key}
          danger={item.danger}
          icon={<img src={item.icon} alt="" width={16} height={16} draggable={false} />}
          onSelect={() => {
            // Every item closes the menu before it acts.
            onClose();
            actions[item.run](profile);
          }}
        >
          {t(item.key)}
        </ContextMenuItem>
      ))}
    </ContextMenu>
  );
}

export interface PinnedMenuHost {
  showNotification: ShowNotification;
  translator: () => Translator;
  showInfo(profile: ProfileSummary): void;
  openInModpacks(profile: ProfileSummary): void;
  togglePin(id: string): void;
  /** The current list, its replacement and the selection: a deleted profile leaves both. */
  profiles(): ProfileSummary[];
  replaceProfiles(list: ProfileSummary[]): void;
  selectedProfileId(): string | null;
  clearSelection(): void;
}

/** The open menu (or none) and the actions of its items, which call the back end themselves. */
export function usePinnedProfileMenu(host: PinnedMenuHost) {
  const [menu, setMenu] = useState<{ profile: ProfileSummary; x: number; y: number } | null>(null);
  const open = useCallback((profile: ProfileSummary, x: number, y: number) => setMenu({ profile, x, y }), []);
  const close = useCallback(() => setMenu(null), []);
  // The actions read the shell's latest state when they run.
  const latest = useRef(host);
  latest.current = host;
  const actions = useMemo<PinnedProfileActions>(
    () => ({
      showInfo: (profile) => latest.current.showInfo(profile),
      openInModpacks: (profile) => latest.current.openInModpacks(profile),
      unpin: (profile) => latest.current.togglePin(profile.id),
      createShortcut: (profile) => {
        invoke("create_profile_desktop_shortcut", { profileId: profile.id }).then(
          (path) => {
            const created = latest.current.translator()("modpacks.shortcut.created");
            latest.current.showNotification("success", path ? `${created} (${path})` : created);
          },
          (e) => {
            logFailure("create_profile_desktop_shortcut", e);
            latest.current.showNotification("error", latest.current.translator()("modpacks.shortcut.failed", { msg: errorText(e) }));
          },
        );
      },
      remove: (profile) => {
        invoke("delete_profile", { id: profile.id }).then(
          () => {
            const h = latest.current;
            // The pins follow the list: an id that no longer names a profile is unpinned.
            h.replaceProfiles(h.profiles().filter((p) => p.id !== profile.id));
            if (h.selectedProfileId() === profile.id) h.clearSelection();
            h.showNotification("success", h.translator()("modpacks.toast.profileDeleted"));
          },
          (e) => {
            logFailure("delete_profile", e);
            latest.current.showNotification("error", latest.current.translator()("modpacks.toast.deleteProfileFailedWithMsg", { msg: errorText(e) }));
          },
        );
      },
    }),
    [],
  );
  const element = menu ? <PinnedProfileMenu profile={menu.profile} x={menu.x} y={menu.y} onClose={close} actions={actions} /> : null;
  return { open, element };
}

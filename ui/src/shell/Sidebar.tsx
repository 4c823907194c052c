// The tab column. Ordering, pins and split view arrive with the navigation work; this keeps the
// tabs reachable with the stored order.
import { useTranslator } from "../state/contexts";
import { screenFor, type TabId } from "../screens/registry";

const ICONS: Record<string, string> = {
  play: "/launcher-assets/play64.png",
  settings: "/launcher-assets/settings.png",
  mods: "/launcher-assets/mods.png",
  modpacks: "/launcher-assets/modpack_icon.png",
  friends: "/launcher-assets/group.png",
  rooms: "/launcher-assets/room.png",
};

export function Sidebar({ order, active, onSelect }: {
  order: TabId[];
  active: TabId;
  onSelect: (tab: TabId) => void;
}) {
  const t = useTranslator();
  // Only registered screens get a place.
  const tabs = ([...order, "friends", "rooms"] as TabId[]).flatMap((tab) => screenFor(tab) ?? []);
  return (
    <nav className="sidebar" aria-label="Tabs">
      {tabs.map(({ id: tab, titleKey }) => (
        <button
          key={tab}
          type="button"
          data-tab={tab}
          aria-current={tab === active ? "page" : undefined}
          className={`sidebar-item group ${tab === active ? "sidebar-item-active" : ""}`}
          onClick={() => onSelect(tab)}
        >
          <span className={`sidebar-icon ${tab === active ? "sidebar-icon-active" : ""}`}>
            <img src={ICONS[tab]} alt="" width={20} height={20} draggable={false} />
          </span>
          <span className="sidebar-label">{t(titleKey)}</span>
        </button>
      ))}
    </nav>
  );
}

export const MOVABLE_TABS: TabId[] = ["play", "settings", "mods", "modpacks"];

/** The stored order of the four movable tabs, filled up with any that are missing. */
export function sidebarOrderFrom(value: unknown): TabId[] {
  // An order holding anything but the movable tabs is not this launcher's: the default applies.
  if (!Array.isArray(value) || !value.every((v) => MOVABLE_TABS.includes(v as TabId))) return MOVABLE_TABS.slice();
  const seen = value.filter((v, i): v is TabId => value.indexOf(v) === i);
  return [...seen, ...MOVABLE_TABS.filter((tab) => !seen.includes(tab))];
}

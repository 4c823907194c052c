// The Modpacks tab's own rules that need no screen: which view shows, its title, and the live
// changes laid over a list load that may predate them.
import type { ProfileSummary } from "../../bridge/generated";
import type { Translator } from "../../i18n";

export type ModpackView = "list" | "create" | "import" | "manage";

/** The manage view needs a selected profile; without one the list shows. */
export const shownViewFor = (view: ModpackView, selected: ProfileSummary | null): ModpackView => (view === "manage" && !selected ? "list" : view);

export function viewTitle(shownView: ModpackView, t: Translator, selected: ProfileSummary | null): string {
  return shownView === "list"
    ? t("modpacks.header.profiles")
    : shownView === "create"
      ? t("modpacks.create.title")
      : shownView === "import"
        ? t("modpacks.header.importMrpack")
        : (selected?.name ?? "");
}

/** The loaded list with the play-time and last-play changes that arrived while it loaded. */
export function withLiveChanges(answer: ProfileSummary[], live: ReadonlyMap<string, Partial<ProfileSummary>>): ProfileSummary[] {
  return live.size ? answer.map((p) => (live.has(p.id) ? { ...p, ...live.get(p.id) } : p)) : answer;
}

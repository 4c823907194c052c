// The outside origins the page reaches itself (news, platform service, Modrinth, skin hosts), as the
// back end's one address table gives them: asked once at start, so one TARNWICK_<SERVICE>_URL points
// the page and the back end (and every test) at the same service.
import type { PageOrigins } from "./generated";
import { invoke } from "./index";

export type { PageOrigins } from "./generated";

let loading: Promise<PageOrigins> | null = null;
let loaded: PageOrigins | null = null;

/** Asks the back end once; a failed answer is asked again by the next caller. */
export function loadPageOrigins(): Promise<PageOrigins> {
  if (!loading) {
    loading = invoke("get_page_origins").then(
      (origins) => (loaded = origins),
      (e) => {
        loading = null;
        throw e;
      },
    );
  }
  return loading;
}

/** The origins once they have arrived, else null. */
export function pageOrigins(): PageOrigins | null {
  return loaded;
}

/** For tests: forgets what was asked. */
export function resetPageOriginsForTests() {
  loading = null;
  loaded = null;
}

/** A Forge installer on a Forge maven (the mirror the loader service tries first), by game version and build. */
export function forgeInstallerOnMaven(maven: string, gameVersion: string, build: string): string {
  const full = `${gameVersion}-${build}`;
  return `${maven.replace(/\/+$/, "")}/net/minecraftforge/forge/${full}/forge-${full}-installer.jar`;
}

/** The same installer on the Forge mirror the back end names; fails when the origins cannot be asked. */
export async function forgeMirrorInstaller(gameVersion: string, build: string): Promise<string> {
  return forgeInstallerOnMaven((await loadPageOrigins()).forge_mirror, gameVersion, build);
}

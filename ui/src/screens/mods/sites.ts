// The content sites a project page opens in the system browser ("Open on Modrinth/CurseForge");
// shell/buildConfig.ts lists them with the build's other fixed addresses.
export const MODRINTH_SITE_URL = "https://modrinth.com";
export const CURSEFORGE_SITE_URL = "https://www.curseforge.com";

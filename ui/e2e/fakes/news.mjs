// The news repository on loopback for the fake-bridge page tests: the page reads it from another
// origin, as it reads the real host, and learns its address from the back end's address table.
import { readFileSync } from "node:fs";
import { startFake } from "./server.mjs";

export async function startNews(routes) {
  const cors = { "access-control-allow-origin": "*" };
  const fake = await startFake(
    Object.fromEntries(Object.entries(routes).map(([path, answer]) => [path, async (req) => ({ headers: cors, ...(typeof answer === "function" ? await answer(req) : answer) })])),
  );
  return { ...fake, route: (path, handler) => fake.route(path, async (req) => ({ headers: cors, ...(await handler(req)) })) };
}

/** The launcher's own background picture, standing in for a news picture. */
export const newsPicture = () => readFileSync(new URL("../../public/launcher-assets/background.jpg", import.meta.url));

// The back end's address table as the page asks for it at start, with the news repository and its
// mirror on local servers.
export const newsAt = (raw, cdn) => ({
  get_page_origins: {
    ok: {
      news: raw,
      news_mirror: cdn,
      platform_api: "https://api.tarnwick.net",
      modrinth_api: "https://api.modrinth.com",
      ely_account: "https://account.ely.by",
      ely_auth: "https://authserver.ely.by",
      ely_skins: "https://skinsystem.ely.by",
      skin_render: "https://visage.surgeplay.com",
      forge_mirror: "https://bmclapi2.bangbang93.com/maven",
    },
  },
});

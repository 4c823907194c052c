// The Microsoft sign-in services on one loopback fake: the token endpoint (which checks the PKCE
// verifier against the challenge of the authorize address), Xbox Live, XSTS and the game services,
// with the account's skin library and capes, the session server's textures and the texture files.
// The Xbox Live, XSTS and login answers are the documented ones (shared/corpora/api-real/microsoft),
// the token answer the documented one with an id_token; the profile and session answers take the
// documented shape with the test's player.
import { createHash } from "node:crypto";
import { startFake } from "./server.mjs";
import { apiRealText } from "./api-real.mjs";

const json = (v) => ({ body: JSON.stringify(v) });

/**
 * `textures` maps a texture name to its PNG bytes, served under /texture/<name>; `skins` and `capes`
 * are the account's library entries ({id, alias, variant, texture} and {id, alias, texture}), the
 * active ones named by `activeSkin` and `activeCape`. The skin and cape changes move them.
 */
export async function startMsServices({ name = "Steve", uuid = "0a1b2c3d", textures = {}, skins = [], capes = [], activeSkin = null, activeCape = null } = {}) {
  const state = { challenge: null, tokenStatus: 200, textures: { ...textures }, skins: [...skins], capes: [...capes], activeSkin, activeCape };
  // While set, a skin change is made at once and answered when the gate opens.
  let gate = null;
  let origin = "";
  const textureUrl = (t) => `${origin}/texture/${t}`;
  const authProfile = () => ({
    id: uuid,
    name,
    skins: state.skins.map((k) => ({ id: k.id, alias: k.alias, url: textureUrl(k.texture), variant: k.variant, state: k.id === state.activeSkin ? "ACTIVE" : "INACTIVE" })),
    capes: state.capes.map((c) => ({ id: c.id, alias: c.alias, url: textureUrl(c.texture), state: c.id === state.activeCape ? "ACTIVE" : "INACTIVE" })),
  });
  const session = () => {
    const skin = state.skins.find((k) => k.id === state.activeSkin);
    const cape = state.capes.find((c) => c.id === state.activeCape);
    const payload = { textures: { ...(skin ? { SKIN: { url: textureUrl(skin.texture) } } : {}), ...(cape ? { CAPE: { url: textureUrl(cape.texture) } } : {}) } };
    return json({ id: uuid, name, properties: [{ name: "textures", value: Buffer.from(JSON.stringify(payload)).toString("base64") }] });
  };
  const fake = await startFake({
    "/oauth20_token.srf": (r) => {
      const form = new URLSearchParams(r.body.toString());
      const verifier = form.get("code_verifier") ?? "";
      const challenge = createHash("sha256").update(verifier).digest("base64url");
      if (state.challenge !== challenge) return { status: 400, body: '{"error":"invalid_grant","error_description":"PKCE"}' };
      if (state.tokenStatus !== 200) return { status: state.tokenStatus, body: '{"error":"invalid_grant"}' };
      // The documented token answer (microsoft/oauth20-token.json) has no id_token, which the accounts
      // view takes as the sign-in's mark; this one adds it to the documented keys.
      return json({ ...JSON.parse(apiRealText("microsoft/oauth20-token.json")), id_token: "MS-ID-1" });
    },
    "/user/authenticate": { body: apiRealText("microsoft/xbl-user-authenticate.json") },
    "/xsts/authorize": { body: apiRealText("microsoft/xsts-authorize.json") },
    "/authentication/login_with_xbox": { body: apiRealText("microsoft/login-with-xbox.json") },
    "/minecraft/profile": () => json(authProfile()),
    // A library choice names the texture by address; an upload sends the file, which becomes a new
    // library entry.
    "/minecraft/profile/skins": async (r) => {
      if (String(r.headers["content-type"]).startsWith("multipart/form-data")) {
        const texture = `upload${state.skins.length}`;
        const at = r.body.indexOf(Buffer.from([0x89, 0x50, 0x4e, 0x47]));
        state.textures[texture] = r.body.subarray(at, r.body.lastIndexOf("\r\n--"));
        fake.route(`/texture/${texture}`, () => ({ body: state.textures[texture], type: "image/png" }));
        state.skins.push({ id: texture, alias: "Uploaded", variant: "CLASSIC", texture });
        state.activeSkin = texture;
      } else {
        const { url } = JSON.parse(r.body.toString());
        const found = state.skins.find((k) => textureUrl(k.texture) === url);
        if (!found) return { status: 400, body: '{"error":"unknown skin"}' };
        state.activeSkin = found.id;
      }
      await gate?.promise;
      return json(authProfile());
    },
    "/minecraft/profile/capes/active": (r) => {
      state.activeCape = r.method === "DELETE" ? null : JSON.parse(r.body.toString()).capeId;
      return json(authProfile());
    },
    [`/session/minecraft/profile/${uuid}`]: () => session(),
  });
  origin = fake.url;
  for (const t of Object.keys(state.textures)) fake.route(`/texture/${t}`, () => ({ body: state.textures[t], type: "image/png" }));
  return {
    ...fake,
    state,
    /** The addresses the launcher reads for these services. */
    env: {
      TARNWICK_MS_LOGIN_URL: fake.url,
      TARNWICK_XBOX_AUTH_URL: fake.url,
      TARNWICK_XSTS_URL: fake.url,
      TARNWICK_GAME_SERVICES_URL: fake.url,
      TARNWICK_GAME_SESSION_URL: fake.url,
    },
    /** Holds the answers to skin changes until the function it returns is called. */
    holdSkinChanges() {
      let release;
      gate = { promise: new Promise((r) => (release = r)) };
      return () => {
        gate = null;
        release();
      };
    },
    /** Takes the challenge of an authorize address and answers its state, as the browser would carry it. */
    expect(authorizeUrl) {
      const q = new URL(authorizeUrl).searchParams;
      state.challenge = q.get("code_challenge");
      return q.get("state");
    },
  };
}

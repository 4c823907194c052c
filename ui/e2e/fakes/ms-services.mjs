// The Microsoft sign-in services on one loopback fake: the token endpoint (which checks the PKCE
// verifier against the challenge of the authorize address), Xbox Live, XSTS and the game services.
import { createHash } from "node:crypto";
import { startFake } from "./server.mjs";

const json = (v) => ({ body: JSON.stringify(v) });

export async function startMsServices({ name = "Steve", uuid = "0a1b2c3d" } = {}) {
  const state = { challenge: null, tokenStatus: 200 };
  const fake = await startFake({
    "/oauth20_token.srf": (r) => {
      const form = new URLSearchParams(r.body.toString());
      const verifier = form.get("code_verifier") ?? "";
      const challenge = createHash("sha256").update(verifier).digest("base64url");
      if (state.challenge !== challenge) return { status: 400, body: '{"error":"invalid_grant","error_description":"PKCE"}' };
      if (state.tokenStatus !== 200) return { status: state.tokenStatus, body: '{"error":"invalid_grant"}' };
      return json({ access_token: "MS-AT-1", token_type: "bearer", refresh_token: "MS-RT-1", id_token: "MS-ID-1", expires_in: 3600 });
    },
    "/user/authenticate": json({ Token: "XBL-T", DisplayClaims: { xui: [{ uhs: "UHS1" }] } }),
    "/xsts/authorize": json({ Token: "XSTS-T", DisplayClaims: { xui: [{ uhs: "UHS1" }] } }),
    "/authentication/login_with_xbox": json({ access_token: "MC-AT", expires_in: 86400 }),
    "/minecraft/profile": json({ id: uuid, name }),
  });
  return {
    ...fake,
    state,
    /** The addresses the launcher reads for these services. */
    env: {
      TARNWICK_MS_LOGIN_URL: fake.url,
      TARNWICK_XBOX_AUTH_URL: fake.url,
      TARNWICK_XSTS_URL: fake.url,
      TARNWICK_GAME_SERVICES_URL: fake.url,
    },
    /** Takes the challenge of an authorize address and answers its state, as the browser would carry it. */
    expect(authorizeUrl) {
      const q = new URL(authorizeUrl).searchParams;
      state.challenge = q.get("code_challenge");
      return q.get("state");
    },
  };
}

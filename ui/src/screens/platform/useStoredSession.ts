// The platform account panel's stored session, kept in step: on mount and on every change of the
// sign-in, with the renewal of a token about to expire and what the service offers.
import { useCallback, useEffect, useState } from "react";
import {
  ensureValidAccessToken,
  fetchDiscordAuthStatus,
  fetchEmailVerificationStatus,
  fetchMe,
  getStoredAccessToken,
  onSessionChanged,
  storeNickname,
  type PlatformUserProfile,
} from "../../platform/auth";
import { isExpiring } from "./platformAccountRules";

export function useStoredSession() {
  const [token, setToken] = useState<string | null>(getStoredAccessToken);
  const [profile, setProfile] = useState<PlatformUserProfile | null>(null);
  const [codeRequired, setCodeRequired] = useState(false);
  const [discordEnabled, setDiscordEnabled] = useState(false);
  const forget = useCallback(() => {
    setToken(null);
    setProfile(null);
  }, []);
  const accept = useCallback((p: PlatformUserProfile) => {
    setProfile(p);
    setToken(getStoredAccessToken());
  }, []);

  // In step with the stored session: on mount and whenever the sign-in changes.
  useEffect(() => {
    let live = true;
    const sync = () => {
      const stored = getStoredAccessToken();
      if (!stored) {
        forget();
        return;
      }
      setToken(stored);
      fetchMe().then(
        (p) => {
          if (!live) return;
          setProfile(p);
          storeNickname(p.nickname);
          const now = getStoredAccessToken();
          if (now) setToken(now);
        },
        () => {
          if (live && !getStoredAccessToken()) forget();
        },
      );
    };
    const stop = onSessionChanged(sync);
    sync();
    return () => {
      live = false;
      stop();
    };
  }, [forget]);

  // What the service offers: an e-mail code at sign-up, Discord; asked once, "no" when unreachable.
  useEffect(() => {
    let live = true;
    fetchEmailVerificationStatus().then(
      (s) => live && setCodeRequired(s?.required === true),
      () => live && setCodeRequired(false),
    );
    fetchDiscordAuthStatus().then(
      (s) => live && setDiscordEnabled(s?.enabled === true),
      () => live && setDiscordEnabled(false),
    );
    return () => {
      live = false;
    };
  }, []);

  // A token about to expire is renewed at once. Only a refused renewal (the session cleared)
  // forgets it: an unreachable service keeps the tokens, and the panel keeps its face.
  useEffect(() => {
    if (!token || !isExpiring(token)) return;
    let live = true;
    void ensureValidAccessToken().then((fresh) => {
      if (!live) return;
      if (fresh) {
        if (fresh !== token) setToken(fresh);
      } else if (!getStoredAccessToken()) forget();
    });
    return () => {
      live = false;
    };
  }, [token, forget]);

  return { token, setToken, profile, setProfile, codeRequired, discordEnabled, forget, accept };
}

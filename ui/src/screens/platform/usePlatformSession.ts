// What the platform screens follow of the session: the stored access token, re-read whenever the
// sign-in changes (here or in another window), and the socket's messages of one type.
import { useEffect, useRef, useState } from "react";
import { fetchMe, getStoredAccessToken, getStoredNickname, onSessionChanged } from "../../platform/auth";
import { WS_EVENT, type SocketMessage } from "../../platform/socket";

export function useStoredAccessToken(): string | null {
  const [token, setToken] = useState(getStoredAccessToken);
  useEffect(() => {
    const sync = () => setToken(getStoredAccessToken());
    sync();
    return onSessionChanged(sync);
  }, []);
  return token;
}

/** Calls `handler` with the payload of every socket message of `type`; the latest handler is used. */
export function useSocketMessage(type: string, handler: (payload: Record<string, unknown>) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const on = (e: Event) => {
      const message = (e as CustomEvent<SocketMessage>).detail;
      if (message && message.type === type) latest.current(message.payload ?? {});
    };
    window.addEventListener(WS_EVENT, on);
    return () => window.removeEventListener(WS_EVENT, on);
  }, [type]);
}

/** The text of a failure: an error's message, else the value as text. */
export function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === "string" ? e : String(e);
}

/**
 * The signed-in player's platform name for display: the stored nickname at once, then the
 * service's profile (with its sponsor mark) each time the sign-in changes; null while signed out.
 */
export function usePlatformNickname(): { nickname: string; is_sponsor: boolean } | null {
  const token = useStoredAccessToken();
  const [me, setMe] = useState<{ nickname: string; is_sponsor: boolean } | null>(null);
  useEffect(() => {
    if (!token) {
      setMe(null);
      return;
    }
    let live = true;
    const stored = getStoredNickname();
    setMe((now) => now ?? (stored ? { nickname: stored, is_sponsor: false } : null));
    fetchMe().then(
      (p) => live && setMe({ nickname: p.nickname, is_sponsor: p.is_sponsor === true }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [token]);
  return token ? me : null;
}

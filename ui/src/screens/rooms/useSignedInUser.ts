// The signed-in user of the rooms tab, read again whenever the stored sign-in changes.
import { useEffect, useState } from "react";
import { API_AUTH_CHANGED_EVENT, getStoredAccessToken, getStoredNickname, tokenSubject } from "../../platform/auth";

function readAuth() {
  const token = getStoredAccessToken();
  return { token, userId: token ? tokenSubject(token) : "", nickname: getStoredNickname() ?? "" };
}

export function useSignedInUser() {
  const [auth, setAuth] = useState(readAuth);
  useEffect(() => {
    const update = () => setAuth((old) => {
      const next = readAuth();
      return old.token === next.token && old.nickname === next.nickname ? old : next;
    });
    window.addEventListener(API_AUTH_CHANGED_EVENT, update);
    window.addEventListener("storage", update);
    return () => {
      window.removeEventListener(API_AUTH_CHANGED_EVENT, update);
      window.removeEventListener("storage", update);
    };
  }, []);
  return auth;
}

// The account session's sign-ins and sign-outs: Microsoft and Ely.by in the browser, each with its
// waiting address, its listeners and its toasts, the two sign-outs, and the Ely.by password sign-in's ending.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, listen, logFailure, openUrl, type Unlisten } from "../../bridge";
import type { ShowNotification } from "../host";
import { withReason } from "./accountSessionRules";

type Text = (key: string, params?: Record<string, string | number>) => string;

export function useProviderSignIns(language: string, reload: () => Promise<void>, showNotification: ShowNotification, t: Text) {
  const [elyLoading, setElyLoading] = useState(false);
  const [msLoading, setMsLoading] = useState(false);
  const [elyAuthUrl, setElyAuthUrl] = useState<string | null>(null);
  const [msAuthUrl, setMsAuthUrl] = useState<string | null>(null);
  const msBusy = useRef(false);
  const elyBusy = useRef(false);
  const msStops = useRef<Unlisten[]>([]);
  const elyStops = useRef<Unlisten[]>([]);

  const signOut = useCallback(
    (command: "ms_logout" | "ely_logout", okKey: string, failKey: string) => {
      const call = command === "ms_logout" ? invoke("ms_logout") : invoke("ely_logout");
      call.then(
        async () => {
          await reload();
          showNotification("info", t(okKey));
        },
        (e) => {
          logFailure(command, e);
          showNotification("error", t(failKey));
        },
      );
    },
    [reload, showNotification, t],
  );
  const onMicrosoftLogout = useCallback(
    () => signOut("ms_logout", "app.accounts.toast.msLoggedOut", "app.accounts.toast.msLogoutFailed"),
    [signOut],
  );
  const onElyLogout = useCallback(
    () => signOut("ely_logout", "app.accounts.toast.elyLoggedOut", "app.accounts.toast.elyLogoutFailed"),
    [signOut],
  );

  // ---- Microsoft sign-in ----
  const endMsSignIn = useCallback(() => {
    msStops.current.forEach((stop) => stop());
    msStops.current = [];
    msBusy.current = false;
    setMsLoading(false);
    setMsAuthUrl(null);
  }, []);

  const onMicrosoftLogin = useCallback(() => {
    if (msBusy.current) return;
    msBusy.current = true;
    setMsLoading(true);
    setMsAuthUrl(null);
    const failed = (context: string, e: unknown, reason = "") => {
      console.error(`${context}:`, e);
      endMsSignIn();
      showNotification("error", withReason(t("app.accounts.toast.msLoginFailed"), reason));
    };
    msStops.current = [
      listen("ms-login-complete", () => {
        endMsSignIn();
        void reload().then(() => showNotification("success", t("app.accounts.toast.msLoggedIn")));
      }),
      // Every other end of the sign-in (a declined consent, a busy port, the listener's time limit, a
      // failed completion) comes as this event with the back end's text; the page keeps no timer.
      listen("ms-login-failed", (message) => failed("Microsoft sign-in failed", message, message)),
    ];
    (async () => {
      let address: string;
      try {
        address = await invoke("start_ms_oauth", { language });
      } catch (e) {
        failed("start_ms_oauth", e);
        return;
      }
      if (!msBusy.current) return;
      setMsAuthUrl(address);
      try {
        await openUrl(address);
      } catch (e) {
        console.error("Не удалось открыть браузер для Microsoft OAuth:", e);
        endMsSignIn();
        showNotification("error", t("app.accounts.toast.msOpenBrowserFailed"));
      }
    })();
  }, [endMsSignIn, language, reload, showNotification, t]);

  // ---- Ely.by sign-in ----
  const endElySignIn = useCallback(() => {
    elyStops.current.forEach((stop) => stop());
    elyStops.current = [];
    elyBusy.current = false;
    setElyLoading(false);
    setElyAuthUrl(null);
  }, []);

  const onElyLogin = useCallback(() => {
    elyStops.current.forEach((stop) => stop());
    elyBusy.current = true;
    setElyLoading(true);
    setElyAuthUrl(null);
    elyStops.current = [
      // The event names the account only; its record comes from the back end.
      listen("ely-login-complete", () => {
        endElySignIn();
        void reload();
      }),
      listen("ely-login-failed", (message) => {
        endElySignIn();
        showNotification("error", message || t("onboarding.ely.errorGeneric"));
      }),
    ];
    (async () => {
      let address: string;
      try {
        address = await invoke("start_ely_oauth");
      } catch (e) {
        logFailure("start_ely_oauth", e);
        endElySignIn();
        showNotification("error", errorText(e));
        return;
      }
      // A failed start (the port taken) has ended the sign-in before its address came back.
      if (!elyBusy.current) return;
      setElyAuthUrl(address);
      try {
        await openUrl(address);
      } catch (e) {
        console.error("Не удалось открыть браузер для Ely.by OAuth:", e);
        endElySignIn();
        showNotification("error", t("app.accounts.toast.elyOpenBrowserFailed"));
      }
    })();
  }, [endElySignIn, reload, showNotification, t]);

  const onElyPasswordSignedIn = useCallback(() => {
    void reload().then(() => showNotification("success", t("app.accounts.toast.elyLoggedIn")));
  }, [reload, showNotification, t]);

  // Leaving the page ends both sign-ins' listeners.
  useEffect(
    () => () => {
      msStops.current.forEach((stop) => stop());
      elyStops.current.forEach((stop) => stop());
    },
    [],
  );

  return { elyLoading, msLoading, elyAuthUrl, msAuthUrl, endMsSignIn, onMicrosoftLogin, onMicrosoftLogout, onElyLogin, onElyPasswordSignedIn, onElyLogout };
}

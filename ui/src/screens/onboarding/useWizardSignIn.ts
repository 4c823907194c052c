// The wizard's sign-in step: Ely.by by password (with its second-factor code) or in the browser, and
// Microsoft in the browser; a success moves on to the import after a short pause.
import { useEffect, useRef, useState } from "react";
import { errorText, invoke, listen, openUrl, type Unlisten } from "../../bridge";
import type { Language } from "../../i18n";
import { useTranslator } from "../../state/contexts";
import { useElyPasswordSignIn } from "../accounts/useElyPasswordSignIn";
import { elyPasswordError, SUCCESS_PAUSE_MS, type WizardStep } from "./onboardingRules";

export function useWizardSignIn(language: Language, onProfileUpdated: () => void, setStep: (step: WizardStep) => void) {
  const t = useTranslator();
  // Ely.by
  const elyPw = useElyPasswordSignIn();
  const [elyLoading, setElyLoading] = useState(false);
  const [elyError, setElyError] = useState("");
  const [elySuccess, setElySuccess] = useState(false);
  const elySubs = useRef<Unlisten[]>([]);
  // Microsoft
  const [msLoading, setMsLoading] = useState(false);
  const [msError, setMsError] = useState("");
  const [msSuccess, setMsSuccess] = useState(false);
  const [msUrl, setMsUrl] = useState<string | null>(null);
  const msSubs = useRef<Unlisten[]>([]);
  const pauses = useRef<ReturnType<typeof setTimeout>[]>([]);

  const dropEly = () => {
    elySubs.current.forEach((u) => u());
    elySubs.current = [];
  };
  const dropMs = () => {
    msSubs.current.forEach((u) => u());
    msSubs.current = [];
  };
  // Leaving the wizard drops every subscription.
  useEffect(
    () => () => {
      dropEly();
      dropMs();
      pauses.current.forEach(clearTimeout);
    },
    [],
  );
  const thenImport = () => {
    onProfileUpdated();
    pauses.current.push(setTimeout(() => setStep("import-migration"), SUCCESS_PAUSE_MS));
  };

  const chooseProvider = (next: "account-ely" | "account-microsoft") => {
    setElyError("");
    setElySuccess(false);
    setMsError("");
    setMsSuccess(false);
    setStep(next);
  };
  const elyPassword = async () => {
    setElyError("");
    setElySuccess(false);
    const outcome = await elyPw.submit();
    if (!outcome) return;
    if (outcome.kind === "signed-in") {
      setElySuccess(true);
      thenImport();
      return;
    }
    setElyError(elyPasswordError(outcome, t));
  };

  const elyBrowser = async () => {
    setElyLoading(true);
    setElyError("");
    setElySuccess(false);
    dropEly();
    const subs = [
      listen("ely-login-complete", () => {
        dropEly();
        setElyLoading(false);
        setElySuccess(true);
        thenImport();
      }),
      listen("ely-login-failed", (message) => {
        dropEly();
        setElyLoading(false);
        setElyError(message || t("onboarding.ely.errorGeneric"));
      }),
    ];
    elySubs.current = subs;
    try {
      const address = await invoke("start_ely_oauth");
      // A failed start (the port taken) has ended this sign-in before its address came back.
      if (elySubs.current !== subs) return;
      await openUrl(address);
    } catch (e) {
      dropEly();
      setElyLoading(false);
      setElyError(errorText(e) || t("onboarding.ely.errorGeneric"));
    }
  };

  const msStart = async () => {
    if (msLoading) return;
    setMsLoading(true);
    setMsError("");
    setMsSuccess(false);
    setMsUrl(null);
    dropMs();
    const subs = [
      listen("ms-login-complete", () => {
        dropMs();
        setMsLoading(false);
        setMsUrl(null);
        setMsSuccess(true);
        thenImport();
      }),
      // A declined consent, a busy port, the listener's time limit or a failed completion: the
      // player sees why and can try again or go on without an account.
      listen("ms-login-failed", (message) => {
        dropMs();
        setMsLoading(false);
        setMsUrl(null);
        setMsError(message || t("onboarding.microsoft.errorGeneric"));
      }),
    ];
    msSubs.current = subs;
    try {
      const address = await invoke("start_ms_oauth", { language });
      if (msSubs.current !== subs) return;
      setMsUrl(address);
      await openUrl(address);
    } catch (e) {
      dropMs();
      setMsLoading(false);
      setMsUrl(null);
      setMsError(errorText(e) || t("onboarding.microsoft.errorGeneric"));
    }
  };

  return { elyPw, elyLoading, elyError, elySuccess, msLoading, setMsLoading, msError, msSuccess, msUrl, setMsUrl, dropMs, chooseProvider, elyPassword, elyBrowser, msStart };
}

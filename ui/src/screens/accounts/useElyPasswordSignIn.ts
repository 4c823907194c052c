// The Ely.by password sign-in of the accounts manager and the first-start wizard. When the account
// has a second factor, the back end answers the marker instead of signing in: the form then asks
// for the code and the next press sends the password with it. The marker itself is never shown.
import { useCallback, useRef, useState } from "react";
import { errorText, invoke } from "../../bridge";
import { elyPasswordArgs, isTwoFactorRequired } from "./accountModel";

/** How one press ended; the view words it. */
export type ElyPasswordOutcome =
  | { kind: "signed-in" }
  | { kind: "code-needed" }
  /** A code was sent and the account still asks for one. */
  | { kind: "code-rejected" }
  /** The back end's refusal text (may be empty). */
  | { kind: "refused"; text: string };

export interface ElyPasswordSignIn {
  login: string;
  setLogin: (value: string) => void;
  password: string;
  setPassword: (value: string) => void;
  /** The two-factor code, asked for once the back end wants one. */
  code: string;
  setCode: (value: string) => void;
  needsCode: boolean;
  loading: boolean;
  /** A login and a password, a code when one is asked for, and nothing running. */
  canSubmit: boolean;
  submit: () => Promise<ElyPasswordOutcome | null>;
}

export function useElyPasswordSignIn(): ElyPasswordSignIn {
  const [login, setLoginState] = useState("");
  const [password, setPasswordState] = useState("");
  const [code, setCode] = useState("");
  const [needsCode, setNeedsCode] = useState(false);
  const [loading, setLoading] = useState(false);
  const running = useRef(false);

  // Another login or password is another sign-in: a code asked for the old one no longer applies.
  const forgetCode = () => {
    setNeedsCode(false);
    setCode("");
  };
  const setLogin = useCallback((value: string) => {
    setLoginState(value);
    forgetCode();
  }, []);
  const setPassword = useCallback((value: string) => {
    setPasswordState(value);
    forgetCode();
  }, []);

  const canSubmit = !loading && login.trim() !== "" && password !== "" && (!needsCode || code.trim() !== "");

  /** One sign-in attempt; null while one already runs. */
  const submit = useCallback(async (): Promise<ElyPasswordOutcome | null> => {
    if (running.current) return null;
    running.current = true;
    setLoading(true);
    const withCode = needsCode;
    try {
      await invoke("ely_login_with_password", elyPasswordArgs(login, password, withCode ? code : null));
      forgetCode();
      return { kind: "signed-in" };
    } catch (e) {
      const text = errorText(e);
      if (!isTwoFactorRequired(text)) return { kind: "refused", text };
      setNeedsCode(true);
      setCode("");
      return { kind: withCode ? "code-rejected" : "code-needed" };
    } finally {
      running.current = false;
      setLoading(false);
    }
  }, [code, login, needsCode, password]);

  return { login, setLogin, password, setPassword, code, setCode, needsCode, loading, canSubmit, submit };
}

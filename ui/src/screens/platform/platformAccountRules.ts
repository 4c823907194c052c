// The platform account panel's rules that need no screen: the limits of its fields, the checks of
// the sign-up, sign-in, nickname and deletion forms, and the token's and provider id's forms.
import { TOKEN_FRESH_MARGIN_MS, tokenExpiryMillis } from "../../platform/auth";

export const PASSWORD_MIN_LENGTH = 8;
export const NICKNAME_MIN_LENGTH = 3;
export const CODE_LENGTH = 6;

export type Mode = "login" | "signup";
export type Provider = "minecraft" | "ely";

export const trim = (v: string | null | undefined) => (v ?? "").trim();
export const firstFilled = (...values: Array<string | null | undefined>) => values.map(trim).find((v) => v !== "") ?? "";

/** True when 60 s or less remain before the token's expiry, or when its expiry cannot be read. */
export function isExpiring(token: string, now = Date.now()): boolean {
  const exp = tokenExpiryMillis(token);
  return exp === null || exp - now <= TOKEN_FRESH_MARGIN_MS;
}

/** The provider's id as the service keeps it: 32 lower-case hexadecimal digits, no dashes. */
export const providerUuid = (uuid: string) => uuid.trim().toLowerCase().replace(/-/g, "");

/** The warning a sign-up form earns, "consent" when only the privacy consent is missing, or null. */
export function signupProblem(f: { email: string; nickname: string; password: string; consent: boolean }): string | null {
  if (!f.email || !f.email.includes("@")) return "platform.toast.enterEmailSignup";
  if (!trim(f.nickname)) return "platform.toast.enterSignupNickname";
  if (!f.password) return "platform.toast.enterPassword";
  if (f.password.length < PASSWORD_MIN_LENGTH) return "platform.toast.passwordTooShort";
  if (!f.consent) return "consent";
  return null;
}

export function loginProblem(login: string, password: string): string | null {
  if (!login) return "platform.enterNicknameOrEmail";
  return passwordProblem(password);
}

export function passwordProblem(password: string): string | null {
  if (!password) return "platform.toast.enterPassword";
  if (password.length < PASSWORD_MIN_LENGTH) return "platform.toast.passwordTooShort";
  return null;
}

/** The warning a new nickname earns (signed in), or null; "same" when it is the current one. */
export function nicknameProblem(next: string, current: string | null | undefined): string | null {
  if (!next) return "platform.toast.enterNewNickname";
  if (next.length < NICKNAME_MIN_LENGTH) return "platform.toast.nicknameTooShort";
  if (next === trim(current)) return "same";
  return null;
}

export function linkStateKey(provider: Provider, linked: ReadonlySet<Provider>, linking: Provider | null): string {
  return linked.has(provider) ? "platform.linked" : linking === provider ? "platform.linking" : "platform.link";
}

// The first-start wizard: welcome, interface language, an optional sign-in with Ely.by or
// Microsoft, the import of instances from other launchers, and the finish.
import { useState, type ReactNode } from "react";
import { Button, Spinner } from "../../components";
import { SUPPORTED_LANGUAGES, type Language } from "../../i18n";
import { useTranslator } from "../../state/contexts";
import { MicrosoftMark } from "../accounts/AccountAvatar";
import { ImportStep } from "./ImportStep";
import { LANGUAGE_CARDS, progressPercent, STEP_INDEX, TOTAL, type WizardStep } from "./onboardingRules";
import { useWizardSignIn } from "./useWizardSignIn";
import { BackLink, Logo, SelectableCard } from "./WizardParts";
import "../../styles/onboarding.css";

export type { WizardStep };

export interface OnboardingProps {
  language: Language;
  accentColor?: string;
  onLanguagePersist: (language: Language) => void;
  onProfileUpdated: () => void;
  onComplete: () => Promise<void> | void;
}

export function Onboarding({ language, accentColor = "#0b1530", onLanguagePersist, onProfileUpdated, onComplete }: OnboardingProps) {
  const t = useTranslator();
  const [step, setStep] = useState<WizardStep>("welcome");
  const [selected, setSelected] = useState<Language>(language);
  const [finishing, setFinishing] = useState(false);
  const { elyPw, elyLoading, elyError, elySuccess, msLoading, setMsLoading, msError, msSuccess, msUrl, setMsUrl, dropMs, chooseProvider, elyPassword, elyBrowser, msStart } =
    useWizardSignIn(language, onProfileUpdated, setStep);

  const finish = async () => {
    setFinishing(true);
    try {
      await onComplete();
    } finally {
      setFinishing(false);
    }
  };

  const index = STEP_INDEX[step];
  let body: ReactNode;
  let footer: ReactNode = null;
  switch (step) {
    case "welcome":
      body = (
        <div className="wizard-centre">
          <Logo large />
          <h1 className="ui-title wizard-title">{t("onboarding.welcome.title")}</h1>
          <p className="ui-subtitle">{t("onboarding.welcome.subtitle")}</p>
          <Button size="md" onClick={() => setStep("language")} data-testid="welcome-cta">
            {t("onboarding.welcome.cta")}
          </Button>
        </div>
      );
      break;
    case "language":
      body = (
        <>
          <h1 className="ui-title wizard-title">{t("onboarding.language.title")}</h1>
          <p className="ui-subtitle">{t("onboarding.language.subtitle")}</p>
          <div className="wizard-grid">
            {LANGUAGE_CARDS.filter((l) => SUPPORTED_LANGUAGES.includes(l.id)).map((l) => (
              <SelectableCard
                key={l.id}
                selected={selected === l.id}
                onSelect={() => {
                  setSelected(l.id);
                  onLanguagePersist(l.id);
                }}
                testId={`language-${l.id}`}
              >
                <span className="wizard-flag" aria-hidden="true">{l.flag}</span>
                <span className="wizard-card-text">
                  <span className="ui-body wizard-card-title">{l.name}</span>
                  <span className="ui-caption">{t(`onboarding.language.${l.id}Desc`)}</span>
                </span>
                {selected === l.id ? <span className="wizard-check" aria-hidden="true">✓</span> : null}
              </SelectableCard>
            ))}
          </div>
        </>
      );
      footer = (
        <>
          <Button variant="ghost" onClick={() => setStep("welcome")}>{t("onboarding.nav.back")}</Button>
          <Button fullWidth onClick={() => setStep("account-select")} disabled={!selected} data-testid="wizard-next">
            {t("onboarding.nav.next")}
          </Button>
        </>
      );
      break;
    case "account-select":
      body = (
        <>
          <BackLink label={t("onboarding.nav.back")} onClick={() => setStep("language")} />
          <h1 className="ui-title wizard-title">{t("onboarding.account.title")}</h1>
          <p className="ui-subtitle">{t("onboarding.account.subtitle")}</p>
          <div className="wizard-stack">
            <SelectableCard onSelect={() => chooseProvider("account-ely")} testId="provider-ely">
              <span className="wizard-provider-icon wizard-provider-ely">Ely</span>
              <span className="wizard-card-text">
                <span className="ui-body wizard-card-title">{t("onboarding.account.elyTitle")}</span>
                <span className="ui-caption">{t("onboarding.account.elyDesc")}</span>
              </span>
              <span className="wizard-chevron" aria-hidden="true">›</span>
            </SelectableCard>
            <SelectableCard onSelect={() => chooseProvider("account-microsoft")} testId="provider-microsoft">
              <span className="wizard-provider-icon"><MicrosoftMark size={18} /></span>
              <span className="wizard-card-text">
                <span className="ui-body wizard-card-title">{t("onboarding.account.microsoftTitle")}</span>
                <span className="ui-caption">{t("onboarding.account.microsoftDesc")}</span>
              </span>
              <span className="wizard-chevron" aria-hidden="true">›</span>
            </SelectableCard>
          </div>
          <Button variant="ghost" onClick={() => setStep("import-migration")} data-testid="account-skip">
            {t("onboarding.account.skip")}
          </Button>
        </>
      );
      break;
    case "account-ely": {
      const busy = elyLoading || elyPw.loading;
      const locked = busy || elySuccess;
      body = (
        <>
          <BackLink label={t("onboarding.nav.back")} onClick={() => setStep("account-select")} disabled={busy} />
          <h1 className="ui-title wizard-title">{t("onboarding.ely.title")}</h1>
          <p className="ui-subtitle">{t("onboarding.ely.subtitle")}</p>
          <form
            className="wizard-form"
            onSubmit={(e) => {
              e.preventDefault();
              if (elyPw.canSubmit && !locked) void elyPassword();
            }}
          >
            <label className="wizard-field">
              <span className="ui-caption">{t("onboarding.ely.loginLabel")}</span>
              <input className="glass-control ui-input" autoComplete="username" placeholder={t("onboarding.ely.loginPlaceholder")} value={elyPw.login} disabled={locked} onChange={(e) => elyPw.setLogin(e.target.value)} data-testid="ely-login" />
            </label>
            <label className="wizard-field">
              <span className="ui-caption">{t("onboarding.ely.passwordLabel")}</span>
              <input className="glass-control ui-input" type="password" autoComplete="current-password" placeholder={t("onboarding.ely.passwordPlaceholder")} value={elyPw.password} disabled={locked} onChange={(e) => elyPw.setPassword(e.target.value)} data-testid="ely-password" />
            </label>
            {elyPw.needsCode ? (
              <label className="wizard-field">
                <span className="ui-caption">{t("onboarding.ely.codeLabel")}</span>
                <input className="glass-control ui-input" inputMode="numeric" autoComplete="one-time-code" autoFocus placeholder={t("onboarding.ely.codePlaceholder")} value={elyPw.code} disabled={locked} onChange={(e) => elyPw.setCode(e.target.value)} data-testid="ely-code" />
                <span className="ui-caption" data-testid="ely-code-hint">{t("onboarding.ely.codeHint")}</span>
              </label>
            ) : null}
            <p className="ui-caption">{t("onboarding.ely.securityHint")}</p>
            {elyError ? <div className="wizard-error" role="alert" data-testid="wizard-error">{elyError}</div> : null}
            {elySuccess ? <div className="wizard-success">{t("onboarding.ely.success")}</div> : null}
            <button type="submit" className="ui-button ui-button-md ui-button-full wizard-button-ely interactive-press" disabled={!elyPw.canSubmit || locked} data-testid="ely-submit">
              {busy ? <><Spinner className="ui-spinner-16" /> {t("common.loading")}</> : t("onboarding.ely.submit")}
            </button>
          </form>
          <Button variant="secondary" fullWidth disabled={locked} onClick={() => void elyBrowser()} data-testid="ely-oauth">
            {t("onboarding.ely.oauth")}
          </Button>
          <Button variant="ghost" disabled={busy} onClick={() => setStep("import-migration")} data-testid="ely-skip">{t("onboarding.account.skip")}</Button>
        </>
      );
      break;
    }
    case "account-microsoft":
      body = (
        <>
          <BackLink
            label={t("onboarding.nav.back")}
            onClick={() => {
              dropMs();
              setMsLoading(false);
              setMsUrl(null);
              setStep("account-select");
            }}
          />
          <h1 className="ui-title wizard-title">{t("onboarding.microsoft.title")}</h1>
          <p className="ui-subtitle">{t("onboarding.microsoft.subtitle")}</p>
          <div className="glass-inset wizard-hint"><span aria-hidden="true">↗</span> {t("onboarding.microsoft.externalHint")}</div>
          {msError ? <div className="wizard-error" role="alert" data-testid="wizard-error">{msError}</div> : null}
          {msSuccess ? <div className="wizard-success">{t("onboarding.microsoft.success")}</div> : null}
          <button type="button" className="ui-button ui-button-md ui-button-full wizard-button-microsoft interactive-press" disabled={msLoading || msSuccess} onClick={() => void msStart()} data-testid="ms-start">
            {msLoading ? <><Spinner className="ui-spinner-16" /> {t("onboarding.microsoft.waiting")}</> : <><MicrosoftMark size={18} /> {t("onboarding.microsoft.cta")}</>}
          </button>
          {msLoading && msUrl ? <div className="wizard-url">{msUrl}</div> : null}
          <Button variant="ghost" disabled={msLoading} onClick={() => setStep("import-migration")} data-testid="ms-skip">{t("onboarding.account.skip")}</Button>
        </>
      );
      break;
    case "import-migration":
      body = <ImportStep onBack={() => setStep("account-select")} onDone={() => setStep("finish")} />;
      break;
    case "finish":
      body = (
        <div className="wizard-centre">
          <Logo />
          <h1 className="ui-title wizard-title">{t("onboarding.finish.title")}</h1>
          <p className="ui-subtitle">{t("onboarding.finish.subtitle")}</p>
          <Button size="md" loading={finishing} loadingLabel={t("common.loading")} onClick={() => void finish()} data-testid="onboarding-finish">
            {t("onboarding.finish.cta")}
          </Button>
        </div>
      );
      break;
  }

  return (
    <div className="wizard" style={{ ["--accent-color" as string]: accentColor }} data-testid="onboarding" data-step={step}>
      <div className="wizard-dim" />
      <div className="wizard-progress">
        <span className="ui-caption">{t("onboarding.progress", { current: index, total: TOTAL })}</span>
        <div className="wizard-progress-track"><span style={{ width: `${progressPercent(index)}%` }} /></div>
      </div>
      <div className="wizard-main">
        <section key={step} className="glass-modal wizard-step-card custom-scrollbar">
          {body}
          {footer ? <div className="wizard-footer">{footer}</div> : null}
        </section>
      </div>
    </div>
  );
}

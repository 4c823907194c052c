// The first-start wizard: welcome, interface language, an optional sign-in with Ely.by or
// Microsoft, the import of instances from other launchers, and the finish.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { dialogs, errorText, invoke, listen, openUrl, type Unlisten } from "../../bridge";
import { Button, ClearButton, Spinner, usePopoverDismiss } from "../../components";
import { SUPPORTED_LANGUAGES, type Language } from "../../i18n";
import { useTranslator } from "../../state/contexts";
import { MicrosoftMark } from "../accounts/AccountAvatar";
import { useElyPasswordSignIn, type ElyPasswordOutcome } from "../accounts/useElyPasswordSignIn";
import { instanceKey, instanceSubtitle, LAUNCHERS, launcherLabel, mergeScans, type ExternalInstance, type LauncherType } from "./importModel";
import "../../styles/onboarding.css";

export type WizardStep = "welcome" | "language" | "account-select" | "account-ely" | "account-microsoft" | "import-migration" | "finish";

const STEP_INDEX: Record<WizardStep, number> = {
  welcome: 1,
  language: 2,
  "account-select": 3,
  "account-ely": 4,
  "account-microsoft": 4,
  "import-migration": 5,
  finish: 6,
};
const TOTAL = 6;
const SUCCESS_PAUSE_MS = 600;

const LANGUAGE_CARDS: { id: Language; flag: string; name: string }[] = [
  { id: "ru", flag: "🇷🇺", name: "Русский" },
  { id: "en", flag: "🇬🇧", name: "English" },
  { id: "de", flag: "🇩🇪", name: "Deutsch" },
  { id: "es", flag: "🇪🇸", name: "Español" },
];

export interface OnboardingProps {
  language: Language;
  accentColor?: string;
  onLanguagePersist: (language: Language) => void;
  onProfileUpdated: () => void;
  onComplete: () => Promise<void> | void;
}

/** A panel that acts as a button when it has an action. */
function SelectableCard({ selected = false, disabled = false, onSelect, children, testId }: { selected?: boolean; disabled?: boolean; onSelect?: () => void; children: ReactNode; testId?: string }) {
  const act = () => !disabled && onSelect?.();
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      act();
    }
  };
  return (
    <div
      className={`glass-inset wizard-card ${selected ? "is-selected" : ""} ${disabled ? "is-disabled" : ""} ${onSelect ? "is-action" : ""}`}
      role={onSelect ? "button" : undefined}
      tabIndex={onSelect && !disabled ? 0 : undefined}
      aria-pressed={onSelect ? selected : undefined}
      aria-disabled={disabled || undefined}
      onClick={act}
      onKeyDown={onSelect ? onKey : undefined}
      data-testid={testId}
    >
      {children}
    </div>
  );
}

function Logo({ large }: { large?: boolean }) {
  return (
    <div className={`glass-panel wizard-logo ${large ? "wizard-logo-large" : ""}`}>
      <img src="/launcher-assets/icon.png" alt="" draggable={false} />
    </div>
  );
}

const BackLink = ({ label, onClick, disabled }: { label: string; onClick: () => void; disabled?: boolean }) => (
  <button type="button" className="wizard-back-link" onClick={onClick} disabled={disabled} data-testid="wizard-back">
    ← {label}
  </button>
);

export function Onboarding({ language, accentColor = "#0b1530", onLanguagePersist, onProfileUpdated, onComplete }: OnboardingProps) {
  const t = useTranslator();
  const [step, setStep] = useState<WizardStep>("welcome");
  const [selected, setSelected] = useState<Language>(language);
  const [finishing, setFinishing] = useState(false);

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

  const elyPasswordError = (outcome: ElyPasswordOutcome): string => {
    switch (outcome.kind) {
      case "signed-in":
      case "code-needed":
        return "";
      case "code-rejected":
        return t("onboarding.ely.codeRejected");
      case "refused":
        return outcome.text || t("onboarding.ely.errorGeneric");
    }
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
    setElyError(elyPasswordError(outcome));
  };

  const elyBrowser = async () => {
    setElyLoading(true);
    setElyError("");
    setElySuccess(false);
    dropEly();
    elySubs.current = [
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
    try {
      const address = await invoke("start_ely_oauth");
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
    msSubs.current = [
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
    try {
      const address = await invoke("start_ms_oauth", { language });
      setMsUrl(address);
      await openUrl(address);
    } catch (e) {
      dropMs();
      setMsLoading(false);
      setMsUrl(null);
      setMsError(errorText(e) || t("onboarding.microsoft.errorGeneric"));
    }
  };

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
        <div className="wizard-progress-track"><span style={{ width: `${Math.min(100, (index / TOTAL) * 100)}%` }} /></div>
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

function ImportStep({ onBack, onDone }: { onBack: () => void; onDone: () => void }) {
  const t = useTranslator();
  const [launcher, setLauncher] = useState<LauncherType>("auto");
  const [path, setPath] = useState("");
  const [scanning, setScanning] = useState(false);
  const [importing, setImporting] = useState(false);
  const [scanned, setScanned] = useState(false);
  const [error, setError] = useState("");
  const [found, setFound] = useState<ExternalInstance[]>([]);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [progressText, setProgressText] = useState("");
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);

  const scan = useCallback(
    async (which: LauncherType, where: string) => {
      setScanning(true);
      setError("");
      setScanned(true);
      try {
        let list: ExternalInstance[];
        if (which === "auto" && !where.trim()) {
          const answers: unknown[] = [];
          for (const l of LAUNCHERS.filter((x) => x !== "auto")) {
            try {
              answers.push(await invoke("list_importable_instances", { launcherType: l, basePath: null }));
            } catch {
              // a launcher that cannot be scanned adds nothing
            }
          }
          list = mergeScans(answers);
        } else {
          list = mergeScans([await invoke("list_importable_instances", { launcherType: which, basePath: where.trim() || null })], false);
        }
        setFound(list);
        setChosen(new Set(list.map(instanceKey)));
      } catch (e) {
        setFound([]);
        setChosen(new Set());
        setError(errorText(e) || t("onboarding.import.scanFailed"));
      } finally {
        setScanning(false);
      }
    },
    [t],
  );

  // Every showing of the step starts afresh and scans.
  useEffect(() => {
    void scan("auto", "");
  }, [scan]);

  const menuButton = useRef<HTMLButtonElement>(null);
  usePopoverDismiss(menu, menuOpen, () => setMenuOpen(false), menuButton);

  const chooseLauncher = async (next: LauncherType) => {
    setLauncher(next);
    setMenuOpen(false);
    setFound([]);
    setChosen(new Set());
    setScanned(false);
    setError("");
    let filled = "";
    if (next !== "auto") {
      try {
        const answer = await invoke("default_external_launcher_path", { launcherType: next });
        filled = typeof answer === "string" ? answer : "";
      } catch {
        filled = "";
      }
    }
    setPath(filled);
  };

  const browse = async () => {
    try {
      const answer = await dialogs.open({ directory: true, multiple: false });
      const value = Array.isArray(answer) ? answer[0] : answer;
      if (typeof value === "string" && value) {
        setPath(value);
        setScanned(false);
        setError("");
      }
    } catch (e) {
      setError(errorText(e));
    }
  };

  const runImport = async () => {
    const picked = found.filter((i) => chosen.has(instanceKey(i)));
    setImporting(true);
    setError("");
    try {
      for (let n = 0; n < picked.length; n++) {
        const i = picked[n];
        setProgressText(t("onboarding.import.progress", { current: n + 1, total: picked.length, name: i.display_name }));
        await invoke("import_selected_external_instance", {
          launcherType: i.launcher_type === "unknown" || i.launcher_type === "auto" ? launcher : i.launcher_type,
          basePath: path.trim() || null,
          instancePath: i.path,
          displayName: i.display_name,
          loader: i.loader,
          gameVersion: i.game_version,
          iconPath: i.icon_path,
        });
      }
      onDone();
    } catch (e) {
      setError(errorText(e) || t("onboarding.import.errorGeneric"));
    } finally {
      setImporting(false);
      setProgressText("");
    }
  };

  const busy = scanning || importing;
  return (
    <>
      <BackLink label={t("onboarding.nav.back")} onClick={onBack} disabled={importing} />
      <h1 className="ui-title wizard-title">{t("onboarding.import.title")}</h1>
      <p className="ui-subtitle">{t("onboarding.import.subtitle")}</p>
      <div className="wizard-import-controls">
        <div className="wizard-field wizard-launcher" ref={menu}>
          <span className="ui-caption">{t("onboarding.import.launcher")}</span>
          <button ref={menuButton} type="button" className="glass-control wizard-select" disabled={busy} onClick={() => setMenuOpen(!menuOpen)} data-testid="import-launcher">
            {launcherLabel(launcher, t)}
          </button>
          {menuOpen ? (
            <ul className="glass-popover wizard-menu" role="listbox">
              {LAUNCHERS.map((l) => (
                <li key={l}>
                  <button type="button" role="option" aria-selected={l === launcher} className="wizard-menu-item" onClick={() => void chooseLauncher(l)}>
                    {launcherLabel(l, t)}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>
        <label className="wizard-field wizard-path">
          <span className="ui-caption">{t("onboarding.import.path")}</span>
          <span className="wizard-path-row">
            <span className="ui-input-wrap">
              <input
                className="glass-control ui-input ui-input-with-clear"
                placeholder={t("onboarding.import.pathPlaceholder")}
                value={path}
                onChange={(e) => {
                  setPath(e.target.value);
                  setScanned(false);
                  setError("");
                }}
                data-testid="import-path"
              />
              <ClearButton value={path} onClear={() => { setPath(""); setScanned(false); }} className="ui-input-clear" aria-label={t("common.clear")} />
            </span>
            <button type="button" className="glass-control wizard-folder" title={t("onboarding.import.browse")} onClick={() => void browse()}>
              <img src="/launcher-assets/folder.png" alt="" width={16} height={16} draggable={false} />
            </button>
          </span>
          <span className="ui-caption">{t("onboarding.import.pathHint")}</span>
        </label>
      </div>
      <Button variant="secondary" disabled={busy} onClick={() => void scan(launcher, path)} data-testid="import-scan">
        {scanning ? t("onboarding.import.scanning") : t("onboarding.import.scan")}
      </Button>
      {error ? <div className="wizard-error" role="alert" data-testid="wizard-error">{error}</div> : null}
      <div className="wizard-instances custom-scrollbar" data-testid="import-list">
        {scanning ? (
          <span className="ui-meta">{t("onboarding.import.scanning")}</span>
        ) : scanned && found.length === 0 && !error ? (
          <div className="glass-inset wizard-empty">
            <span className="ui-body">{t("onboarding.import.emptyTitle")}</span>
            <span className="ui-caption">{t("onboarding.import.emptyHint")}</span>
          </div>
        ) : (
          found.map((i) => {
            const key = instanceKey(i);
            const on = chosen.has(key);
            return (
              <SelectableCard
                key={key}
                selected={on}
                onSelect={() => {
                  const next = new Set(chosen);
                  if (on) next.delete(key);
                  else next.add(key);
                  setChosen(next);
                }}
                testId="import-instance"
              >
                <span className="wizard-instance-icon">
                  <img src={i.icon_data_uri || "/launcher-assets/modpack_icon.png"} alt="" width={32} height={32} draggable={false} />
                  {on ? <span className="wizard-instance-check" aria-hidden="true">✓</span> : null}
                </span>
                <span className="wizard-card-text">
                  <span className="ui-body wizard-card-title">{i.display_name}</span>
                  <span className="ui-caption">{instanceSubtitle(i, t)}</span>
                </span>
              </SelectableCard>
            );
          })
        )}
      </div>
      {progressText ? <p className="ui-caption">{progressText}</p> : null}
      <div className="wizard-import-buttons">
        {found.length > 0 ? (
          <Button disabled={busy || chosen.size === 0} onClick={() => void runImport()} data-testid="import-cta">
            {importing ? t("common.loading") : t("onboarding.import.cta", { count: chosen.size })}
          </Button>
        ) : null}
        <Button variant="ghost" disabled={importing} onClick={onDone} data-testid="import-skip">
          {found.length > 0 ? t("onboarding.import.skip") : t("onboarding.import.continue")}
        </Button>
      </div>
    </>
  );
}

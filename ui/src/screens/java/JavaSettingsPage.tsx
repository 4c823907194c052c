// The Java settings page: which Java starts the game, the player's own JVM arguments and memory, and
// the managed runtimes. Edits stay on the page until Save; the launcher-wide record or one profile's.
import { useEffect, useState } from "react";
import { errorText, invoke, logFailure } from "../../bridge";
import type { JavaArgsValidation, JavaRuntimeInfo, JavaSettings } from "../../bridge/generated";
import { Button, Modal, SettingsToggle, TextInput } from "../../components";
import { translatorFor } from "../../i18n";
import type { ShowNotification } from "../host";
import { chooseFile } from "../settings/fileDialogs";
import {
  DEFAULT_JAVA_SETTINGS,
  hasMessages,
  initialSelection,
  installedMajors,
  JVM_PLACEHOLDERS,
  MANAGED_MAJORS,
  mergeRuntimeLists,
  PRESETS,
  QUICK_SIZES,
  readMemorySize,
  toggleMajor,
  validateJavaSettings,
  writeMemorySize,
  type ValidationMessages,
} from "./javaLogic";
import "../../styles/settings.css";

export interface JavaSettingsPageProps {
  language: string;
  systemMemoryGb: number;
  showNotification: ShowNotification;
  /** Absent for the launcher-wide record; a profile id edits that profile's own record. */
  profileId?: string | null;
}

const NO_MESSAGES: ValidationMessages = { xmsError: null, xmxError: null, generalError: null };
type Busy = { detecting: boolean; verifying: boolean; reinstalling: boolean; saving: boolean; listLoading: boolean };

export function JavaSettingsPage({ language, systemMemoryGb, showNotification, profileId }: JavaSettingsPageProps) {
  const t = translatorFor(language);
  const [loading, setLoading] = useState(true);
  const [record, setRecord] = useState<JavaSettings | null>(null);
  const [baseline, setBaseline] = useState<JavaSettings | null>(null);
  const [runtimes, setRuntimes] = useState<JavaRuntimeInfo[]>([]);
  const [busy, setBusy] = useState<Busy>({ detecting: false, verifying: false, reinstalling: false, saving: false, listLoading: false });
  const [messages, setMessages] = useState<ValidationMessages>(NO_MESSAGES);
  const [check, setCheck] = useState<JavaArgsValidation | null>(null);
  const [dialog, setDialog] = useState<{ mode: "verify" | "reinstall"; selection: number[]; installed: number[] } | null>(null);
  const flag = (k: keyof Busy, v: boolean) => setBusy((b) => ({ ...b, [k]: v }));

  useEffect(() => {
    let alive = true;
    setLoading(true);
    flag("listLoading", true);
    const recordCall = profileId ? invoke("get_profile_java_settings", { id: profileId }) : invoke("get_java_settings");
    const listCall = invoke("list_installed_java_runtimes").catch((e) => {
      logFailure("list_installed_java_runtimes", e);
      return [] as JavaRuntimeInfo[];
    });
    Promise.allSettled([recordCall, listCall]).then(([r, l]) => {
      if (!alive) return;
      if (r.status === "fulfilled") {
        setRecord(r.value);
        setBaseline(r.value);
      } else {
        logFailure(profileId ? "get_profile_java_settings" : "get_java_settings", r.reason);
        showNotification("error", t("javaSettings.toast.loadFailedUsingDefaults", { msg: errorText(r.reason) }));
        setRecord({ ...DEFAULT_JAVA_SETTINGS });
        setBaseline(null);
      }
      setRuntimes(l.status === "fulfilled" ? l.value : []);
      setMessages(NO_MESSAGES);
      setCheck(null);
      setLoading(false);
      flag("listLoading", false);
    });
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [language, profileId, showNotification]);

  if (loading) return <p className="ui-meta java-page" data-testid="java-loading">{t("javaSettings.loading")}</p>;

  const current = record ?? DEFAULT_JAVA_SETTINGS;
  const edit = (patch: Partial<JavaSettings>) => setRecord((r) => ({ ...(r ?? DEFAULT_JAVA_SETTINGS), ...patch }));
  const fail = (key: string, e: unknown) => {
    logFailure(key, e);
    showNotification("error", t(key, { msg: errorText(e) }));
  };
  const actionsOff = busy.detecting || busy.verifying || busy.reinstalling || busy.listLoading;
  const path = (current.java_path ?? "").trim();
  const custom = path !== "" && !runtimes.some((r) => r.path === path);

  const detect = async () => {
    flag("detecting", true);
    try {
      const found = await invoke("detect_java_runtimes");
      setRuntimes(found);
      if (found.length === 0) showNotification("warning", t("javaSettings.toast.noSuitableRuntimes"));
      else {
        edit({ java_path: found[0].path });
        showNotification("success", t("javaSettings.toast.detected", { version: found[0].version }));
      }
    } catch (e) {
      fail("javaSettings.toast.detectFailed", e);
    } finally {
      flag("detecting", false);
    }
  };

  const browse = async () => {
    try {
      const chosen = await chooseFile({
        filters: [{ name: t("javaSettings.dialog.javaFilterName"), extensions: ["exe", "bat", "cmd", "sh", "bin", "jar"] }],
      });
      if (chosen && chosen.trim()) edit({ java_path: chosen });
    } catch (e) {
      fail("javaSettings.toast.chooseJavaFailed", e);
    }
  };

  const openDialog = async (mode: "verify" | "reinstall") => {
    let installed: number[];
    try {
      const fetched = await invoke("list_installed_java_runtimes");
      installed = installedMajors(fetched, false);
      setRuntimes((earlier) => mergeRuntimeLists(fetched, earlier));
    } catch (e) {
      logFailure("list_installed_java_runtimes", e);
      installed = installedMajors(runtimes);
    }
    setDialog({ mode, installed, selection: initialSelection(installed) });
  };

  const confirmDialog = async () => {
    if (!dialog) return;
    if (dialog.selection.length === 0) {
      showNotification("warning", t("javaSettings.manageDialog.noneSelected"));
      return;
    }
    const { mode, selection: majors } = dialog;
    setDialog(null);
    if (mode === "verify") {
      flag("verifying", true);
      try {
        const report = await invoke("verify_java_runtimes", { majors });
        if (report.runtimes_checked === 0) showNotification("warning", t("javaSettings.toast.verifyEmpty"));
        else if (report.is_ok)
          showNotification("success", t("javaSettings.toast.verifyOk", { checked: report.checked_files, runtimes: report.runtimes_checked }));
        else
          showNotification(
            "warning",
            t("javaSettings.toast.verifyProblems", { missing: report.missing_files, corrupted: report.corrupted_files, checked: report.checked_files }),
          );
      } catch (e) {
        fail("javaSettings.toast.verifyFailed", e);
      } finally {
        flag("verifying", false);
      }
    } else {
      flag("reinstalling", true);
      try {
        const list = await invoke("reinstall_java_runtimes", { majors });
        setRuntimes(list);
        showNotification("success", t("javaSettings.toast.reinstallOk", { count: list.length }));
      } catch (e) {
        fail("javaSettings.toast.reinstallFailed", e);
        invoke("list_installed_java_runtimes").then(setRuntimes, (err) => logFailure("list_installed_java_runtimes", err));
      } finally {
        flag("reinstalling", false);
      }
    }
  };

  const validate = async () => {
    if (!record) return;
    try {
      const result = await invoke("validate_java_args", { javaPath: record.java_path ?? null, args: record.jvm_args ?? "" });
      setCheck(result);
      if (result.ok && result.errors.length === 0) showNotification("success", t("javaSettings.toast.validateOk"));
      else if (result.errors.length > 0) showNotification("error", t("javaSettings.toast.validateErrors"));
      else if (result.warnings.length > 0) showNotification("warning", t("javaSettings.toast.validateWarnings"));
    } catch (e) {
      fail("javaSettings.toast.validateFailed", e);
    }
  };

  const save = async () => {
    const found = validateJavaSettings(current, systemMemoryGb, t);
    setMessages(found);
    if (hasMessages(found) || !record) return;
    flag("saving", true);
    try {
      if (profileId) await invoke("set_profile_java_settings", { id: profileId, settings: record });
      else await invoke("set_java_settings", { settings: record });
      setBaseline(record);
      showNotification("success", t("javaSettings.toast.saved"));
    } catch (e) {
      logFailure("set_java_settings", e);
      const text = errorText(e).trim();
      showNotification("error", text ? `${t("javaSettings.toast.saveFailed")} ${text}` : t("javaSettings.toast.saveFailed"));
    } finally {
      flag("saving", false);
    }
  };

  const xms = readMemorySize(current.xms);
  const xmx = readMemorySize(current.xmx);

  return (
    <div className="java-page" data-testid="java-page" data-profile={profileId ?? undefined}>
      <p className="ui-meta">{t("javaSettings.description")}</p>
      {profileId ? <p className="ui-caption" data-testid="java-profile-hint">{t("javaSettings.runtime.profileHint")}</p> : null}

      <div className="glass-inset java-block" data-block="runtime">
        <h4 className="ui-title">{t("javaSettings.runtime.title")}</h4>
        <p className="ui-caption">{t("javaSettings.runtime.hint")}</p>
        <select
          className="glass-control ui-input"
          data-testid="java-runtime-select"
          aria-label={t("javaSettings.runtime.title")}
          value={path}
          onChange={(e) => edit({ java_path: e.target.value.trim() === "" ? null : e.target.value })}
        >
          <option value="">{t("javaSettings.runtime.auto")}</option>
          {runtimes.map((r) => (
            <option key={r.path} value={r.path}>
              {r.version}
            </option>
          ))}
          {custom ? <option value={path}>{t("javaSettings.runtime.custom")}</option> : null}
        </select>
        <TextInput
          data-testid="java-path"
          aria-label={t("javaSettings.javaPath.label")}
          placeholder={t("javaSettings.javaPath.placeholder")}
          value={current.java_path ?? ""}
          onChange={(e) => edit({ java_path: e.target.value.trim() === "" ? null : e.target.value })}
        />
        <div className="settings-field-row settings-wrap">
          <Button size="sm" variant="secondary" disabled={actionsOff} loading={busy.detecting} data-testid="java-detect" onClick={() => void detect()}>
            {t("javaSettings.actions.detect")}
          </Button>
          <Button size="sm" variant="secondary" disabled={actionsOff} onClick={() => void browse()}>
            {t("javaSettings.actions.browse")}
          </Button>
          <Button size="sm" variant="secondary" disabled={actionsOff} data-testid="java-verify" onClick={() => void openDialog("verify")}>
            {busy.verifying ? t("javaSettings.actions.verifyChecking") : t("javaSettings.actions.verify")}
          </Button>
          <Button size="sm" variant="secondary" disabled={actionsOff} data-testid="java-reinstall" onClick={() => void openDialog("reinstall")}>
            {busy.reinstalling ? t("javaSettings.actions.reinstalling") : t("javaSettings.actions.reinstall")}
          </Button>
          <span className="ui-caption">{t("javaSettings.runtime.manageHint")}</span>
        </div>
      </div>

      <div title={t("javaSettings.useCustomArgs.hint")} data-setting="use_custom_jvm_args">
        <SettingsToggle
          label={t("javaSettings.useCustomArgs.label")}
          value={current.use_custom_jvm_args}
          onChange={(v) => edit({ use_custom_jvm_args: v })}
          yesLabel={t("settings.common.toggle.on")}
          noLabel={t("settings.common.toggle.off")}
        />
      </div>
      <div title={t("javaSettings.preferIpv6.hint")} data-setting="prefer_ipv6_network">
        <SettingsToggle
          label={t("javaSettings.preferIpv6.label")}
          value={current.prefer_ipv6_network}
          onChange={(v) => edit({ prefer_ipv6_network: v })}
          yesLabel={t("settings.common.toggle.on")}
          noLabel={t("settings.common.toggle.off")}
        />
        <p className="ui-caption settings-hint">{t("javaSettings.preferIpv6.hint")}</p>
      </div>

      {current.use_custom_jvm_args ? (
        <>
          <div className="glass-inset java-block" data-block="memory">
            <h4 className="ui-title">{t("javaSettings.memory.title")}</h4>
            <p className="ui-caption">{t("javaSettings.memory.hint")}</p>
            <div className="java-memory-fields">
              <label className="settings-field">
                <span className="ui-caption">MIN (Xms)</span>
                <TextInput
                  data-testid="java-xms"
                  placeholder={t("javaSettings.memory.xmsPlaceholder")}
                  value={current.xms ?? ""}
                  onChange={(e) => edit({ xms: e.target.value === "" ? null : e.target.value })}
                />
                {messages.xmsError ? <span className="java-error" role="alert">{messages.xmsError}</span> : null}
              </label>
              <label className="settings-field">
                <span className="ui-caption">MAX (Xmx)</span>
                <TextInput
                  data-testid="java-xmx"
                  placeholder={t("javaSettings.memory.xmxPlaceholder")}
                  value={current.xmx ?? ""}
                  onChange={(e) => edit({ xmx: e.target.value === "" ? null : e.target.value })}
                />
                {messages.xmxError ? <span className="java-error" role="alert">{messages.xmxError}</span> : null}
              </label>
            </div>
            <div className="settings-field-row settings-wrap">
              <span className="ui-caption">{t("javaSettings.memory.quickPresets")}</span>
              {QUICK_SIZES.map((size) => (
                <button key={size} type="button" className="glass-control settings-chip" onClick={() => edit({ xms: size, xmx: size })}>
                  {size}
                </button>
              ))}
            </div>
            {xms.kind === "mb" && xmx.kind === "mb" ? (
              <p className="ui-caption" data-testid="java-pair">
                {t("javaSettings.memory.currentPair", { xms: writeMemorySize(xms.mb), xmx: writeMemorySize(xmx.mb) })}
              </p>
            ) : null}
            {messages.generalError ? <p className="java-error" role="alert" data-testid="java-general-error">{messages.generalError}</p> : null}
          </div>

          <div className="glass-inset java-block" data-block="jvm-args">
            <h4 className="ui-title">{t("javaSettings.jvmArgs.title")}</h4>
            <p className="ui-caption">{t("javaSettings.jvmArgs.hint")}</p>
            <div className="ui-input-wrap">
              <textarea
                className="glass-control ui-input java-args"
                rows={7}
                data-testid="java-args"
                aria-label={t("javaSettings.jvmArgs.title")}
                placeholder={t("javaSettings.jvmArgs.placeholder")}
                value={current.jvm_args ?? ""}
                onChange={(e) => edit({ jvm_args: e.target.value === "" ? null : e.target.value })}
              />
            </div>
            <p className="ui-caption">
              {t("javaSettings.jvmArgs.placeholdersLabel")} {JVM_PLACEHOLDERS.map((p) => <code key={p}>{p} </code>)}
            </p>
            <div className="settings-field-row settings-wrap">
              <span className="ui-caption">{t("javaSettings.jvmArgs.recommendedPresets")}</span>
              {PRESETS.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  data-preset={p.id}
                  aria-pressed={current.preset === p.id}
                  className={`glass-control settings-chip ${current.preset === p.id ? "settings-chip-on" : ""}`}
                  onClick={() => edit({ xms: p.xms, xmx: p.xmx, jvm_args: p.jvm_args, preset: p.id })}
                >
                  {t(p.key)}
                </button>
              ))}
            </div>
          </div>

          <div className="glass-inset java-block" data-block="check">
            <Button size="sm" variant="secondary" data-testid="java-validate" onClick={() => void validate()}>
              {t("javaSettings.actions.validate")}
            </Button>
            {check ? (
              <div className="java-check" data-testid="java-check">
                {check.errors.length > 0 ? (
                  <div>
                    <span className="ui-caption">{t("javaSettings.validationOutput.errors")}</span>
                    <ul>{check.errors.map((x, i) => <li key={i} className="java-error">{x}</li>)}</ul>
                  </div>
                ) : null}
                {check.warnings.length > 0 ? (
                  <div>
                    <span className="ui-caption">{t("javaSettings.validationOutput.warnings")}</span>
                    <ul>{check.warnings.map((x, i) => <li key={i} className="java-warning">{x}</li>)}</ul>
                  </div>
                ) : null}
                {check.output ? (
                  <details>
                    <summary className="ui-caption">{t("javaSettings.validationOutput.showJavaVersion")}</summary>
                    <pre className="java-output">{check.output}</pre>
                  </details>
                ) : null}
              </div>
            ) : null}
          </div>
        </>
      ) : null}

      {!current.use_custom_jvm_args && hasMessages(messages) ? (
        // The memory block is hidden; its messages still explain why nothing was saved.
        <p className="java-error" role="alert" data-testid="java-hidden-error">
          {messages.xmsError ?? messages.xmxError ?? messages.generalError}
        </p>
      ) : null}

      <div className="settings-field-row java-footer">
        <Button size="sm" disabled={busy.saving} loading={busy.saving} data-testid="java-save" onClick={() => void save()}>
          {t("javaSettings.actions.save")}
        </Button>
        <Button
          size="sm"
          variant="secondary"
          data-testid="java-cancel"
          onClick={() => {
            setRecord(baseline);
            setMessages(NO_MESSAGES);
            setCheck(null);
          }}
        >
          {t("javaSettings.actions.cancel")}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          data-testid="java-reset"
          onClick={() => {
            setRecord({ ...DEFAULT_JAVA_SETTINGS });
            setMessages(NO_MESSAGES);
            setCheck(null);
          }}
        >
          {t("javaSettings.actions.resetRecommended")}
        </Button>
      </div>

      <Modal
        open={dialog !== null}
        title={dialog?.mode === "reinstall" ? t("javaSettings.manageDialog.reinstallTitle") : t("javaSettings.manageDialog.verifyTitle")}
        onClose={() => setDialog(null)}
        closeLabel={t("common.close")}
        footer={
          <>
            <Button size="sm" variant="secondary" onClick={() => setDialog(null)}>
              {t("common.cancel")}
            </Button>
            <Button
              size="sm"
              variant={dialog?.mode === "reinstall" ? "danger" : "primary"}
              className={dialog?.mode === "reinstall" ? "java-amber" : ""}
              disabled={(dialog?.selection.length ?? 0) === 0}
              data-testid="java-manage-confirm"
              onClick={() => void confirmDialog()}
            >
              {dialog?.mode === "reinstall" ? t("javaSettings.manageDialog.reinstallConfirm") : t("javaSettings.manageDialog.verifyConfirm")}
            </Button>
          </>
        }
      >
        {dialog ? (
          <div className="java-manage" data-testid="java-manage">
            <p className="ui-caption">{dialog.mode === "reinstall" ? t("javaSettings.manageDialog.reinstallHint") : t("javaSettings.manageDialog.verifyHint")}</p>
            {MANAGED_MAJORS.map((major) => (
              <label key={major} className="settings-row java-major" data-major={major}>
                <span className="settings-field-row">
                  <input
                    type="checkbox"
                    className="accent-checkbox"
                    checked={dialog.selection.includes(major)}
                    onChange={(e) => setDialog({ ...dialog, selection: toggleMajor(dialog.selection, major, e.target.checked) })}
                  />
                  <span className="ui-body">Java {major}</span>
                </span>
                <span className="ui-caption">
                  {dialog.installed.includes(major) ? t("javaSettings.manageDialog.installed") : t("javaSettings.manageDialog.notInstalled")}
                </span>
              </label>
            ))}
            <div className="settings-field-row">
              <Button size="sm" variant="ghost" onClick={() => setDialog({ ...dialog, selection: [...MANAGED_MAJORS] })}>
                {t("javaSettings.manageDialog.selectAll")}
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setDialog({ ...dialog, selection: [] })}>
                {t("javaSettings.manageDialog.selectNone")}
              </Button>
            </div>
          </div>
        ) : null}
      </Modal>
    </div>
  );
}

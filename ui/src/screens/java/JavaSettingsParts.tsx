// The Java settings page's blocks: the runtime choice, the memory, the JVM arguments, their check and
// the dialog that verifies or reinstalls the managed runtimes.
import { Button, Modal, TextInput } from "../../components";
import { JVM_PLACEHOLDERS, MANAGED_MAJORS, PRESETS, QUICK_SIZES, toggleMajor, writeMemorySize } from "./javaLogic";
import { fieldValue, pathValue } from "./javaPageRules";
import type { JavaSettingsPageState } from "./useJavaSettingsPage";

export function RuntimeBlock({ s }: { s: JavaSettingsPageState }) {
  const { t, current, edit, path, runtimes, custom, actionsOff, busy, detect, browse, openDialog } = s;
  return (
    <div className="glass-inset java-block" data-block="runtime">
      <h4 className="ui-title">{t("javaSettings.runtime.title")}</h4>
      <p className="ui-caption">{t("javaSettings.runtime.hint")}</p>
      <select
        className="glass-control ui-input"
        data-testid="java-runtime-select"
        aria-label={t("javaSettings.runtime.title")}
        value={path}
        onChange={(e) => edit({ java_path: pathValue(e.target.value) })}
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
        onChange={(e) => edit({ java_path: pathValue(e.target.value) })}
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
  );
}

export function MemoryBlock({ s }: { s: JavaSettingsPageState }) {
  const { t, current, edit, messages, xms, xmx, memoryFields } = s;
  if (!memoryFields) {
    // The launcher-wide pair never reaches a launch: the page says who decides instead.
    return (
      <div className="glass-inset java-block" data-block="memory">
        <h4 className="ui-title">{t("javaSettings.memory.title")}</h4>
        <p className="ui-caption" data-testid="java-memory-slider">{t("javaSettings.memory.sliderDecides")}</p>
      </div>
    );
  }
  return (
    <div className="glass-inset java-block" data-block="memory">
      <h4 className="ui-title">{t("javaSettings.memory.title")}</h4>
      <p className="ui-caption">{t("javaSettings.memory.hint")}</p>
      <p className="ui-caption" data-testid="java-memory-profile-note">{t("javaSettings.memory.profileNote")}</p>
      <div className="java-memory-fields">
        <label className="settings-field">
          <span className="ui-caption">MIN (Xms)</span>
          <TextInput
            data-testid="java-xms"
            placeholder={t("javaSettings.memory.xmsPlaceholder")}
            value={current.xms ?? ""}
            onChange={(e) => edit({ xms: fieldValue(e.target.value) })}
          />
          {messages.xmsError ? <span className="java-error" role="alert">{messages.xmsError}</span> : null}
        </label>
        <label className="settings-field">
          <span className="ui-caption">MAX (Xmx)</span>
          <TextInput
            data-testid="java-xmx"
            placeholder={t("javaSettings.memory.xmxPlaceholder")}
            value={current.xmx ?? ""}
            onChange={(e) => edit({ xmx: fieldValue(e.target.value) })}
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
  );
}

export function JvmArgsBlock({ s }: { s: JavaSettingsPageState }) {
  const { t, current, edit } = s;
  return (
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
          onChange={(e) => edit({ jvm_args: fieldValue(e.target.value) })}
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
  );
}

export function CheckBlock({ s }: { s: JavaSettingsPageState }) {
  const { t, check, validate } = s;
  return (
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
  );
}

export function ManageDialog({ s }: { s: JavaSettingsPageState }) {
  const { t, dialog, setDialog, confirmDialog } = s;
  return (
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
  );
}

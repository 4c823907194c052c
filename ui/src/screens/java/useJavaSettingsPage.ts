// The Java settings page's state and actions: the record being edited and its saved baseline, the
// runtimes list, the busy flags, the check results and the manage dialog.
import { useEffect, useState } from "react";
import { errorText, invoke, logFailure } from "../../bridge";
import type { JavaArgsValidation, JavaRuntimeInfo, JavaSettings } from "../../bridge/generated";
import { translatorFor } from "../../i18n";
import { chooseFile } from "../settings/fileDialogs";
import {
  DEFAULT_JAVA_SETTINGS,
  hasMessages,
  initialSelection,
  installedMajors,
  mergeRuntimeLists,
  readMemorySize,
  offersMemoryFields,
  validateJavaSettings,
  type ValidationMessages,
} from "./javaLogic";
import { actionsOffFor, isCustomPath, NO_MESSAGES, validationToast, verifyToast, type Busy, type ManageDialogState } from "./javaPageRules";
import type { JavaSettingsPageProps } from "./javaSettingsProps";

export function useJavaSettingsPage({ language, systemMemoryGb, showNotification, profileId }: JavaSettingsPageProps) {
  const memoryFields = offersMemoryFields(profileId);
  const t = translatorFor(language);
  const [loading, setLoading] = useState(true);
  const [record, setRecord] = useState<JavaSettings | null>(null);
  const [baseline, setBaseline] = useState<JavaSettings | null>(null);
  const [runtimes, setRuntimes] = useState<JavaRuntimeInfo[]>([]);
  const [busy, setBusy] = useState<Busy>({ detecting: false, verifying: false, reinstalling: false, saving: false, listLoading: false });
  const [messages, setMessages] = useState<ValidationMessages>(NO_MESSAGES);
  const [check, setCheck] = useState<JavaArgsValidation | null>(null);
  const [dialog, setDialog] = useState<ManageDialogState | null>(null);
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

  const current = record ?? DEFAULT_JAVA_SETTINGS;
  const edit = (patch: Partial<JavaSettings>) => setRecord((r) => ({ ...(r ?? DEFAULT_JAVA_SETTINGS), ...patch }));
  const fail = (key: string, e: unknown) => {
    logFailure(key, e);
    showNotification("error", t(key, { msg: errorText(e) }));
  };
  const actionsOff = actionsOffFor(busy);
  const path = (current.java_path ?? "").trim();
  const custom = isCustomPath(path, runtimes);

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
        const toast = verifyToast(report);
        showNotification(toast.kind, t(toast.key, toast.params));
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
      const toast = validationToast(result);
      if (toast) showNotification(toast.kind, t(toast.key));
    } catch (e) {
      fail("javaSettings.toast.validateFailed", e);
    }
  };

  const save = async () => {
    const found = validateJavaSettings(current, systemMemoryGb, t, memoryFields);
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

  const resetTo = (next: JavaSettings | null) => {
    setRecord(next);
    setMessages(NO_MESSAGES);
    setCheck(null);
  };

  return {
    t, loading, record, baseline, runtimes, busy, messages, check, dialog, setDialog,
    current, edit, actionsOff, path, custom, xms, xmx, memoryFields,
    detect, browse, openDialog, confirmDialog, validate, save, resetTo,
  };
}

export type JavaSettingsPageState = ReturnType<typeof useJavaSettingsPage>;

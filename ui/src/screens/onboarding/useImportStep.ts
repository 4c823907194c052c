// The wizard's import step: scanning the other launchers' folders (all known ones, or one at a
// chosen path), choosing instances and importing them one after another.
import { useCallback, useEffect, useRef, useState } from "react";
import { dialogs, errorText, invoke } from "../../bridge";
import { usePopoverDismiss } from "../../components";
import { useTranslator } from "../../state/contexts";
import { instanceKey, LAUNCHERS, mergeScans, type ExternalInstance, type LauncherType } from "./importModel";
import { importLauncherFor } from "./onboardingRules";

export function useImportStep(onDone: () => void) {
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
          launcherType: importLauncherFor(i, launcher),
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

  return { launcher, path, setPath, scanning, importing, scanned, setScanned, error, setError, found, chosen, setChosen, progressText, menuOpen, setMenuOpen, menu, menuButton, scan, chooseLauncher, browse, runImport };
}

// Newer releases of a profile's files: the manage view's check with its dialog, the per-row update of
// a mod, and the pass after a version change that updates what it can and disables what no longer fits.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, logFailure } from "../../bridge";
import type { ApplyProfileContentUpdate, IncompatibleContentItem, ProfileContentUpdate } from "../../bridge/generated";
import { Modal } from "../../components";
import type { Translator } from "../../i18n";
import type { NotificationKind } from "../host";
import type { ContentTab } from "./logic";
import "../../styles/modpacks-content.css";

export const toRequest = (u: ProfileContentUpdate): ApplyProfileContentUpdate => ({
  filename: u.filename,
  enabled: u.enabled,
  latestUrl: u.latestUrl,
  latestFilename: u.latestFilename,
  latestSha1: u.latestSha1 ?? null,
});

const PASS_CATEGORIES: readonly ContentTab[] = ["mods", "resourcepacks", "shaderpacks"];

/** After a version change: update every category, then disable the mods without a fitting release. A failed compatibility check is answered as `checkFailed` (its text), with nothing disabled. */
export async function versionChangePass(profileId: string): Promise<{ updated: number; incompatible: IncompatibleContentItem[]; checkFailed: string | null }> {
  let updated = 0;
  for (const category of PASS_CATEGORIES) {
    try {
      const records = await invoke("check_profile_content_updates", { profileId, category });
      if (records.length) updated += await invoke("apply_profile_content_updates", { profileId, category, updates: records.map(toRequest) });
    } catch (e) {
      console.warn(`Content update failed for ${category}`, e);
    }
  }
  let incompatible: IncompatibleContentItem[] = [];
  try {
    incompatible = await invoke("check_profile_incompatible_content", { profileId, category: "mods" });
  } catch (e) {
    console.warn("Incompatible mods check failed:", e);
    return { updated, incompatible: [], checkFailed: errorText(e) };
  }
  for (const item of incompatible) {
    if (!item.enabled) continue;
    try {
      await invoke("set_profile_item_enabled", { id: profileId, category: "mods", filename: item.filename, enabled: false });
    } catch (e) {
      console.warn(`Failed to disable incompatible mod ${item.filename}`, e);
    }
  }
  return { updated, incompatible, checkFailed: null };
}

/** The manage view's update check, its dialog and the per-row update of the mods tab. */
export function useContentUpdates({ profileId, tab, t, notify, reloadRows }: {
  profileId: string | null;
  tab: ContentTab;
  t: Translator;
  notify: (kind: NotificationKind, message: string) => void;
  reloadRows(): void;
}) {
  const [checking, setChecking] = useState(false);
  const [records, setRecords] = useState<ProfileContentUpdate[]>([]);
  const [checked, setChecked] = useState<Set<string>>(new Set());
  const [open, setOpen] = useState(false);
  const [applying, setApplying] = useState(false);
  const [known, setKnown] = useState<Set<string>>(new Set());
  const [knownLoading, setKnownLoading] = useState(false);
  const [updatingRow, setUpdatingRow] = useState<string | null>(null);
  const knownRequest = useRef(0);
  // What the view shows now: an answer asked for another profile or tab is dropped when it lands.
  const shown = useRef({ profileId, tab });
  shown.current = { profileId, tab };
  const stillShown = (id: string, category: ContentTab) => shown.current.profileId === id && shown.current.tab === category;

  // The dialog and its records belong to the profile they were asked for.
  useEffect(() => {
    setOpen(false);
    setRecords([]);
    setChecked(new Set());
  }, [profileId]);

  // The mods tab's known updates: asked again for every profile and whenever the tab shows mods.
  useEffect(() => {
    const request = ++knownRequest.current;
    if (!profileId) {
      setKnown(new Set());
      return;
    }
    if (tab !== "mods") return;
    setKnownLoading(true);
    invoke("check_profile_content_updates", { profileId, category: "mods" }).then(
      (list) => request === knownRequest.current && setKnown(new Set(list.map((r) => r.filename))),
      (e) => {
        logFailure("check_profile_content_updates", e);
        if (request === knownRequest.current) setKnown(new Set());
      },
    ).finally(() => request === knownRequest.current && setKnownLoading(false));
  }, [profileId, tab]);

  const check = useCallback(async () => {
    if (!profileId || checking) return;
    setChecking(true);
    try {
      const list = await invoke("check_profile_content_updates", { profileId, category: tab });
      if (!stillShown(profileId, tab)) return;
      setRecords(list);
      if (tab === "mods") setKnown(new Set(list.map((r) => r.filename)));
      if (list.length === 0) notify("info", t("modpacks.contentUpdates.noneFound"));
      else {
        setChecked(new Set(list.map((r) => r.filename)));
        setOpen(true);
        notify("info", t("modpacks.contentUpdates.found", { count: list.length }));
      }
    } catch (e) {
      if (stillShown(profileId, tab)) notify("error", t("modpacks.contentUpdates.checkFailed", { msg: errorText(e) }));
    } finally {
      setChecking(false);
    }
  }, [profileId, checking, tab, notify, t]);

  const apply = async (which: "selected" | "all") => {
    if (!profileId) return;
    const chosen = which === "all" ? records : records.filter((r) => checked.has(r.filename));
    if (chosen.length === 0) {
      notify("warning", t("modpacks.contentUpdates.selectAtLeastOne"));
      return;
    }
    setApplying(true);
    try {
      const count = await invoke("apply_profile_content_updates", { profileId, category: tab, updates: chosen.map(toRequest) });
      notify("success", t("modpacks.contentUpdates.applied", { count }));
      setOpen(false);
      setRecords([]);
      setChecked(new Set());
      reloadRows();
    } catch (e) {
      notify("error", t("modpacks.contentUpdates.applyFailed", { msg: errorText(e) }));
    } finally {
      setApplying(false);
    }
  };

  const updateRow = async (filename: string) => {
    if (!profileId) return;
    setUpdatingRow(filename);
    const category = tab;
    const forget = () => stillShown(profileId, category) && setKnown((s) => new Set([...s].filter((f) => f !== filename)));
    try {
      const record = (await invoke("check_profile_content_updates", { profileId, category })).find((r) => r.filename === filename);
      if (!record) {
        forget();
        notify("info", t("modpacks.contentUpdates.noneFoundForItem"));
        return;
      }
      const count = await invoke("apply_profile_content_updates", { profileId, category, updates: [toRequest(record)] });
      notify("success", t("modpacks.contentUpdates.applied", { count }));
      reloadRows();
      forget();
    } catch (e) {
      notify("error", t("modpacks.contentUpdates.applyFailed", { msg: errorText(e) }));
    } finally {
      setUpdatingRow(null);
    }
  };

  const rowButton = (filename: string) =>
    tab === "mods" && !knownLoading && known.has(filename) ? (
      <button
        type="button"
        className="mp-icon-button"
        data-action="update-item"
        title={t("modpacks.manage.update")}
        aria-label={t("modpacks.manage.update")}
        disabled={checking || applying || updatingRow === filename}
        onClick={() => void updateRow(filename)}
      >
        <img src="/launcher-assets/download.png" alt="" width={16} height={16} />
      </button>
    ) : null;

  const checkButton = (
    <button
      type="button"
      className="ui-button ui-button-secondary ui-button-sm interactive-press"
      data-action="check-updates"
      title={t("modpacks.contentUpdates.check")}
      disabled={checking || !profileId}
      onClick={() => void check()}
    >
      {checking ? t("modpacks.contentUpdates.checking") : t("modpacks.contentUpdates.check")}
    </button>
  );

  const flip = (filename: string) => {
    if (applying) return;
    setChecked((s) => {
      const next = new Set(s);
      if (next.has(filename)) next.delete(filename);
      else next.add(filename);
      return next;
    });
  };

  const dialog = (profileName: string) => (
    <Modal
      open={open}
      title={t("modpacks.contentUpdates.modalTitle")}
      subtitle={`${profileName} · ${t("modpacks.contentUpdates.modalSubtitle")}`}
      closeDisabled={applying}
      onClose={() => setOpen(false)}
      footer={
        <>
          <button type="button" className="ui-button ui-button-secondary ui-button-md interactive-press" data-action="update-selected" disabled={applying} onClick={() => void apply("selected")}>
            {applying ? t("modpacks.contentUpdates.updating") : t("modpacks.contentUpdates.updateSelected")}
          </button>
          <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" data-action="update-all" disabled={applying} onClick={() => void apply("all")}>
            {applying ? t("modpacks.contentUpdates.updating") : t("modpacks.contentUpdates.updateAll")}
          </button>
        </>
      }
    >
      <div className="mp-updates-list custom-scrollbar">
        {records.map((r) => (
          <label key={r.filename} className={`mp-update-row glass-inset ${checked.has(r.filename) ? "is-checked" : ""}`} data-update={r.filename}>
            <input type="checkbox" checked={checked.has(r.filename)} disabled={applying} onChange={() => flip(r.filename)} />
            <span className="mp-update-names">
              <span className="ui-body">{r.title}</span>
              <span className="ui-caption">{r.filename}</span>
            </span>
            <span className="ui-caption mp-update-versions">
              {t("modpacks.contentUpdates.currentVersion")}: {r.currentVersionNumber}
              <br />
              {t("modpacks.contentUpdates.latestVersion")}: {r.latestVersionNumber}
            </span>
          </label>
        ))}
      </div>
      <p className="ui-meta">{t("modpacks.contentUpdates.notOnModrinth")}</p>
    </Modal>
  );

  return { checkButton, rowButton, dialog };
}

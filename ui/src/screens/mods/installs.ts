// Installs started from the catalog: one file version into the selected profile (or the shared
// folders), a mod with its dependencies, or a modpack imported as a new profile, with its job card,
// toasts and cancel. Everything it touches comes in through `InstallContext`.
import type { CurseForgeMissingFile, ImportProgressPayload, ProfileSummary } from "../../bridge/generated";
import { invoke, isCancellation, logFailure } from "../../bridge";
import type { DownloadJobOperations, ShowNotification } from "../host";
import type { Translator } from "../../i18n";
import {
  dependencyInstallToast,
  errorTextOr,
  folderFor,
  savedFolderFor,
  type CatalogVersion,
  type ContentType,
  type LoaderFilter,
  type Provider,
} from "./catalogModel";

export interface InstallContext {
  provider: Provider;
  contentType: ContentType;
  projectKey: string;
  /** The opened project's title and icon, when the version belongs to it. */
  projectTitle: string | null;
  iconUrl: string | null;
  profileId: string | null;
  gameVersion: string;
  loader: LoaderFilter;
  t: Translator;
  notify: ShowNotification;
  downloads: DownloadJobOperations | null;
  markInstalled(key: string, filenames: string[]): void;
  /** A modpack import starts (with its job id) or ends (null). */
  setImport(job: { jobId: string } | null, progress: ImportProgressPayload | null): void;
  /** True once the player pressed the import box's cancel. */
  stopRequested(): boolean;
  clearStop(): void;
  onProfileImported(profile: ProfileSummary): void;
  /** A pack installed without some of its files: the profile joins the list and the selection, and
   * the tab stays to keep the warning that names them. */
  onProfileImportedWithMissing(profile: ProfileSummary, missing: CurseForgeMissingFile[]): void;
}

const positiveNumber = (key: string) => (/^\d+$/.test(key) && Number(key) > 0 ? Number(key) : null);

export async function installVersion(ctx: InstallContext, version: CatalogVersion): Promise<void> {
  const { provider, contentType: type, t, notify } = ctx;
  if (!version.filename) return;
  if (provider === "curseforge" ? !ctx.projectKey : !version.file_url) return;
  const modId = positiveNumber(ctx.projectKey);
  if (provider === "curseforge" && modId === null) return;

  const jobId = ctx.downloads?.makeId("modpack") ?? `modpack-${Date.now()}`;
  ctx.downloads?.register({ id: jobId, label: ctx.projectTitle || version.filename, kind: type === "modpack" ? "modpack" : "mod" });
  const filename = version.filename;
  const savedToast = () => {
    if (ctx.profileId) notify("success", t("mods.saveSuccessProfile", { filename }));
    else notify("success", t("mods.saveSuccessFolder", { filename, folder: savedFolderFor(type) }));
  };
  let finished = false;
  try {
    if (type === "modpack") {
      ctx.clearStop();
      await invoke("reset_download_cancel").catch((e) => logFailure("reset_download_cancel", e));
      ctx.setImport({ jobId }, { phase: "start", current: null, total: null, message: null });
      const { profile, missingFiles } =
        provider === "modrinth"
          ? { profile: await invoke("download_modrinth_modpack_and_import", { url: version.file_url, filename, iconUrl: ctx.iconUrl, sha1: version.sha1, sha512: version.sha512 }), missingFiles: [] }
          : await invoke("download_curseforge_modpack_and_import", { modId: modId!, fileId: Number(version.id), filename, iconUrl: ctx.iconUrl });
      await invoke("set_selected_profile", { id: profile.id }).catch((e) => logFailure("set_selected_profile", e));
      if (missingFiles.length) {
        ctx.onProfileImportedWithMissing(profile, missingFiles);
      } else {
        ctx.onProfileImported(profile);
        notify("success", t("mods.modpackImportSuccess", { name: profile.name || profile.id }));
      }
    } else if (provider === "curseforge") {
      await invoke("download_curseforge_file", { modId: modId!, fileId: Number(version.id), category: type, filename, profileId: ctx.profileId });
      if (ctx.profileId) ctx.markInstalled(ctx.projectKey, [filename]);
      savedToast();
    } else if (type === "mod") {
      const files = await invoke("download_modrinth_with_dependencies", {
        category: "mod",
        versionId: version.id,
        gameVersion: ctx.gameVersion,
        loader: ctx.loader,
        profileId: ctx.profileId,
      });
      if (ctx.profileId) ctx.markInstalled(ctx.projectKey, files.map((f) => f.filename));
      const toast = dependencyInstallToast(files, filename, Boolean(ctx.profileId));
      notify("success", t(toast.key, toast.vars));
    } else {
      await invoke("download_modrinth_file", {
        category: type,
        url: version.file_url,
        filename,
        profileId: ctx.profileId,
        sha1: version.sha1,
        sha512: version.sha512,
      });
      if (ctx.profileId) ctx.markInstalled(ctx.projectKey, [filename]);
      savedToast();
    }
    finished = true;
  } catch (e) {
    const text = errorTextOr(e, t(provider === "curseforge" ? "mods.downloadFailedCurseforge" : "mods.downloadFailedModrinth"));
    const cancelled = ctx.stopRequested() || isCancellation(text);
    if (cancelled) notify("info", t("mods.modpackImport.cancelled"));
    else notify("error", text);
    if (type === "modpack" && cancelled) {
      // The cancel flag would otherwise stay set and fail the next download of any tab.
      await invoke("reset_download_cancel").catch((err) => logFailure("reset_download_cancel", err));
    }
  } finally {
    ctx.clearStop();
    if (finished || !ctx.downloads?.remove) ctx.downloads?.finish(jobId);
    else ctx.downloads.remove(jobId);
    if (type === "modpack") ctx.setImport(null, null);
  }
}

/** The import box's cancel: ends the job card and asks the back end to stop. */
export async function cancelImport(jobId: string | null, downloads: DownloadJobOperations | null) {
  if (jobId) (downloads?.remove ?? downloads?.finish)?.(jobId);
  await invoke("cancel_download").catch((e) => logFailure("cancel_download", e));
}

export { folderFor };

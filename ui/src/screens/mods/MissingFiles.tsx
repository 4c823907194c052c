// The warning a CurseForge pack leaves when it installed without some of its files (their authors
// allow no third-party download, or the download failed): each file named with its project's page
// and the reason, kept until the player dismisses it or opens the profile.
import type { CurseForgeMissingFile, ProfileSummary } from "../../bridge/generated";
import { Button } from "../../components";
import type { Translator } from "../../i18n";
import { missingFileShown } from "./modsTabRules";

export function MissingFiles({
  t,
  profile,
  files,
  onOpenLink,
  onOpenProfile,
  onDismiss,
}: {
  t: Translator;
  profile: ProfileSummary;
  files: CurseForgeMissingFile[];
  onOpenLink(url: string): void;
  onOpenProfile(): void;
  onDismiss(): void;
}) {
  return (
    <section className="mods-missing-files" role="alert" data-testid="mods-missing-files">
      <p className="mods-missing-files-title">
        {t("mods.modpackMissing.title", { name: profile.name || profile.id, count: String(files.length) })}
      </p>
      <ul>
        {files.map((f) => {
          const shown = missingFileShown(f);
          return (
            <li key={shown.key} data-missing-file={shown.file}>
              <span className="mods-missing-file-name">{shown.file}</span>{" "}
              <a
                href={shown.link}
                target="_blank"
                rel="noreferrer noopener"
                className="mods-desc-link"
                onClick={(e) => {
                  e.preventDefault();
                  onOpenLink(shown.link);
                }}
              >
                {t("mods.modpackMissing.project", { project: shown.project })}
              </a>
              <span className="mods-missing-file-reason">{f.reason}</span>
            </li>
          );
        })}
      </ul>
      <div className="mods-missing-files-actions">
        <Button size="sm" onClick={onOpenProfile} data-testid="mods-missing-open-profile">{t("mods.modpackMissing.openProfile")}</Button>
        <Button size="sm" variant="secondary" onClick={onDismiss} data-testid="mods-missing-dismiss">{t("common.close")}</Button>
      </div>
    </section>
  );
}

import { useEffect, useState } from "react";
import { invoke, logFailure } from "../bridge";
import type { ProfileSummary, VersionListEntry } from "../bridge/generated";
import { useSettings, useTranslator } from "../state/contexts";
import { TabPlaceholder } from "./Placeholder";
import { Button } from "../components";
import { ConsolePanel } from "./console/ConsolePanel";

export interface PlayTabProps {
  profiles: ProfileSummary[];
  selectedProfileId: string | null;
  onPlayProfile: (profile: ProfileSummary) => void;
  onInstallVersion: (version: VersionListEntry) => void;
}

export function PlayTab({ profiles, selectedProfileId, onPlayProfile, onInstallVersion }: PlayTabProps) {
  const t = useTranslator();
  const { settings } = useSettings();
  const showSnapshots = settings?.show_snapshots === true;
  const showAlpha = settings?.show_alpha_versions === true;
  const [versions, setVersions] = useState<VersionListEntry[]>([]);
  useEffect(() => {
    let live = true;
    invoke("fetch_versions_for_loader", { loader: "vanilla", showSnapshots, showAlpha }).then(
      (answer) => live && setVersions(answer.slice(0, 8)),
      (e) => logFailure("fetch_versions_for_loader", e),
    );
    return () => {
      live = false;
    };
  }, [showSnapshots, showAlpha]);
  return (
    <TabPlaceholder title={t("app.sidebar.play")}>
      <ul className="placeholder-list">
        {profiles.map((p) => (
          <li key={p.id} className={p.id === selectedProfileId ? "is-selected" : ""}>
            <span>{p.name}</span>
            <span className="ui-meta">{p.game_version}</span>
            <Button size="sm" onClick={() => onPlayProfile(p)}>{t("app.playAction.play")}</Button>
          </li>
        ))}
      </ul>
      <ul className="placeholder-list" data-testid="play-versions">
        {versions.map((v) => (
          <li key={v.id}>
            <span>{v.id}</span>
            <Button size="sm" variant="secondary" data-install={v.id} onClick={() => onInstallVersion(v)}>
              {t("app.playAction.install")}
            </Button>
          </li>
        ))}
      </ul>
      <ConsolePanel profileId={selectedProfileId} />
    </TabPlaceholder>
  );
}

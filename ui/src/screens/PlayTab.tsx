import { useEffect, useState } from "react";
import { invoke } from "../shell/bridgeClient";
import type { Translator } from "../shell/i18nClient";
import type { ProfileSummary } from "../shell/types";
import { TabPlaceholder } from "./Placeholder";
import { Button } from "../components";

export interface VersionRecord {
  id: string;
  url?: string | null;
  version_type?: string;
}

export interface PlayTabProps {
  t: Translator;
  profiles: ProfileSummary[];
  selectedProfileId: string | null;
  onPlayProfile: (profile: ProfileSummary) => void;
  onInstallVersion: (version: VersionRecord) => void;
  showSnapshots: boolean;
  showAlpha: boolean;
}

export function PlayTab({ t, profiles, selectedProfileId, onPlayProfile, onInstallVersion, showSnapshots, showAlpha }: PlayTabProps) {
  const [versions, setVersions] = useState<VersionRecord[]>([]);
  useEffect(() => {
    let live = true;
    invoke<VersionRecord[]>("fetch_versions_for_loader", { loader: "vanilla", showSnapshots, showAlpha }).then(
      (list) => live && setVersions(Array.isArray(list) ? list.slice(0, 8) : []),
      () => {},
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
    </TabPlaceholder>
  );
}

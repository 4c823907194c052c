import { useTranslator } from "../state/contexts";
import { TabPlaceholder } from "./Placeholder";

export interface ModpackTabProps {
  openedMrpackPath: string | null;
  onOpenedMrpackPathConsumed: () => void;
  requestedProfileSettingsId: string | null;
  onRequestedProfileSettingsApplied: () => void;
}

export function ModpackTab({ openedMrpackPath, requestedProfileSettingsId }: ModpackTabProps) {
  const t = useTranslator();
  return (
    <TabPlaceholder title={t("app.sidebar.modpacks")}>
      {openedMrpackPath ? <p className="ui-meta" data-testid="opened-mrpack">{openedMrpackPath}</p> : null}
      {requestedProfileSettingsId ? (
        <p className="ui-meta" data-testid="requested-profile-settings">{requestedProfileSettingsId}</p>
      ) : null}
    </TabPlaceholder>
  );
}

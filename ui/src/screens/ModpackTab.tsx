import type { Translator } from "../shell/i18nClient";
import { TabPlaceholder } from "./Placeholder";

export interface ModpackTabProps {
  t: Translator;
  openedMrpackPath: string | null;
  onOpenedMrpackPathConsumed: () => void;
  requestedProfileSettingsId: string | null;
  onRequestedProfileSettingsApplied: () => void;
}

export function ModpackTab({ t, openedMrpackPath, requestedProfileSettingsId }: ModpackTabProps) {
  return (
    <TabPlaceholder title={t("app.sidebar.modpacks")}>
      {openedMrpackPath ? <p className="ui-meta" data-testid="opened-mrpack">{openedMrpackPath}</p> : null}
      {requestedProfileSettingsId ? (
        <p className="ui-meta" data-testid="requested-profile-settings">{requestedProfileSettingsId}</p>
      ) : null}
    </TabPlaceholder>
  );
}

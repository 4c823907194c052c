import { useTranslator } from "../state/contexts";
import { TabPlaceholder } from "./Placeholder";

export function RoomsTab({ tabActive }: { tabActive: boolean }) {
  const t = useTranslator();
  return (
    <div className="tab-pane-fill" hidden={!tabActive}>
      <TabPlaceholder title={t("app.sidebar.rooms")} />
    </div>
  );
}

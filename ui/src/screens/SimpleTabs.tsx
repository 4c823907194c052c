import { useTranslator } from "../state/contexts";
import { TabPlaceholder } from "./Placeholder";

export function FriendsTab() {
  const t = useTranslator();
  return <TabPlaceholder title={t("app.sidebar.friends")} />;
}

// The console panel: the chosen profile's game output, live and from earlier runs.
export interface ConsolePanelProps {
  profileId: string | null;
}

export function ConsolePanel({ profileId }: ConsolePanelProps) {
  return <section className="console-panel" data-profile-id={profileId ?? ""} />;
}

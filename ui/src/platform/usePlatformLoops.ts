// Mounts the platform's loops for the life of the main window: the socket, the presence heartbeat,
// the launcher session and the play-time reports.
import { useEffect, useRef } from "react";
import { listen } from "../bridge";
import {
  buildPresenceActivity,
  reportPlaytime,
  startLauncherSessionTracker,
  startPresenceHeartbeat,
  type PresenceInputs,
  type PresenceLaunchContext,
} from "./presence";
import { runPlatformSocket } from "./socket";

// The launch code keeps its context outside React state: it is read at each beat.
export type PlatformLoopInputs = Omit<PresenceInputs, "launch"> & { launch: () => unknown };

function launchContextOf(v: unknown): PresenceLaunchContext | null {
  if (!v || typeof v !== "object") return null;
  const c = v as Record<string, unknown>;
  if (c.kind !== "modpack" && c.kind !== "server" && c.kind !== "room_world") return null;
  return {
    kind: c.kind,
    startedAt: typeof c.startedAt === "string" ? c.startedAt : "",
    serverAddress: typeof c.serverAddress === "string" ? c.serverAddress : null,
    worldName: typeof c.worldName === "string" ? c.worldName : null,
  };
}

export function usePlatformLoops(inputs: PlatformLoopInputs): void {
  // The heartbeat always posts the latest inputs; a change waits for the next beat.
  const latest = useRef(inputs);
  latest.current = inputs;
  useEffect(() => {
    const stops = [
      runPlatformSocket(),
      startPresenceHeartbeat(() => buildPresenceActivity({ ...latest.current, launch: launchContextOf(latest.current.launch()) })),
      startLauncherSessionTracker(),
      listen("playtime-updated", (payload) => reportPlaytime(payload?.delta_seconds)),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);
}

// The room link manager as a React hook, for the rooms tab.
//
// Exports (stable):
// - `useRoomLinks(room, localUserId, handlers)` -> `RoomLinkSnapshot & { reconnectAll }`: one manager
//   for the component's life (ended on unmount); the handlers may change on every render, the latest
//   ones are called.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { PlatformRoom } from "../platform/readers";
import { RoomLinkManager, sumPeerStates, type RoomLinkHandlers, type RoomLinkSnapshot } from "./linkManager";

const NONE: RoomLinkSnapshot = {
  link: sumPeerStates([], new Map()),
  session: null,
  sessions: new Map(),
  peerLinks: new Map(),
  expectedPeerIds: [],
  connectedPeerIds: [],
  offlinePeerIds: [],
};
const subscribeNone = () => () => undefined;
const snapshotNone = () => NONE;

export function useRoomLinks(
  room: PlatformRoom | null,
  localUserId: string | null,
  handlers: RoomLinkHandlers = {},
): RoomLinkSnapshot & { reconnectAll: () => void } {
  const latest = useRef(handlers);
  latest.current = handlers;
  const [manager, setManager] = useState<RoomLinkManager | null>(null);

  useEffect(() => {
    const m = new RoomLinkManager({
      onTunnelOpen: (peer) => latest.current.onTunnelOpen?.(peer),
      onPeerChannelOpen: (peer, connection) => latest.current.onPeerChannelOpen?.(peer, connection),
      onPeerDropped: (peer) => latest.current.onPeerDropped?.(peer),
      onSessionReset: () => latest.current.onSessionReset?.(),
    });
    setManager(m);
    return () => {
      m.dispose();
      setManager(null);
    };
  }, []);

  useEffect(() => {
    manager?.setRoom(room, localUserId);
  }, [manager, room, localUserId]);

  const snapshot = useSyncExternalStore(manager?.subscribe ?? subscribeNone, manager?.getSnapshot ?? snapshotNone);
  const reconnectAll = manager?.reconnectAll ?? noop;
  return { ...snapshot, reconnectAll };
}

const noop = () => undefined;

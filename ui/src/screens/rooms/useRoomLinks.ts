// The selected room's peer links as the tab reads them: one link manager for the life of the tab,
// fed the room and the user, its snapshot read by the views and world sharing.
import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import type { PlatformRoom } from "../../platform/readers";
import { RoomLinkManager } from "../../rooms/linkManager";
import type { SharingConnection } from "../../rooms/sharing";
import type { LinkSummary } from "./roomsRules";

export interface RoomLinks {
  link: LinkSummary;
  expectedPeerIds: readonly string[];
  connectedPeerIds: readonly string[];
  offlinePeerIds: readonly string[];
  connection(peerId: string): SharingConnection | null;
  reconnectAll(): void;
}

export interface RoomLinkHandlers {
  onTunnelOpen(peerId: string): void;
  onPeerChannelOpen(peerId: string, connection: SharingConnection | null): void;
  /** The peer stopped being expected in the same room. */
  onPeerDropped(peerId: string): void;
  /** Every link was dropped (a reconnect of all, another room). */
  onSessionReset(): void;
}

export function useRoomLinks(room: PlatformRoom | null, userId: string, handlers: RoomLinkHandlers): RoomLinks {
  const latest = useRef(handlers);
  latest.current = handlers;
  const manager = useMemo(
    () =>
      new RoomLinkManager({
        onTunnelOpen: (id) => latest.current.onTunnelOpen(id),
        onPeerChannelOpen: (id, c) => latest.current.onPeerChannelOpen(id, c),
        onPeerDropped: (id) => latest.current.onPeerDropped(id),
        onSessionReset: () => latest.current.onSessionReset(),
      }),
    [],
  );
  useEffect(() => () => manager.dispose(), [manager]);
  useEffect(() => manager.setRoom(room, userId || null), [manager, room, userId]);
  const snap = useSyncExternalStore(manager.subscribe, manager.getSnapshot);
  return useMemo(
    () => ({
      link: snap.link,
      expectedPeerIds: snap.expectedPeerIds,
      connectedPeerIds: snap.connectedPeerIds,
      offlinePeerIds: snap.offlinePeerIds,
      // Read at the moment of use: a pump's status event may come between two renders.
      connection: (id: string) => manager.getSnapshot().sessions.get(id) ?? null,
      reconnectAll: manager.reconnectAll,
    }),
    [snap, manager],
  );
}

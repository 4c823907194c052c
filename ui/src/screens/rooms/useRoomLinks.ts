// The selected room's peer links as the tab's views and world sharing read them.
import { useMemo } from "react";
import type { PlatformRoom } from "../../platform/readers";
import { useRoomLinks as useLinkManager } from "../../rooms/useRoomLinks";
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
  const snap = useLinkManager(room, userId || null, handlers);
  const { link, expectedPeerIds, connectedPeerIds, offlinePeerIds, sessions, reconnectAll } = snap;
  return useMemo(
    () => ({ link, expectedPeerIds, connectedPeerIds, offlinePeerIds, connection: (id: string) => sessions.get(id) ?? null, reconnectAll }),
    [link, expectedPeerIds, connectedPeerIds, offlinePeerIds, sessions, reconnectAll],
  );
}

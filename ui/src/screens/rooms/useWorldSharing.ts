// World sharing for the selected room: one controller for the life of the tab, fed the room and
// its links at each action, and the owner's room-world presence context.
import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { invoke } from "../../bridge";
import type { PlatformRoom } from "../../platform/readers";
import { RoomWorldSharing, type SharingView } from "../../rooms/sharing";
import { copyTextToClipboard } from "../console/clipboard";
import type { RoomsTabProps } from "./types";
import { useRoomLinks, type RoomLinks } from "./useRoomLinks";

export function useWorldSharing(
  room: PlatformRoom | null,
  userId: string,
  isOwner: boolean,
  sessionStartedAt: string | null,
  roomOpen: boolean,
  p: RoomsTabProps,
  t: (key: string, params?: Record<string, unknown>) => string,
) {
  const latest = useRef({ room, isOwner, sessionStartedAt, p, t, links: null as RoomLinks | null });
  latest.current = { ...latest.current, room, isOwner, sessionStartedAt, p, t };

  const sharing = useMemo(
    () =>
      new RoomWorldSharing({
        view: (): SharingView => {
          const l = latest.current;
          const links = l.links;
          return {
            isOwner: l.isOwner,
            ownerUserId: l.room?.owner_user_id ?? null,
            roomName: l.room?.name ?? null,
            sessionStartedAt: l.sessionStartedAt,
            linkReady: Boolean(links && links.link.status === "connected" && links.link.channelOpen),
            connectedPeerIds: links?.connectedPeerIds ?? [],
            connection: (id) => links?.connection(id) ?? null,
            accountKind: l.p.minecraftAccountKind,
            gameRunning: l.p.gameStatus === "running",
          };
        },
        notify: (kind, message, options) => latest.current.p.showNotification(kind, message, options),
        t: (key, params) => latest.current.t(key, params),
        launchToServer: (address, options) => latest.current.p.onLaunchToServer(address, options),
        setLaunchContext: (c) => latest.current.p.onRoomLaunchContextChange(c),
        copyText: copyTextToClipboard,
      }),
    [],
  );
  useEffect(() => () => sharing.dispose(), [sharing]);

  const links = useRoomLinks(room, userId, {
    onTunnelOpen: (id) => {
      if (latest.current.isOwner) sharing.onTunnelOpen(id);
    },
    onPeerChannelOpen: (id, c) => sharing.onPeerChannelOpen(id, c),
    onPeerDropped: (id) => sharing.peerGone(id),
    onSessionReset: () => sharing.reset(),
  });
  latest.current.links = links;

  const state = useSyncExternalStore(sharing.subscribe, sharing.snapshot);

  // The machine's LAN address, asked once per room while its view is open.
  const roomId = room?.id ?? null;
  const askedIp = useRef<string | null>(null);
  useEffect(() => {
    if (!roomOpen || !roomId || askedIp.current === roomId) return;
    askedIp.current = roomId;
    sharing.setLocalLanIp(null);
    invoke("get_local_lan_ip").then(
      (ip) => latest.current.room?.id === roomId && sharing.setLocalLanIp(ip ?? null),
      () => sharing.setLocalLanIp(null),
    );
  }, [roomOpen, roomId, sharing]);

  // The owner's room-world context while shared. A member's context (set on joining) is left alone.
  const worldName = room?.name?.trim() || null;
  const ownerShared = isOwner && state.shared;
  useEffect(() => {
    if (!isOwner) return;
    const set = latest.current.p.onRoomLaunchContextChange;
    set(ownerShared ? { kind: "room_world", worldName, startedAt: sessionStartedAt ?? new Date().toISOString() } : null);
    return () => set(null);
  }, [roomId, isOwner, ownerShared, worldName, sessionStartedAt]);

  return { sharing, state, links };
}

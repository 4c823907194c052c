// The rooms tab's state: the signed-in user, the lists, the selected room and its session, the
// forms, and every room action with its toasts. The views only read it and call its actions.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge";
import { useHeads } from "../../components/avatars";
import { getStoredAccessToken } from "../../platform/auth";
import { fetchFriends, sendFriendRequest, type PlatformFriend } from "../../platform/friendsApi";
import type { PlatformRoom } from "../../platform/readers";
import { WS_EVENT } from "../../platform/socket";
import {
  closeRoom,
  createMissingMembersRefreshGate,
  fetchFriendsRooms,
  fetchRoom,
  fetchRoomSession,
  fetchRooms,
  inviteToRoom,
  leaveRoom,
  leaveRoomWhenPageUnloads,
  type RoomSession,
} from "../../rooms/roomsApi";
import { useTranslator } from "../../state/contexts";
import { copyTextToClipboard } from "../console/clipboard";
import { avatarSubjects } from "../friends/friendsRules";
import type { RoomsTabProps } from "./types";
import { isSelfInvite, roomGameKeyOf, type BusyOp } from "./roomFormRules";
import { ROOM_REFRESH_MS, findRoom, gameSettingsKey, isOwnerOf, mergeRoom, presenceRoomContext } from "./roomsRules";
import { useCreateForm, useJoinForm, useRoomGameForm } from "./useRoomForms";
import { useSessionClock } from "./useSessionClock";
import { useSignedInUser } from "./useSignedInUser";

const ROOM_MESSAGES = new Set(["room_created", "room_updated", "room_closed", "room_member_joined", "room_member_left", "room_invite"]);

export type { BusyOp } from "./roomFormRules";

export function useRoomsTab(p: RoomsTabProps) {
  const t = useTranslator();
  const notify = p.showNotification;
  const auth = useSignedInUser();
  const [ownRooms, setOwnRooms] = useState<PlatformRoom[]>([]);
  const [friendsRooms, setFriendsRooms] = useState<PlatformRoom[]>([]);
  const [friends, setFriends] = useState<PlatformFriend[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [viewOpen, setViewOpen] = useState(false);
  const [session, setSession] = useState<RoomSession | null>(null);
  const [busyOp, setBusyOp] = useState<BusyOp>(null);
  const busy = busyOp !== null;

  const selectedRef = useRef<string | null>(null);
  selectedRef.current = selectedId;

  // ---- loading ----
  const reload = useCallback(async () => {
    const [own, theirs, fr] = await Promise.all([
      fetchRooms(),
      fetchFriendsRooms().catch(() => [] as PlatformRoom[]),
      fetchFriends().catch(() => [] as PlatformFriend[]),
    ]);
    setOwnRooms(own);
    setFriendsRooms(theirs);
    setFriends(fr);
    setLoaded(true);
    const sel = selectedRef.current;
    if (sel && !own.some((r) => r.id === sel)) {
      setSelectedId(null);
      setViewOpen(false);
    }
  }, []);

  const refreshRoom = useCallback(async (id: string) => {
    try {
      const room = await fetchRoom(id);
      if (!room) return;
      setOwnRooms((l) => mergeRoom(l, room));
      setFriendsRooms((l) => mergeRoom(l, room));
    } catch {
      // a background refresh fails silently
    }
  }, []);

  const loadSession = useCallback(async (id: string) => {
    const s = await fetchRoomSession(id).catch(() => null);
    if (selectedRef.current === id) setSession(s);
  }, []);

  useEffect(() => {
    if (!auth.token) {
      setOwnRooms([]);
      setFriendsRooms([]);
      setFriends([]);
      setSelectedId(null);
      setViewOpen(false);
      setLoaded(false);
      return;
    }
    let current = true;
    setBusyOp("refresh");
    reload()
      .catch((e) => current && notify("error", errorText(e)))
      .finally(() => current && setBusyOp((op) => (op === "refresh" ? null : op)));
    return () => {
      current = false;
    };
  }, [auth.token, reload, notify]);

  // Socket messages about rooms reload the lists and the selected room.
  useEffect(() => {
    const onMessage = (e: Event) => {
      const type = (e as CustomEvent<{ type?: unknown }>).detail?.type;
      if (typeof type !== "string" || !ROOM_MESSAGES.has(type) || !getStoredAccessToken()) return;
      reload().catch(() => undefined);
      const sel = selectedRef.current;
      if (sel) {
        void refreshRoom(sel);
        void loadSession(sel);
      }
    };
    window.addEventListener(WS_EVENT, onMessage);
    return () => window.removeEventListener(WS_EVENT, onMessage);
  }, [reload, refreshRoom, loadSession]);

  const selectedRoom = useMemo(() => findRoom(ownRooms, friendsRooms, selectedId), [ownRooms, friendsRooms, selectedId]);
  const isOwner = isOwnerOf(selectedRoom, auth.userId);
  const roomOpen = viewOpen && selectedRoom !== null;

  // The session of the selected room.
  useEffect(() => {
    setSession(null);
    if (auth.token && selectedId) void loadSession(selectedId);
  }, [auth.token, selectedId, loadSession]);

  // The open room: refreshed at once and every 30 s.
  useEffect(() => {
    if (!roomOpen || !selectedId) return;
    void refreshRoom(selectedId);
    const timer = setInterval(() => void refreshRoom(selectedId), ROOM_REFRESH_MS);
    return () => clearInterval(timer);
  }, [roomOpen, selectedId, refreshRoom]);

  // A room that counts two or more members but lists fewer is asked again, at most every 30 s.
  const [missingMembersGate] = useState(() => createMissingMembersRefreshGate());
  useEffect(() => {
    if (roomOpen && selectedRoom && missingMembersGate(selectedRoom)) void refreshRoom(selectedRoom.id);
  }, [roomOpen, selectedRoom, refreshRoom, missingMembersGate]);

  const clock = useSessionClock(p.tabActive);

  // A member with a room open leaves it when the page unloads (not when it is merely hidden).
  useEffect(() => {
    if (!roomOpen || !selectedRoom || isOwner) return;
    const id = selectedRoom.id;
    return leaveRoomWhenPageUnloads(() => id);
  }, [roomOpen, selectedRoom, isOwner]);

  // ---- presence ----
  const sessionStartedAt = session?.started_at ?? selectedRoom?.session_started_at ?? null;
  const presence = useMemo(() => presenceRoomContext(selectedRoom, auth.userId, sessionStartedAt), [selectedRoom, auth.userId, sessionStartedAt]);
  const presenceKey = JSON.stringify(presence);
  const onPresence = useRef(p.onPresenceContextChange);
  onPresence.current = p.onPresenceContextChange;
  useEffect(() => {
    onPresence.current?.(presenceKey === "null" ? null : (JSON.parse(presenceKey) as typeof presence));
  }, [presenceKey]);
  useEffect(() => () => onPresence.current?.(null), []);

  // ---- game settings of a room ----
  const lastApplied = useRef<string | null>(null);
  const applyGame = useRef((room: PlatformRoom | null) => {
    const g = gameSettingsKey(room);
    if (!g || g.key === lastApplied.current) return;
    lastApplied.current = g.key;
    applyHandler.current?.({ loader: g.loader, gameVersion: g.gameVersion });
    notifyRef.current("info", tRef.current("rooms.toast.versionApplied", { version: `${g.loader} ${g.gameVersion}` }));
  }).current;
  const applyHandler = useRef(p.onApplyRoomGameSettings);
  applyHandler.current = p.onApplyRoomGameSettings;
  const notifyRef = useRef(notify);
  notifyRef.current = notify;
  const tRef = useRef(t);
  tRef.current = t;
  const gameKey = roomOpen && selectedRoom ? roomGameKeyOf(selectedRoom) : null;
  useEffect(() => {
    if (gameKey && selectedRoom) applyGame(selectedRoom);
    // only a change of the open room's id, loader or version applies again
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [gameKey]);

  // ---- actions ----
  const run = useCallback(
    async (op: Exclude<BusyOp, null>, body: () => Promise<void>) => {
      setBusyOp(op);
      try {
        await body();
      } catch (e) {
        notify("error", errorText(e));
      } finally {
        setBusyOp(null);
      }
    },
    [notify],
  );

  const openRoom = useCallback(
    (room: PlatformRoom) => {
      setSelectedId(room.id);
      setViewOpen(true);
      applyGame(room);
    },
    [applyGame],
  );

  const enterRoom = useCallback(
    async (room: PlatformRoom) => {
      await reload().catch(() => undefined);
      openRoom(room);
    },
    [reload, openRoom],
  );


  const create = useCreateForm(notify, t, run, enterRoom);
  const { joinForm, joinFriendRoom } = useJoinForm(notify, t, run, enterRoom);
  const game = useRoomGameForm(selectedRoom, roomOpen && isOwner, notify, t, run, applyGame, setOwnRooms, setFriendsRooms);

  const closeView = () => setViewOpen(false);
  // Leaving and closing both end with the room gone from the view and the selection.
  const exitRoom = (call: (id: string) => Promise<void>, toastKey: string) =>
    selectedRoom &&
    run("action", async () => {
      await call(selectedRoom.id);
      notify("info", t(toastKey));
      setViewOpen(false);
      setSelectedId(null);
      await reload();
    });
  const leave = () => exitRoom((id) => leaveRoom(id), "rooms.toast.left");
  const close = () => exitRoom(closeRoom, "rooms.toast.closed");
  const kick = (userId: string) =>
    selectedRoom &&
    run("action", async () => {
      await leaveRoom(selectedRoom.id, userId);
      notify("info", t("rooms.toast.kicked"));
      await reload();
    });
  const [inviteNickname, setInviteNickname] = useState("");
  const invite = async (nickname: string) => {
    const nick = nickname.trim();
    if (!nick || !selectedRoom) return;
    if (isSelfInvite(nick, auth.nickname)) return notify("warning", t("rooms.toast.cannotInviteSelf"));
    await run("action", async () => {
      await inviteToRoom(selectedRoom.id, nick);
      notify("success", t("rooms.toast.invited"));
      setInviteNickname("");
      await reload();
    });
  };
  const addFriend = (nickname: string) =>
    run("action", async () => {
      const r = await sendFriendRequest(nickname.trim());
      if (r.already_exists) notify("info", t("friends.toast.requestExists"));
      else notify("success", t("friends.toast.requestSent"));
      await reload();
    });
  const refresh = () => run("refresh", reload);

  // One head per person across both lists and the friends, shared by the rows and the room view.
  const people = useMemo(() => avatarSubjects(friends, [], [...ownRooms, ...friendsRooms]), [friends, ownRooms, friendsRooms]);
  const heads = useHeads(people);

  const copy = async (text: string, toastKey: string) => {
    if (await copyTextToClipboard(text)) notify("success", t(toastKey), { sound: false });
    else notify("error", text);
  };

  return {
    t,
    auth,
    ownRooms,
    friendsRooms,
    friends,
    loaded,
    selectedRoom,
    roomOpen,
    isOwner,
    session,
    sessionStartedAt,
    busy,
    busyOp,
    clock,
    heads,
    openRoom,
    closeView,
    refresh,
    create,
    joinForm,
    joinFriendRoom,
    game,
    leave,
    close,
    kick,
    invite,
    inviteNickname,
    setInviteNickname,
    addFriend,
    copy,
  };
}

export type RoomsTabModel = ReturnType<typeof useRoomsTab>;

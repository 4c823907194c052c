// The rooms tab's state: the signed-in user, the lists, the selected room and its session, the
// forms, and every room action with its toasts. The views only read it and call its actions.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke } from "../../bridge";
import { useHeads } from "../../components/avatars";
import { API_AUTH_CHANGED_EVENT, getStoredAccessToken, getStoredNickname, tokenSubject } from "../../platform/auth";
import { fetchFriends, sendFriendRequest, type PlatformFriend } from "../../platform/friendsApi";
import type { PlatformRoom } from "../../platform/readers";
import { WS_EVENT } from "../../platform/socket";
import {
  closeRoom,
  createMissingMembersRefreshGate,
  createRoom,
  fetchFriendsRooms,
  fetchRoom,
  fetchRoomSession,
  fetchRooms,
  inviteToRoom,
  joinRoom,
  leaveRoom,
  leaveRoomWhenPageUnloads,
  updateRoom,
  type RoomSession,
} from "../../rooms/roomsApi";
import { useTranslator } from "../../state/contexts";
import { copyTextToClipboard } from "../console/clipboard";
import { avatarSubjects } from "../friends/friendsRules";
import type { RoomsTabProps } from "./types";
import {
  ROOM_REFRESH_MS,
  findRoom,
  gameSettingsKey,
  isOwnerOf,
  isRoomLoader,
  keepChoice,
  mergeRoom,
  passwordAcceptable,
  presenceRoomContext,
  versionOptionsOf,
  type RoomLoader,
  type VersionOption,
} from "./roomsRules";

const ROOM_MESSAGES = new Set(["room_created", "room_updated", "room_closed", "room_member_joined", "room_member_left", "room_invite"]);

export type BusyOp = "create" | "join" | `join:${string}` | "refresh" | "update-game" | "action" | null;

function readAuth() {
  const token = getStoredAccessToken();
  return { token, userId: token ? tokenSubject(token) : "", nickname: getStoredNickname() ?? "" };
}

export async function loadVersionOptions(loader: string): Promise<VersionOption[]> {
  if (loader === "forge") return versionOptionsOf(loader, await invoke("fetch_forge_versions"));
  if (loader === "neoforge") return versionOptionsOf(loader, await invoke("fetch_neoforge_versions"));
  return versionOptionsOf(loader, await invoke("fetch_versions_for_loader", { loader, showSnapshots: false, showAlpha: false }));
}

/** A loader's version list for a form: reloaded when the loader changes while `active`. */
function useVersionList(loader: string, active: boolean, onFail: (e: unknown) => void) {
  const [options, setOptions] = useState<VersionOption[]>([]);
  const [loading, setLoading] = useState(false);
  const fail = useRef(onFail);
  fail.current = onFail;
  useEffect(() => {
    if (!active) return;
    let current = true;
    setLoading(true);
    loadVersionOptions(loader)
      .then(
        (list) => current && setOptions(list),
        (e) => {
          if (!current) return;
          setOptions([]);
          fail.current(e);
        },
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [loader, active]);
  return { options, loading };
}

export function useRoomsTab(p: RoomsTabProps) {
  const t = useTranslator();
  const notify = p.showNotification;
  const [auth, setAuth] = useState(readAuth);
  const [ownRooms, setOwnRooms] = useState<PlatformRoom[]>([]);
  const [friendsRooms, setFriendsRooms] = useState<PlatformRoom[]>([]);
  const [friends, setFriends] = useState<PlatformFriend[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [viewOpen, setViewOpen] = useState(false);
  const [session, setSession] = useState<RoomSession | null>(null);
  const [busyOp, setBusyOp] = useState<BusyOp>(null);
  const busy = busyOp !== null;
  const [clock, setClock] = useState(() => Date.now());

  // ---- the signed-in user ----
  useEffect(() => {
    const update = () => setAuth((old) => {
      const next = readAuth();
      return old.token === next.token && old.nickname === next.nickname ? old : next;
    });
    window.addEventListener(API_AUTH_CHANGED_EVENT, update);
    window.addEventListener("storage", update);
    return () => {
      window.removeEventListener(API_AUTH_CHANGED_EVENT, update);
      window.removeEventListener("storage", update);
    };
  }, []);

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

  // The clock for session durations, while the tab shows and the page is visible.
  useEffect(() => {
    if (!p.tabActive) return;
    let timer: ReturnType<typeof setInterval> | null = null;
    const start = () => {
      if (timer || document.visibilityState === "hidden") return;
      setClock(Date.now());
      timer = setInterval(() => setClock(Date.now()), 1_000);
    };
    const stop = () => {
      if (timer) clearInterval(timer);
      timer = null;
    };
    const onVisibility = () => (document.visibilityState === "hidden" ? stop() : start());
    start();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      stop();
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [p.tabActive]);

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
  const gameKey = roomOpen && selectedRoom ? `${selectedRoom.id}\n${selectedRoom.loader ?? ""}\n${selectedRoom.game_version ?? ""}` : null;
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

  // Create form
  const [createOpen, setCreateOpen] = useState(false);
  const [createName, setCreateName] = useState("");
  const [createLoader, setCreateLoader] = useState<RoomLoader>("vanilla");
  const [createVersion, setCreateVersion] = useState("");
  const [createVisibility, setCreateVisibility] = useState<"public" | "private">("public");
  const [createPassword, setCreatePassword] = useState("");
  const createList = useVersionList(createLoader, createOpen, (e) => notify("error", errorText(e)));
  useEffect(() => {
    if (createOpen) setCreateVersion((v) => keepChoice(createList.options, v));
  }, [createOpen, createList.options]);

  const openCreate = () => {
    setCreateName("");
    setCreateLoader("vanilla");
    setCreateVersion("");
    setCreateVisibility("public");
    setCreatePassword("");
    setCreateOpen(true);
  };
  const chooseVisibility = (v: "public" | "private") => {
    setCreateVisibility(v);
    if (v === "public") setCreatePassword("");
  };
  const submitCreate = async () => {
    if (!getStoredAccessToken()) return notify("warning", t("rooms.toast.signInFirst"));
    if (createVisibility === "private" && !passwordAcceptable(createPassword)) return notify("warning", t("rooms.toast.passwordRequired"));
    if (!createVersion) return notify("warning", t("rooms.toast.versionRequired"));
    await run("create", async () => {
      const room = await createRoom({
        name: createName.trim() || undefined,
        visibility: createVisibility,
        password: createVisibility === "private" ? createPassword.trim() : undefined,
        gameVersion: createVersion,
        loader: createLoader,
      });
      notify("success", t("rooms.toast.created"));
      setCreateOpen(false);
      await enterRoom(room);
    });
  };

  // Join form
  const [joinOpen, setJoinOpen] = useState(false);
  const [joinTarget, setJoinTarget] = useState("");
  const [joinPassword, setJoinPassword] = useState("");
  const join = async (target: string, password: string | null, op: Exclude<BusyOp, null>) => {
    await run(op, async () => {
      const room = await joinRoom(target, password);
      notify("success", t("rooms.toast.joined"));
      setJoinTarget("");
      setJoinPassword("");
      setJoinOpen(false);
      await enterRoom(room);
    });
  };
  const submitJoin = async () => {
    const target = joinTarget.trim();
    const password = joinPassword.trim();
    if (!target && !password) return;
    // A private room's password alone names it.
    if (!target) await join(password, null, "join");
    else await join(target, password, "join");
  };
  const joinFriendRoom = (room: PlatformRoom) => join(room.id, null, `join:${room.id}`);

  // Room game form (owner)
  const [gameLoader, setGameLoader] = useState<RoomLoader>("vanilla");
  const [gameVersion, setGameVersion] = useState("");
  const gameList = useVersionList(gameLoader, roomOpen && isOwner, () => undefined);
  const roomGameKey = selectedRoom ? `${selectedRoom.id}\n${selectedRoom.loader ?? ""}\n${selectedRoom.game_version ?? ""}` : "";
  useEffect(() => {
    if (!selectedRoom) return;
    const loader = selectedRoom.loader?.trim() ?? "";
    setGameLoader(isRoomLoader(loader) ? loader : "vanilla");
    setGameVersion(selectedRoom.game_version?.trim() ?? "");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [roomGameKey]);
  useEffect(() => {
    if (gameList.options.length > 0) setGameVersion((v) => keepChoice(gameList.options, v, v));
  }, [gameList.options]);
  const saveGame = async () => {
    if (!selectedRoom) return;
    if (!gameVersion) return notify("warning", t("rooms.toast.versionRequired"));
    await run("update-game", async () => {
      const room = await updateRoom(selectedRoom.id, { gameVersion, loader: gameLoader });
      if (room) {
        setOwnRooms((l) => mergeRoom(l, room));
        setFriendsRooms((l) => mergeRoom(l, room));
        applyGame(room);
      }
      notify("success", t("rooms.toast.gameUpdated"));
    });
  };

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
    if (auth.nickname && nick.toLowerCase() === auth.nickname.trim().toLowerCase()) return notify("warning", t("rooms.toast.cannotInviteSelf"));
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
    create: {
      open: createOpen,
      setOpen: setCreateOpen,
      openForm: openCreate,
      name: createName,
      setName: setCreateName,
      loader: createLoader,
      setLoader: setCreateLoader,
      version: createVersion,
      setVersion: setCreateVersion,
      options: createList.options,
      optionsLoading: createList.loading,
      visibility: createVisibility,
      chooseVisibility,
      password: createPassword,
      setPassword: setCreatePassword,
      submit: submitCreate,
    },
    joinForm: { open: joinOpen, setOpen: setJoinOpen, target: joinTarget, setTarget: setJoinTarget, password: joinPassword, setPassword: setJoinPassword, submit: submitJoin },
    joinFriendRoom,
    game: { loader: gameLoader, setLoader: setGameLoader, version: gameVersion, setVersion: setGameVersion, options: gameList.options, loading: gameList.loading, save: saveGame },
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

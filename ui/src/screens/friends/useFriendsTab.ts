// The friends tab's state: the lists from the platform service, kept in step with the sign-in and
// the platform socket, the head pictures of the people shown, and the tab's actions.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useHeads } from "../../components/avatars";
import { useLanguage } from "../../state/contexts";
import { API_AUTH_CHANGED_EVENT, getStoredAccessToken, getStoredNickname, tokenSubject } from "../../platform/auth";
import {
  acceptFriendRequest,
  fetchFriendRequests,
  fetchFriends,
  fetchFriendsRooms,
  joinRoom,
  rejectFriendRequest,
  removeFriend,
  sendFriendRequest,
  type IncomingFriendRequest,
  type PlatformFriend,
} from "../../platform/friendsApi";
import { fetchFriendsPresence } from "../../platform/presence";
import type { FriendPresence, PlatformRoom, SocketMessage } from "../../platform/readers";
import { WS_EVENT } from "../../platform/socket";
import type { ShowNotification } from "../host";
import {
  applyPresenceMessage,
  avatarSubjects,
  errorText,
  friendSections,
  isOnline,
  isOwnNickname,
  onlineCount,
  roomsByUser,
  socketReaction,
  visibleFriendRooms,
  type FriendsFilter,
} from "./friendsRules";

export const CLOCK_TICK_MS = 1_000;

export interface FriendLists {
  friends: PlatformFriend[];
  requests: IncomingFriendRequest[];
  presence: ReadonlyMap<string, FriendPresence>;
  rooms: PlatformRoom[];
}
const EMPTY: FriendLists = { friends: [], requests: [], presence: new Map(), rooms: [] };

/** Friends, requests, presence and friends' rooms together; presence and rooms may fail alone. */
export async function loadFriendLists(): Promise<FriendLists> {
  const [friends, requests, presence, rooms] = await Promise.all([
    fetchFriends(),
    fetchFriendRequests(),
    fetchFriendsPresence().catch(() => [] as FriendPresence[]),
    fetchFriendsRooms().catch(() => [] as PlatformRoom[]),
  ]);
  return { friends, requests, presence: new Map(presence.map((p) => [p.user_id, p])), rooms };
}

/** The stored access token, followed across sign-in, sign-out, renewals and other windows. */
function useStoredToken(): string | null {
  const [token, setToken] = useState(getStoredAccessToken);
  useEffect(() => {
    const update = () => setToken(getStoredAccessToken());
    window.addEventListener(API_AUTH_CHANGED_EVENT, update);
    window.addEventListener("storage", update);
    return () => {
      window.removeEventListener(API_AUTH_CHANGED_EVENT, update);
      window.removeEventListener("storage", update);
    };
  }, []);
  return token;
}

/** What the two groups of buttons are doing: the accept and decline group, and the rest. */
type Group = "main" | "requests";
type Running = Record<Group, string | null>;

export interface ProfileTarget {
  friend: PlatformFriend;
  online: boolean | null;
}

export function useFriendsTab({ showNotification, onOpenRooms }: { showNotification: ShowNotification; onOpenRooms: () => void }) {
  const { t } = useLanguage();
  const token = useStoredToken();
  const signedIn = token !== null;
  const ownId = tokenSubject(token);
  const [lists, setLists] = useState<FriendLists>(EMPTY);
  const [loading, setLoading] = useState(false);
  const [running, setRunning] = useState<Running>({ main: null, requests: null });
  const [addText, setAddText] = useState("");
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<FriendsFilter>("all");
  const [now, setNow] = useState(Date.now);
  const [profile, setProfile] = useState<ProfileTarget | null>(null);

  // Answers that land after the tab closed, or after the player signed out or another player signed
  // in, are dropped. Renewals keep the session: they change the token, not its subject.
  const alive = useRef(true);
  const tokenNow = useRef(token);
  tokenNow.current = token;
  const session = () => (tokenNow.current ? tokenSubject(tokenNow.current) || tokenNow.current : null);
  const busyNow = useRef({ loading, running });
  busyNow.current = { loading, running };
  const notify = useRef(showNotification);
  notify.current = showNotification;
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  /** Whether an answer asked for in `asked` may still be shown. */
  const stillFor = (asked: string | null) => alive.current && asked !== null && session() === asked;

  const reload = useCallback(async () => {
    const asked = session();
    const next = await loadFriendLists();
    if (stillFor(asked)) setLists(next);
  }, []);

  useEffect(() => {
    if (!token) {
      setLists(EMPTY);
      setLoading(false);
      return;
    }
    setLoading(true);
    reload()
      .catch((e) => alive.current && notify.current("error", errorText(e)))
      .finally(() => alive.current && setLoading(false));
  }, [token, reload]);

  useEffect(() => {
    if (!signedIn) return;
    const timer = setInterval(() => setNow(Date.now()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, [signedIn]);

  useEffect(() => {
    if (!signedIn) return;
    const onFrame = (e: Event) => {
      const message = (e as CustomEvent<SocketMessage | null>).detail;
      if (!message || typeof message.type !== "string") return;
      const reaction = socketReaction(message.type);
      if (reaction === "presence") {
        setLists((l) => {
          const presence = applyPresenceMessage(l.presence, message);
          return presence ? { ...l, presence } : l;
        });
      } else if (reaction === "reload") {
        reload().catch(() => undefined);
      } else if (reaction === "rooms") {
        const asked = session();
        fetchFriendsRooms().then(
          (rooms) => stillFor(asked) && setLists((l) => ({ ...l, rooms })),
          () => undefined,
        );
      }
    };
    window.addEventListener(WS_EVENT, onFrame);
    return () => window.removeEventListener(WS_EVENT, onFrame);
  }, [signedIn, reload]);

  // Heads for everyone shown who has an Ely.by name or a Minecraft uuid, each identity once.
  const subjects = useMemo(() => avatarSubjects(lists.friends, lists.requests, lists.rooms), [lists.friends, lists.requests, lists.rooms]);
  const avatars = useHeads(subjects);

  const run = useCallback(async (group: Group, action: string, body: () => Promise<void>) => {
    if (!tokenNow.current) return;
    const busy = busyNow.current;
    if (busy.loading || busy.running[group] !== null) return;
    busyNow.current = { ...busy, running: { ...busy.running, [group]: action } };
    setRunning((r) => ({ ...r, [group]: action }));
    try {
      await body();
    } catch (e) {
      if (alive.current) notify.current("error", errorText(e));
    } finally {
      if (alive.current) setRunning((r) => ({ ...r, [group]: null }));
    }
  }, []);

  const add = useCallback(() => {
    if (!tokenNow.current) {
      notify.current("warning", t("friends.toast.signInFirst"));
      return;
    }
    const nickname = addText.trim();
    if (!nickname) return;
    // Read at the moment: the nickname is stored after the tokens, without an event of its own.
    if (isOwnNickname(nickname, getStoredNickname())) {
      notify.current("warning", t("friends.toast.cannotAddSelf"));
      return;
    }
    void run("main", "add", async () => {
      const { already_exists } = await sendFriendRequest(nickname);
      if (!alive.current) return;
      if (already_exists) notify.current("info", t("friends.toast.requestExists"));
      else notify.current("success", t("friends.toast.requestSent"));
      setAddText("");
    });
  }, [addText, run, t]);

  const accept = useCallback(
    (request: IncomingFriendRequest) =>
      void run("requests", `accept:${request.request_id}`, async () => {
        await acceptFriendRequest(request.request_id);
        if (alive.current) notify.current("success", t("friends.toast.requestAccepted"));
        await reload();
      }),
    [run, reload, t],
  );

  const decline = useCallback(
    (request: IncomingFriendRequest) =>
      void run("requests", `reject:${request.request_id}`, async () => {
        await rejectFriendRequest(request.request_id);
        if (alive.current) notify.current("info", t("friends.toast.requestRejected"));
        const asked = session();
        const requests = await fetchFriendRequests();
        if (stillFor(asked)) setLists((l) => ({ ...l, requests }));
      }),
    [run, t],
  );

  const remove = useCallback(
    (friend: PlatformFriend) => {
      const busy = busyNow.current;
      if (!tokenNow.current || busy.loading || busy.running.main !== null) return;
      if (!window.confirm(t("friends.removeConfirm", { nick: friend.nickname }))) return;
      void run("main", `remove:${friend.user_id}`, async () => {
        await removeFriend(friend.user_id);
        if (alive.current) notify.current("info", t("friends.toast.removed"));
        await reload();
      });
    },
    [run, reload, t],
  );

  const refresh = useCallback(() => void run("main", "refresh", reload), [run, reload]);

  const join = useCallback(
    (room: PlatformRoom) =>
      void run("main", `join:${room.id}`, async () => {
        await joinRoom(room.id);
        if (!alive.current) return;
        notify.current("success", t("rooms.toast.joined"));
        onOpenRooms();
      }),
    [run, onOpenRooms, t],
  );

  const rooms = useMemo(() => visibleFriendRooms(lists.rooms, ownId), [lists.rooms, ownId]);
  const roomOf = useMemo(() => roomsByUser(rooms), [rooms]);
  const sections = useMemo(() => friendSections(lists.friends, lists.presence, search, filter), [lists.friends, lists.presence, search, filter]);
  const online = onlineCount(lists.friends, lists.presence);

  const openProfile = useCallback(
    (friend: PlatformFriend) => setProfile({ friend, online: lists.presence.has(friend.user_id) ? isOnline(lists.presence, friend.user_id) : null }),
    [lists.presence],
  );

  return {
    signedIn,
    ownId,
    lists,
    avatars,
    loading,
    running,
    mainBusy: loading || running.main !== null,
    requestsBusy: loading || running.requests !== null,
    addText,
    setAddText,
    search,
    setSearch,
    filter,
    setFilter,
    now,
    rooms,
    roomOf,
    sections,
    online,
    profile,
    openProfile,
    closeProfile: () => setProfile(null),
    add,
    accept,
    decline,
    remove,
    refresh,
    join,
  };
}

export type FriendsTabState = ReturnType<typeof useFriendsTab>;

// The friends tab: sign-in gate, the add row, four figures, the friends list with search and
// filter, incoming requests and friends' rooms, and the profile card of a chosen friend.
import { useRef, type ReactNode } from "react";
import { Button, EmptyState, ListRowSkeleton, NicknameWithBadge, SignInPrompt, TextInput } from "../../components";
import { avatarIdentityKey } from "../../components/avatars";
import { useLanguage } from "../../state/contexts";
import type { IncomingFriendRequest, PlatformFriend } from "../../platform/friendsApi";
import type { PlatformRoom } from "../../platform/readers";
import { elapsedSeconds, lastSeenText, presenceStatusText, sessionPlaytimeText } from "../../platform/socialText";
import type { ShowNotification } from "../host";
import { FriendAvatar } from "./FriendAvatar";
import { memberStack, roomOwner, roomTitle, type FriendsFilter } from "./friendsRules";
import { useFriendsTab, type FriendsTabState } from "./useFriendsTab";
import { UserProfileCard } from "./UserProfileCard";
import "../../styles/friends.css";

export interface FriendsTabProps {
  showNotification: ShowNotification;
  onOpenRooms: () => void;
  onOpenAccounts: () => void;
  /** The achievements shown on a friend's profile card. */
  renderAchievements?: (userId: string) => ReactNode;
}

type S = FriendsTabState;

const avatarOf = (s: S, who: { nickname: string; ely_username: string | null; mc_uuid: string | null }) => s.avatars.get(avatarIdentityKey(who)) ?? null;

function Stat({ label, value, hint, id }: { label: string; value: number; hint: string; id: string }) {
  return (
    <div className="glass-inset friends-stat" data-testid={`friends-stat-${id}`}>
      <span className="ui-caption">{label}</span>
      <span className="friends-stat-value">{value}</span>
      <span className="ui-caption friends-stat-hint">{hint}</span>
    </div>
  );
}

function Stats({ s }: { s: S }) {
  const { t } = useLanguage();
  const total = s.lists.friends.length;
  const requests = s.lists.requests.length;
  return (
    <div className="friends-stats">
      <Stat id="friends" label={t("friends.statFriends")} value={total} hint={t("friends.statFriendsHint")} />
      <Stat id="online" label={t("friends.statOnline")} value={s.online} hint={t("friends.friendsOnline", { online: s.online, total })} />
      <Stat
        id="requests"
        label={t("friends.statRequests")}
        value={requests}
        hint={requests ? t("friends.incomingCount", { count: requests }) : t("friends.noIncoming")}
      />
      <Stat id="rooms" label={t("friends.statRooms")} value={s.rooms.length} hint={t("friends.statRoomsHint")} />
    </div>
  );
}

function FriendRow({ s, friend }: { s: S; friend: PlatformFriend }) {
  const { t, language } = useLanguage();
  const presence = s.lists.presence.get(friend.user_id);
  const online = presence?.online === true;
  const status = online
    ? presenceStatusText(presence, t)
    : presence?.last_seen
      ? lastSeenText(presence.last_seen, language, t, s.now)
      : t("friends.lastSeenNever");
  const room = s.roomOf.get(friend.user_id) ?? null;
  const removing = s.running.main === `remove:${friend.user_id}`;
  const joining = room !== null && s.running.main === `join:${room.id}`;
  return (
    <li className="glass-inset friends-row" data-testid="friend-row" data-user-id={friend.user_id}>
      <button type="button" className="friends-row-main" title={t("friends.viewProfile")} onClick={() => s.openProfile(friend)}>
        <FriendAvatar nickname={friend.nickname} src={avatarOf(s, friend)} online={online} />
        <span className="friends-row-text">
          <NicknameWithBadge nickname={friend.nickname} isSponsor={friend.is_sponsor} className="ui-body friends-row-name" />
          <span className="ui-caption friends-row-status" data-testid="friend-status">
            {status}
          </span>
          {room ? (
            <span className="ui-caption friends-row-room" data-testid="friend-room">
              {t("friends.inRoom")} · {t("rooms.players", { count: room.member_count, max: room.max_players })}
            </span>
          ) : null}
        </span>
      </button>
      <span className="friends-row-actions">
        {room && room.status === "open" ? (
          <Button size="sm" variant="sky" loading={joining} loadingLabel={t("rooms.joining")} disabled={s.mainBusy && !joining} onClick={() => s.join(room)} data-testid="friend-join">
            {t("rooms.joinFriendRoom")}
          </Button>
        ) : null}
        <Button size="sm" variant="ghost" loading={removing} disabled={s.mainBusy && !removing} onClick={() => s.remove(friend)} data-testid="friend-remove">
          {t("friends.remove")}
        </Button>
      </span>
    </li>
  );
}

function Section({ s, title, friends, id }: { s: S; title: string; friends: PlatformFriend[]; id: string }) {
  if (friends.length === 0) return null;
  return (
    <div className="friends-section" data-testid={`friends-section-${id}`}>
      <div className="ui-caption friends-section-title">
        {title} · {friends.length}
      </div>
      <ul className="friends-list">
        {friends.map((f) => (
          <FriendRow key={f.user_id} s={s} friend={f} />
        ))}
      </ul>
    </div>
  );
}

function FriendsPanel({ s, onFocusAdd }: { s: S; onFocusAdd: () => void }) {
  const { t } = useLanguage();
  const total = s.lists.friends.length;
  const counts: Record<FriendsFilter, number> = { all: total, online: s.online, offline: total - s.online };
  const labels: Record<FriendsFilter, string> = { all: t("friends.filterAll"), online: t("friends.filterOnline"), offline: t("friends.filterOffline") };
  const shown = s.sections.online.length + s.sections.offline.length;
  let body: ReactNode;
  if (total === 0 && s.loading) {
    body = (
      <div className="friends-skeletons" data-testid="friends-loading">
        <ListRowSkeleton />
        <ListRowSkeleton />
        <ListRowSkeleton />
      </div>
    );
  } else if (total === 0) {
    body = (
      <EmptyState
        compact
        title={t("friends.emptyTitle")}
        description={t("friends.emptyBody")}
        action={
          <Button size="sm" onClick={onFocusAdd} data-testid="friends-empty-add">
            {t("friends.emptyFocusAdd")}
          </Button>
        }
      />
    );
  } else if (shown === 0) {
    body = <p className="ui-meta friends-none" data-testid="friends-no-results">{t("friends.noSearchResults")}</p>;
  } else {
    body = (
      <>
        <Section s={s} id="online" title={t("friends.onlineSection")} friends={s.sections.online} />
        <Section s={s} id="offline" title={t("friends.offlineSection")} friends={s.sections.offline} />
      </>
    );
  }
  return (
    <section className="glass-panel friends-panel friends-main" data-testid="friends-panel">
      <div className="friends-panel-head">
        <h3 className="ui-section">{t("friends.yourFriends")}</h3>
        <span className="ui-caption">{t("friends.friendsOnline", { online: s.online, total })}</span>
      </div>
      {total > 0 ? (
        <div className="friends-toolbar">
          <TextInput value={s.search} onChange={(e) => s.setSearch(e.target.value)} placeholder={t("friends.searchPlaceholder")} data-testid="friends-search" />
          <div className="friends-chips" role="group">
            {(["all", "online", "offline"] as const).map((f) => (
              <button
                key={f}
                type="button"
                className={`glass-chip friends-chip ${s.filter === f ? "accent-chip is-active" : ""}`}
                aria-pressed={s.filter === f}
                onClick={() => s.setFilter(f)}
                data-testid={`friends-filter-${f}`}
              >
                {labels[f]} · {counts[f]}
              </button>
            ))}
          </div>
        </div>
      ) : null}
      <div className="friends-panel-body custom-scrollbar">{body}</div>
      {total === 0 && !s.loading ? (
        <div className="friends-howto-title ui-caption">{t("friends.howToTitle")}</div>
      ) : null}
      {total === 0 && !s.loading ? (
        <ol className="friends-howto" data-testid="friends-howto">
          {[1, 2, 3, 4].map((n) => (
            <li key={n} className="ui-caption">
              <span className="friends-howto-step">{n}</span>
              {t(`friends.howToStep${n}`)}
            </li>
          ))}
        </ol>
      ) : null}
    </section>
  );
}

function RequestRow({ s, request }: { s: S; request: IncomingFriendRequest }) {
  const { t, language } = useLanguage();
  const accepting = s.running.requests === `accept:${request.request_id}`;
  const rejecting = s.running.requests === `reject:${request.request_id}`;
  const who = { nickname: request.from_nickname, ely_username: request.from_ely_username, mc_uuid: request.from_mc_uuid };
  return (
    <li className="glass-inset friends-request" data-testid="friend-request" data-request-id={request.request_id}>
      <FriendAvatar nickname={request.from_nickname} src={avatarOf(s, who)} size={32} />
      <span className="friends-row-text">
        <NicknameWithBadge nickname={request.from_nickname} isSponsor={request.from_is_sponsor} className="ui-body" />
        <span className="ui-caption">{lastSeenText(request.created_at, language, t, s.now)}</span>
      </span>
      <span className="friends-row-actions">
        <Button size="sm" variant="emerald" loading={accepting} disabled={s.requestsBusy && !accepting} onClick={() => s.accept(request)} data-testid="request-accept">
          {t("friends.accept")}
        </Button>
        <Button size="sm" variant="ghost" loading={rejecting} disabled={s.requestsBusy && !rejecting} onClick={() => s.decline(request)} data-testid="request-reject">
          {t("friends.reject")}
        </Button>
      </span>
    </li>
  );
}

function RequestsPanel({ s }: { s: S }) {
  const { t } = useLanguage();
  const requests = s.lists.requests;
  return (
    <section className="glass-panel friends-panel" data-testid="requests-panel">
      <div className="friends-panel-head">
        <h3 className="ui-section">{t("friends.incomingTitle")}</h3>
        <span className="ui-caption">{requests.length}</span>
      </div>
      {requests.length === 0 ? (
        <p className="ui-meta">{t("friends.noIncoming")}</p>
      ) : (
        <ul className="friends-list">
          {requests.map((r) => (
            <RequestRow key={r.request_id} s={s} request={r} />
          ))}
        </ul>
      )}
    </section>
  );
}

const STATUS_KEYS: Record<string, string> = { open: "rooms.status.open", full: "rooms.status.full", closed: "rooms.status.closed" };

function RoomCard({ s, room }: { s: S; room: PlatformRoom }) {
  const { t } = useLanguage();
  const owner = roomOwner(room);
  const stack = memberStack(room);
  const started = elapsedSeconds(room.session_started_at, s.now);
  const joining = s.running.main === `join:${room.id}`;
  return (
    <li className="glass-inset friends-room" data-testid="friend-room-card" data-room-id={room.id}>
      <div className="friends-room-head">
        <FriendAvatar nickname={owner.nickname} src={owner.member ? avatarOf(s, owner.member) : null} size={32} />
        <span className="friends-row-text">
          <span className="ui-body friends-room-title">{roomTitle(room)}</span>
          <span className="ui-caption" data-testid="room-owner">{t("rooms.ownedBy", { nick: owner.nickname })}</span>
        </span>
        <span className={`glass-chip friends-room-status is-${room.status}`} data-testid="room-status">
          {STATUS_KEYS[room.status] ? t(STATUS_KEYS[room.status]!) : room.status}
        </span>
      </div>
      <div className="friends-room-meta">
        <span className="friends-room-stack" data-testid="room-members">
          {stack.members.map((m) => (
            <FriendAvatar key={m.user_id} nickname={m.nickname} src={avatarOf(s, m)} size={24} className="friends-room-member" />
          ))}
          {stack.more > 0 ? <span className="friends-room-more" data-testid="room-more">+{stack.more}</span> : null}
        </span>
        <span className="ui-caption">{t("rooms.players", { count: room.member_count, max: room.max_players })}</span>
        {started !== null ? (
          <span className="ui-caption" data-testid="room-session">
            {t("rooms.sessionPlaytimeLabel")}: {sessionPlaytimeText(started, t)}
          </span>
        ) : null}
        <Button
          size="sm"
          variant="sky"
          className="friends-room-join"
          loading={joining}
          loadingLabel={t("rooms.joining")}
          disabled={room.status !== "open" || (s.mainBusy && !joining)}
          onClick={() => s.join(room)}
          data-testid="room-join"
        >
          {t("rooms.joinFriendRoom")}
        </Button>
      </div>
    </li>
  );
}

function RoomsPanel({ s, onOpenRooms }: { s: S; onOpenRooms: () => void }) {
  const { t } = useLanguage();
  return (
    <section className="glass-panel friends-panel" data-testid="rooms-panel">
      <div className="friends-panel-head">
        <h3 className="ui-section">{t("rooms.friendsRooms")}</h3>
        <button type="button" className="friends-link" onClick={onOpenRooms} data-testid="friends-open-rooms">
          {t("friends.openRooms")}
        </button>
      </div>
      {s.rooms.length === 0 ? (
        <p className="ui-meta">{t("rooms.noFriendsRooms")}</p>
      ) : (
        <ul className="friends-list">
          {s.rooms.map((r) => (
            <RoomCard key={r.id} s={s} room={r} />
          ))}
        </ul>
      )}
    </section>
  );
}

export function FriendsTab({ showNotification, onOpenRooms, onOpenAccounts, renderAchievements }: FriendsTabProps) {
  const { t } = useLanguage();
  const s = useFriendsTab({ showNotification, onOpenRooms });
  const addField = useRef<HTMLInputElement>(null);

  if (!s.signedIn) {
    return (
      <div className="friends-screen custom-scrollbar" data-testid="friends-tab" data-signed-in="false">
        <header className="friends-header">
          <div>
            <h1 className="ui-title">{t("app.sidebar.friends")}</h1>
            <p className="ui-meta">{t("friends.subtitleSignedOut")}</p>
          </div>
        </header>
        <SignInPrompt title={t("friends.authGateTitle")} description={t("friends.authGateBody")} ctaLabel={t("common.goToAccounts")} onSignIn={onOpenAccounts} />
      </div>
    );
  }

  const adding = s.running.main === "add";
  const refreshing = s.running.main === "refresh";
  const profile = s.profile;
  return (
    <div className="friends-screen custom-scrollbar" data-testid="friends-tab" data-signed-in="true" data-loading={s.loading}>
      <header className="friends-header">
        <div>
          <h1 className="ui-title">{t("app.sidebar.friends")}</h1>
          <p className="ui-meta">{t("friends.subtitleSignedIn")}</p>
        </div>
        <div className="friends-add">
          <TextInput
            ref={addField}
            value={s.addText}
            onChange={(e) => s.setAddText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && s.addText.trim()) s.add();
            }}
            placeholder={t("friends.friendNicknamePlaceholder")}
            maxLength={64}
            data-testid="friends-add-input"
          />
          <Button loading={adding} loadingLabel={t("common.sending")} disabled={s.mainBusy && !adding} onClick={s.add} data-testid="friends-add">
            {t("friends.add")}
          </Button>
          <Button variant="secondary" loading={refreshing} loadingLabel={t("common.loading")} disabled={s.mainBusy && !refreshing} onClick={s.refresh} data-testid="friends-refresh">
            {t("friends.refresh")}
          </Button>
        </div>
      </header>
      <Stats s={s} />
      <div className="friends-columns">
        <FriendsPanel s={s} onFocusAdd={() => addField.current?.focus()} />
        <div className="friends-side">
          <RequestsPanel s={s} />
          <RoomsPanel s={s} onOpenRooms={onOpenRooms} />
        </div>
      </div>
      {profile ? (
        <UserProfileCard
          seed={{ ...profile.friend, online: profile.online }}
          alreadyFriend
          onClose={s.closeProfile}
          showNotification={showNotification}
          achievements={renderAchievements?.(profile.friend.user_id)}
        />
      ) : null}
    </div>
  );
}

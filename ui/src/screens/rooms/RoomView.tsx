// One room: header with its actions, the account and link card, the world card (room game and
// world sharing), members and invitations.
import { useState } from "react";
import { Button, NicknameWithBadge, TextInput } from "../../components";
import { PlayerAvatar, avatarIdentityKey } from "../../components/avatars";
import type { PlatformRoom, RoomMember } from "../../platform/readers";
import { elapsedSeconds, roomVisibilityText, sessionPlaytimeText } from "../../platform/socialText";
import { connectAddress } from "../../rooms/sharing";
import { UserProfileCard } from "../friends/UserProfileCard";
import { StatusBadge } from "./StatusBadge";
import { ROOM_LOADERS, gameLabel, linkLine, memberTooltip, roomTitle, shortId } from "./roomsRules";
import type { RoomsTabProps } from "./types";
import type { RoomsTabModel } from "./useRoomsTab";
import type { useWorldSharing } from "./useWorldSharing";

type World = ReturnType<typeof useWorldSharing>;

function AccountAndLink({ m, room, world, props }: { m: RoomsTabModel; room: PlatformRoom; world: World; props: RoomsTabProps }) {
  const { t } = m;
  const kind = props.minecraftAccountKind;
  const online = kind === "microsoft" || kind === "ely";
  const l = world.links;
  const line = linkLine(
    {
      memberCount: room.members?.length ?? room.member_count,
      expected: l.expectedPeerIds.length,
      connected: l.connectedPeerIds.length,
      offline: l.offlinePeerIds.length,
      link: l.link,
      tunnelEnded: world.state.endedTunnels.length > 0,
    },
    t,
  );
  const reconnect = () => {
    l.reconnectAll();
    void m.refresh();
    props.showNotification("info", t("rooms.p2pReconnectToast"));
  };
  return (
    <section className="glass-panel rooms-card rooms-status">
      <div className="rooms-status-row">
        <span className="ui-caption">{t("rooms.mcAccount")}</span>
        <span className={`rooms-tone-${online ? "green" : "amber"}`} data-testid="mc-account">
          {t(kind === "microsoft" ? "rooms.mcOnlineMicrosoft" : kind === "ely" ? "rooms.mcOnlineEly" : "rooms.mcOffline")}
        </span>
        {!online ? <span className="ui-caption">{t("rooms.mcOfflineHint")}</span> : null}
      </div>
      <div className="rooms-status-row">
        <span className="ui-caption">{t("rooms.p2pLabel")}</span>
        <span className={`rooms-tone-${line.tone}`} data-testid="link-line">
          {line.text}
        </span>
        {(room.members?.length ?? room.member_count) >= 2 ? (
          <Button size="sm" variant="ghost" disabled={m.busy || world.state.busy} onClick={reconnect} data-testid="reconnect">
            {t("rooms.p2pReconnect")}
          </Button>
        ) : null}
      </div>
    </section>
  );
}

function WorldSection({ m, world, props }: { m: RoomsTabModel; world: World; props: RoomsTabProps }) {
  const { t } = m;
  const s = world.state;
  const linkReady = world.links.link.status === "connected" && world.links.link.channelOpen;
  if (m.isOwner) {
    return (
      <div className="rooms-world" data-testid="world-owner">
        <label className="rooms-field">
          <span className="ui-caption">{t("rooms.lanPort")}</span>
          <TextInput
            value={s.portField}
            placeholder="25565"
            disabled={s.busy}
            aria-label={t("rooms.lanPort")}
            onChange={(e) => world.sharing.setPortField(e.target.value)}
            data-testid="lan-port"
          />
        </label>
        <Button variant="emerald" disabled={s.busy || !linkReady} loading={s.busy} onClick={() => void world.sharing.shareWorld()} data-testid="share-world">
          {t(s.shared ? "rooms.shareWorldWaiting" : "rooms.shareWorld")}
        </Button>
        <span className="ui-caption">{t("rooms.hostSteps")}</span>
      </div>
    );
  }
  const offline = props.minecraftAccountKind !== "microsoft" && props.minecraftAccountKind !== "ely";
  return (
    <div className="rooms-world" data-testid="world-member">
      <Button
        variant="emerald"
        disabled={s.busy || offline || !linkReady}
        loading={s.busy}
        title={offline ? "Войдите через Microsoft или Ely на вкладке Аккаунты" : undefined}
        onClick={() => void world.sharing.joinWorld()}
        data-testid="join-world"
      >
        {t("rooms.joinWorld")}
      </Button>
      <span className="ui-caption rooms-pre">{t("rooms.guestSteps")}</span>
    </div>
  );
}

function GameBlock({ m, room }: { m: RoomsTabModel; room: PlatformRoom }) {
  const { t, game } = m;
  if (!m.isOwner) {
    return (
      <div className="rooms-game">
        <span className="ui-caption">{t("rooms.gameMetaTitle")}</span>
        <span>{gameLabel(room) ?? t("rooms.gameMetaUnknown")}</span>
      </div>
    );
  }
  return (
    <div className="rooms-game">
      <span className="ui-caption">{t("rooms.gameMetaTitle")}</span>
      <div className="rooms-field-pair">
        <select className="glass-control rooms-select" aria-label={t("rooms.loaderLabel")} value={game.loader} onChange={(e) => game.setLoader(e.target.value as typeof game.loader)} data-testid="game-loader">
          {ROOM_LOADERS.map((l) => (
            <option key={l} value={l}>
              {t(`rooms.loader.${l}`)}
            </option>
          ))}
        </select>
        <select className="glass-control rooms-select" aria-label={t("rooms.versionLabel")} value={game.version} onChange={(e) => game.setVersion(e.target.value)} data-testid="game-version">
          {game.options.some((o) => o.id === game.version) || !game.version ? null : <option value={game.version}>{game.version}</option>}
          {game.options.map((o) => (
            <option key={o.id} value={o.id}>
              {o.label}
            </option>
          ))}
        </select>
        <Button size="sm" disabled={m.busy} loading={m.busyOp === "update-game"} onClick={() => void game.save()} data-testid="game-save">
          {t("rooms.saveGameMeta")}
        </Button>
      </div>
    </div>
  );
}

function Members({ m, room, props }: { m: RoomsTabModel; room: PlatformRoom; props: RoomsTabProps }) {
  const { t } = m;
  const members = room.members ?? [];
  const friendIds = new Set(m.friends.map((f) => f.user_id));
  // The member whose profile card is open; the card goes with the view.
  const [shown, setShown] = useState<RoomMember | null>(null);
  return (
    <section className="glass-panel rooms-card">
      <h3 className="ui-section">
        {t("rooms.membersTitle")} · {members.length}
      </h3>
      <ul className="rooms-rows">
        {members.map((mem) => (
          <li key={mem.user_id} className="glass-inset rooms-row" data-testid="member">
            <button type="button" className="rooms-member-open" onClick={() => setShown(mem)} data-testid="member-open">
              <span title={memberTooltip(mem)}>
                <PlayerAvatar username={mem.nickname} head={m.heads.get(avatarIdentityKey(mem)) ?? null} size={64} displaySize={28} />
              </span>
              <span className="rooms-row-main">
                <NicknameWithBadge className="rooms-row-name" nickname={mem.nickname} isSponsor={mem.is_sponsor} sponsorTitle={t("common.sponsor")} />
                <span className="ui-caption">
                  {t(mem.role === "owner" ? "rooms.role.owner" : "rooms.role.member")}
                  {mem.online === undefined ? "" : ` · ${t(mem.online ? "rooms.memberOnline" : "rooms.memberOffline")}`}
                </span>
              </span>
            </button>
            {mem.user_id !== m.auth.userId && !friendIds.has(mem.user_id) ? (
              <Button size="sm" variant="ghost" disabled={m.busy} onClick={() => void m.addFriend(mem.nickname)}>
                {t("friends.add")}
              </Button>
            ) : null}
            {m.isOwner && mem.role !== "owner" ? (
              <Button size="sm" variant="danger" disabled={m.busy} onClick={() => void m.kick(mem.user_id)} data-testid="kick">
                {t("rooms.kick")}
              </Button>
            ) : null}
          </li>
        ))}
      </ul>
      {shown ? (
        <UserProfileCard
          seed={{
            user_id: shown.user_id,
            nickname: shown.nickname,
            is_sponsor: Boolean(shown.is_sponsor),
            ely_username: shown.ely_username ?? null,
            mc_uuid: shown.mc_uuid ?? null,
            online: shown.online ?? null,
          }}
          currentUserId={m.auth.userId}
          alreadyFriend={friendIds.has(shown.user_id)}
          onClose={() => setShown(null)}
          showNotification={props.showNotification}
          onRequestSent={() => void m.refresh()}
          achievements={props.renderAchievements?.(shown.user_id)}
        />
      ) : null}
    </section>
  );
}

function Invite({ m, room }: { m: RoomsTabModel; room: PlatformRoom }) {
  const { t } = m;
  const memberIds = new Set((room.members ?? []).map((x) => x.user_id));
  const candidates = m.friends.filter((f) => !memberIds.has(f.user_id));
  return (
    <section className="glass-panel rooms-card">
      <h3 className="ui-section">{t("rooms.inviteTitle")}</h3>
      {candidates.length === 0 ? (
        <div className="ui-meta">{t("rooms.inviteEmpty")}</div>
      ) : (
        <ul className="rooms-rows">
          {candidates.map((f) => (
            <li key={f.user_id} className="glass-inset rooms-row">
              <PlayerAvatar username={f.nickname} head={m.heads.get(avatarIdentityKey(f)) ?? null} size={64} displaySize={24} />
              <span className="rooms-row-main rooms-row-name">{f.nickname}</span>
              <Button size="sm" variant="secondary" disabled={m.busy} onClick={() => void m.invite(f.nickname)}>
                {t("rooms.invite")}
              </Button>
            </li>
          ))}
        </ul>
      )}
      <div className="rooms-join-fields">
        <TextInput
          value={m.inviteNickname}
          placeholder={t("rooms.inviteNicknamePlaceholder")}
          onChange={(e) => m.setInviteNickname(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void m.invite(m.inviteNickname);
          }}
          data-testid="invite-nickname"
        />
        <Button size="sm" disabled={m.busy} onClick={() => void m.invite(m.inviteNickname)} data-testid="invite-submit">
          {t("rooms.invite")}
        </Button>
      </div>
    </section>
  );
}

export function RoomView({ m, room, world, props }: { m: RoomsTabModel; room: PlatformRoom; world: World; props: RoomsTabProps }) {
  const { t } = m;
  const address = connectAddress(world.state, m.isOwner);
  const secs = elapsedSeconds(m.sessionStartedAt, m.clock);
  const label = gameLabel(room);
  const line = [t("rooms.players", { count: room.member_count, max: room.max_players }), roomVisibilityText(room.visibility, t), shortId(room.id)];
  if (label) line.push(label);
  if (address) line.push(address);
  if (secs !== null) line.push(`${t("rooms.sessionPlaytimeLabel")}: ${sessionPlaytimeText(secs, t)}`);
  const memberCount = room.members?.length ?? room.member_count;
  return (
    <div className="rooms-list rooms-view custom-scrollbar" data-testid="room-view">
      <header className="rooms-head">
        <div className="rooms-view-title">
          <button type="button" className="rooms-back interactive-press" onClick={m.closeView} data-testid="room-back">
            {"← "}
            {t("rooms.backToList")}
          </button>
          <h1 className="ui-title">
            {roomTitle(room)} <StatusBadge status={room.status} t={t} />{" "}
            <span className="rooms-badge rooms-badge-grey">{t(m.isOwner ? "rooms.youOwner" : "rooms.youMember")}</span>
          </h1>
          <div className="ui-meta" data-testid="room-line">
            {line.join(" · ")}
          </div>
        </div>
        <div className="rooms-head-actions">
          {address ? (
            <Button size="sm" variant="sky" title={t("rooms.connectAddressHint")} onClick={() => void m.copy(address, "rooms.connectAddressCopied")} data-testid="connect-address">
              {address}
            </Button>
          ) : null}
          <Button size="sm" variant="secondary" onClick={() => void m.copy(room.id, "rooms.idCopied")}>
            {t("rooms.copyId")}
          </Button>
          {m.isOwner && room.visibility === "private" && room.join_code ? (
            <Button size="sm" variant="secondary" onClick={() => void m.copy(room.join_code!, "rooms.passwordCopied")} data-testid="copy-password">
              {t("rooms.passwordLabel")}: {room.join_code}
            </Button>
          ) : null}
          {m.isOwner ? (
            <Button size="sm" variant="danger" disabled={m.busy} onClick={() => void m.close()} data-testid="room-close">
              {t("rooms.close")}
            </Button>
          ) : (
            <Button size="sm" variant="danger" disabled={m.busy} onClick={() => void m.leave()} data-testid="room-leave">
              {t("rooms.leave")}
            </Button>
          )}
        </div>
      </header>
      <AccountAndLink m={m} room={room} world={world} props={props} />
      <section className="glass-panel rooms-card">
        <h3 className="ui-section">{t("rooms.worldTitle")}</h3>
        <GameBlock m={m} room={room} />
        {memberCount < 2 ? <div className="ui-meta">{t("rooms.waitForPeer")}</div> : <WorldSection m={m} world={world} props={props} />}
      </section>
      <Members m={m} room={room} props={props} />
      {m.isOwner ? <Invite m={m} room={room} /> : null}
    </div>
  );
}

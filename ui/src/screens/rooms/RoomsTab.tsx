// The rooms tab: signed out, the room list with the join form and the create modal, or one room's view.
import { useEffect, useRef, useState } from "react";
import { Button, EmptyState, Modal, SignInPrompt, SmallRowSkeleton, TextInput, usePopoverDismiss } from "../../components";
import { PlayerAvatar, avatarIdentityKey } from "../../components/avatars";
import type { PlatformRoom } from "../../platform/readers";
import { elapsedSeconds, roomVisibilityText, sessionPlaytimeText } from "../../platform/socialText";
import { RoomView } from "./RoomView";
import { ROOM_LOADERS, gameLabel, memberTooltip, roomTitle, shortId, visibleFriendRooms } from "./roomsRules";
import { StatusBadge } from "./StatusBadge";
import type { RoomsTabProps } from "./types";
import { useRoomsTab, type RoomsTabModel } from "./useRoomsTab";
import { useWorldSharing } from "./useWorldSharing";
import "../../styles/rooms.css";

export type { RoomsTabProps } from "./types";

function RoomRow({ room, m }: { room: PlatformRoom; m: RoomsTabModel }) {
  const { t } = m;
  const members = room.members ?? [];
  const shown = members.slice(0, 3);
  const owner = room.owner_user_id === m.auth.userId;
  const label = gameLabel(room);
  const line = [t("rooms.players", { count: room.member_count, max: room.max_players }), roomVisibilityText(room.visibility, t), t(owner ? "rooms.youOwner" : "rooms.youMember")].join(" · ");
  return (
    <li>
      <button type="button" className="glass-inset rooms-row interactive-press" data-testid="own-room" onClick={() => m.openRoom(room)}>
        <span className="rooms-avatars">
          {shown.map((mem) => (
            <span key={mem.user_id} title={memberTooltip(mem)}>
              <PlayerAvatar username={mem.nickname} head={m.heads.get(avatarIdentityKey(mem)) ?? null} size={64} displaySize={24} />
            </span>
          ))}
          {members.length > 3 ? <span className="rooms-more">+{members.length - 3}</span> : null}
        </span>
        <span className="rooms-row-main">
          <span className="rooms-row-title">
            <span className="rooms-row-name">{roomTitle(room)}</span>
            <StatusBadge status={room.status} t={t} />
          </span>
          <span className="ui-caption">
            {line}
            {label ? ` · ${label}` : ""}
          </span>
        </span>
      </button>
    </li>
  );
}

function FriendRoomRow({ room, m }: { room: PlatformRoom; m: RoomsTabModel }) {
  const { t } = m;
  const owner = (room.members ?? []).find((x) => x.user_id === room.owner_user_id) ?? null;
  const ownerName = owner?.nickname ?? shortId(room.owner_user_id);
  const label = gameLabel(room);
  const secs = elapsedSeconds(room.session_started_at, m.clock);
  const parts = [t("rooms.ownedBy", { nick: ownerName }), t("rooms.players", { count: room.member_count, max: room.max_players })];
  if (label) parts.push(label);
  if (secs !== null) parts.push(sessionPlaytimeText(secs, t));
  return (
    <li className="glass-inset rooms-row" data-testid="friend-room">
      <PlayerAvatar username={ownerName} head={owner ? (m.heads.get(avatarIdentityKey(owner)) ?? null) : null} size={64} displaySize={28} />
      <span className="rooms-row-main">
        <span className="rooms-row-title">
          <span className="rooms-row-name">{room.name?.trim() || owner?.nickname || shortId(room.owner_user_id)}</span>
          <StatusBadge status={room.status} t={t} />
        </span>
        <span className="ui-caption">{parts.join(" · ")}</span>
      </span>
      <Button
        size="sm"
        variant="secondary"
        disabled={room.status !== "open" || m.busy}
        loading={m.busyOp === `join:${room.id}`}
        onClick={() => void m.joinFriendRoom(room)}
      >
        {t("rooms.joinFriendRoom")}
      </Button>
    </li>
  );
}

function VisibilityMenu({ m }: { m: RoomsTabModel }) {
  const { t } = m;
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  usePopoverDismiss(box, open, () => setOpen(false));
  // Inside the modal the Escape closes the menu first, not the modal.
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key !== "Escape" || !open) return;
    e.preventDefault();
    setOpen(false);
  };
  return (
    <div className="rooms-visibility" ref={box} onKeyDown={onKey}>
      <button type="button" className="glass-control rooms-select" aria-haspopup="listbox" aria-expanded={open} data-testid="visibility-menu" onClick={() => setOpen((o) => !o)}>
        {t(`rooms.visibility.${m.create.visibility}`)}
      </button>
      {open ? (
        <ul className="glass-modal rooms-menu" role="listbox">
          {(["public", "private"] as const).map((v) => (
            <li key={v}>
              <button
                type="button"
                role="option"
                aria-selected={m.create.visibility === v}
                className="rooms-menu-item interactive-press"
                onClick={() => {
                  m.create.chooseVisibility(v);
                  setOpen(false);
                }}
              >
                {t(`rooms.visibility.${v}`)}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

function CreateModal({ m }: { m: RoomsTabModel }) {
  const { t, create: c } = m;
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (c.open) nameField.current?.focus();
  }, [c.open]);
  const busy = m.busyOp === "create";
  return (
    <Modal
      open={c.open}
      title={t("rooms.createModalTitle")}
      subtitle={t("rooms.createModalSubtitle")}
      onClose={() => c.setOpen(false)}
      closeDisabled={m.busy}
      footer={
        <>
          <Button variant="ghost" disabled={m.busy} onClick={() => c.setOpen(false)}>
            {t("common.cancel")}
          </Button>
          <Button variant="primary" loading={busy} loadingLabel={t("rooms.creating")} disabled={m.busy} onClick={() => void c.submit()} data-testid="create-submit">
            {t("rooms.createModalSubmit")}
          </Button>
        </>
      }
    >
      <div className="rooms-form">
        <label className="rooms-field">
          <span className="ui-caption">{t("rooms.roomNameLabel")}</span>
          <TextInput ref={nameField} value={c.name} placeholder={t("rooms.roomNamePlaceholder")} onChange={(e) => c.setName(e.target.value)} data-testid="create-name" />
        </label>
        <div className="rooms-field-pair">
          <label className="rooms-field">
            <span className="ui-caption">{t("rooms.loaderLabel")}</span>
            <select className="glass-control rooms-select" value={c.loader} onChange={(e) => c.setLoader(e.target.value as typeof c.loader)} data-testid="create-loader">
              {ROOM_LOADERS.map((l) => (
                <option key={l} value={l}>
                  {t(`rooms.loader.${l}`)}
                </option>
              ))}
            </select>
          </label>
          <label className="rooms-field">
            <span className="ui-caption">{t("rooms.versionLabel")}</span>
            <select
              className="glass-control rooms-select"
              value={c.version}
              disabled={c.optionsLoading || c.options.length === 0}
              onChange={(e) => c.setVersion(e.target.value)}
              data-testid="create-version"
            >
              {c.options.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>
        </div>
        <div className="rooms-field">
          <span className="ui-caption">{t("rooms.visibilityLabel")}</span>
          <VisibilityMenu m={m} />
          <span className="ui-caption">{t(c.visibility === "private" ? "rooms.privateHint" : "rooms.publicHint")}</span>
        </div>
        {c.visibility === "private" ? (
          <label className="rooms-field">
            <span className="ui-caption">{t("rooms.passwordLabel")}</span>
            <TextInput
              type="password"
              autoComplete="off"
              value={c.password}
              placeholder={t("rooms.passwordPlaceholder")}
              onChange={(e) => c.setPassword(e.target.value)}
              data-testid="create-password"
            />
          </label>
        ) : null}
      </div>
    </Modal>
  );
}

function JoinForm({ m }: { m: RoomsTabModel }) {
  const { t, joinForm: j } = m;
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "Enter") void j.submit();
  };
  const canJoin = Boolean(j.target.trim() || j.password.trim());
  return (
    <div className="glass-inset rooms-join" data-testid="join-form">
      <span className="ui-caption">{t("rooms.joinHint")}</span>
      <div className="rooms-join-fields">
        <TextInput value={j.target} placeholder={t("rooms.joinIdPlaceholder")} onChange={(e) => j.setTarget(e.target.value)} onKeyDown={onKey} data-testid="join-target" />
        <TextInput
          type="password"
          autoComplete="off"
          value={j.password}
          placeholder={t("rooms.joinPasswordPlaceholder")}
          onChange={(e) => j.setPassword(e.target.value)}
          onKeyDown={onKey}
          data-testid="join-password"
        />
        <Button variant="primary" disabled={!canJoin || m.busy} loading={m.busyOp === "join"} loadingLabel={t("rooms.joining")} onClick={() => void j.submit()} data-testid="join-submit">
          {t("rooms.join")}
        </Button>
      </div>
    </div>
  );
}

function RoomList({ m }: { m: RoomsTabModel }) {
  const { t } = m;
  const friendRooms = visibleFriendRooms(m.friendsRooms, m.auth.userId);
  const loading = !m.loaded && m.busyOp === "refresh";
  return (
    <div className="rooms-list custom-scrollbar">
      <header className="rooms-head">
        <div>
          <h1 className="ui-title">{t("app.sidebar.rooms")}</h1>
          <div className="ui-meta">{t("rooms.subtitleSignedIn")}</div>
        </div>
        <div className="rooms-head-actions">
          <Button variant="primary" size="sm" disabled={m.busy} onClick={m.create.openForm} data-testid="rooms-create">
            {t("rooms.create")}
          </Button>
          <Button variant={m.joinForm.open ? "sky" : "secondary"} size="sm" aria-pressed={m.joinForm.open} onClick={() => m.joinForm.setOpen(!m.joinForm.open)} data-testid="rooms-join-toggle">
            {t("rooms.joinById")}
          </Button>
          <Button variant="ghost" size="sm" disabled={m.busy} loading={m.busyOp === "refresh"} loadingLabel={t("common.loading")} onClick={() => void m.refresh()}>
            {t("rooms.refresh")}
          </Button>
        </div>
      </header>
      {m.joinForm.open ? <JoinForm m={m} /> : null}
      <section className="glass-panel rooms-section">
        <h2 className="ui-section">
          {t("rooms.yourRooms")} · {m.ownRooms.length}
        </h2>
        {loading && m.ownRooms.length === 0 ? (
          <>
            <SmallRowSkeleton />
            <SmallRowSkeleton />
          </>
        ) : m.ownRooms.length === 0 ? (
          <EmptyState
            compact
            title={t("rooms.emptyTitle")}
            description={t("rooms.emptyBody")}
            action={
              <Button size="sm" onClick={m.create.openForm}>
                {t("rooms.emptyCreateCta")}
              </Button>
            }
          />
        ) : (
          <ul className="rooms-rows">
            {m.ownRooms.map((r) => (
              <RoomRow key={r.id} room={r} m={m} />
            ))}
          </ul>
        )}
      </section>
      <section className="glass-panel rooms-section">
        <h2 className="ui-section">
          {t("rooms.friendsRooms")} · {friendRooms.length}
        </h2>
        {loading && friendRooms.length === 0 ? (
          <SmallRowSkeleton />
        ) : friendRooms.length === 0 ? (
          <div className="ui-meta">{t("rooms.noFriendsRooms")}</div>
        ) : (
          <ul className="rooms-rows">
            {friendRooms.map((r) => (
              <FriendRoomRow key={r.id} room={r} m={m} />
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

export function RoomsTab(props: RoomsTabProps) {
  const m = useRoomsTab(props);
  const world = useWorldSharing(m.selectedRoom, m.auth.userId, m.isOwner, m.sessionStartedAt, m.roomOpen, props, m.t);
  const { t } = m;
  return (
    <div className="tab-pane-fill rooms-tab" hidden={!props.tabActive} data-testid="rooms-tab">
      {!m.auth.token ? (
        <div className="rooms-list">
          <header className="rooms-head">
            <div>
              <h1 className="ui-title">{t("app.sidebar.rooms")}</h1>
              <div className="ui-meta">{t("rooms.subtitleSignedOut")}</div>
            </div>
          </header>
          <SignInPrompt title={t("rooms.authGateTitle")} description={t("rooms.authGateBody")} ctaLabel={t("common.goToAccounts")} onSignIn={props.onOpenAccounts} />
        </div>
      ) : m.roomOpen && m.selectedRoom ? (
        <RoomView m={m} room={m.selectedRoom} world={world} props={props} />
      ) : (
        <RoomList m={m} />
      )}
      <CreateModal m={m} />
    </div>
  );
}

// Another player's card: head with presence, nickname and sponsor badge, Ely.by name, the skin in
// 3-D, their achievements, and a friend request when they are not a friend yet.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button, Modal, NicknameWithBadge } from "../../components";
import { letterAvatar, nicknameAvatar } from "../../components/avatars";
import { SkinPanel } from "../../components/skins/SkinPanel";
import { useLanguage } from "../../state/contexts";
import { fetchUserProfile, sendFriendRequest } from "../../platform/friendsApi";
import type { ShowNotification } from "../host";
import { FriendAvatar } from "./FriendAvatar";
import { errorText } from "./friendsRules";

export interface ProfileSeed {
  user_id: string;
  nickname: string;
  is_sponsor: boolean;
  ely_username: string | null;
  mc_uuid: string | null;
  /** Known online state, or null/undefined when the opener does not know it. */
  online?: boolean | null;
}

export interface UserProfileCardProps {
  seed: ProfileSeed;
  onClose: () => void;
  /** The signed-in player's id: with it, the card offers a friend request to anyone else. */
  currentUserId?: string | null;
  alreadyFriend?: boolean;
  showNotification?: ShowNotification;
  onRequestSent?: () => void;
  /** The user's achievements, drawn by the opener. */
  achievements?: ReactNode;
}

interface Shown {
  nickname: string;
  is_sponsor: boolean;
  ely_username: string | null;
  mc_uuid: string | null;
}

type Relation = "friend" | "none" | "sent";

const filled = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

/** The fetched profile's values, each falling back to the seed's. */
export function shownProfile(seed: ProfileSeed, fetched: Partial<Shown> | null): Shown {
  return {
    nickname: filled(fetched?.nickname) ? fetched.nickname : seed.nickname,
    is_sponsor: typeof fetched?.is_sponsor === "boolean" ? fetched.is_sponsor : seed.is_sponsor,
    ely_username: filled(fetched?.ely_username) ? fetched.ely_username : seed.ely_username,
    mc_uuid: filled(fetched?.mc_uuid) ? fetched.mc_uuid : seed.mc_uuid,
  };
}

export function UserProfileCard({ seed, onClose, currentUserId = null, alreadyFriend = false, showNotification, onRequestSent, achievements }: UserProfileCardProps) {
  const { t } = useLanguage();
  const userId = seed.user_id;
  const [fetched, setFetched] = useState<{ for: string; profile: Partial<Shown> | null; error: string | null } | null>(null);
  const [relation, setRelation] = useState<Relation>(alreadyFriend ? "friend" : "none");
  const [sending, setSending] = useState(false);
  const [avatar, setAvatar] = useState<{ for: string; src: string } | null>(null);
  const live = useRef(userId);
  live.current = userId;

  useEffect(() => {
    let current = true;
    setFetched(null);
    fetchUserProfile(userId).then(
      (profile) => current && setFetched({ for: userId, profile: profile && typeof profile === "object" ? profile : null, error: null }),
      (e) => current && setFetched({ for: userId, profile: null, error: errorText(e) }),
    );
    return () => {
      current = false;
    };
  }, [userId]);

  useEffect(() => setRelation(alreadyFriend ? "friend" : "none"), [userId, alreadyFriend]);

  const result = fetched?.for === userId ? fetched : null;
  const loading = result === null;
  const shown = shownProfile(seed, result?.profile ?? null);
  const identity = `${shown.nickname}\n${shown.ely_username ?? ""}\n${shown.mc_uuid ?? ""}`;

  useEffect(() => {
    let current = true;
    nicknameAvatar(shown, 96).then(
      (src) => current && setAvatar({ for: identity, src }),
      () => undefined,
    );
    return () => {
      current = false;
    };
    // The identity text stands for the three fields it is made of.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [identity]);

  const avatarSrc = avatar?.for === identity ? avatar.src : letterAvatar(seed.nickname);
  const known = typeof seed.online === "boolean";
  const showAdd = filled(currentUserId) && currentUserId !== userId;

  const sendRequest = async () => {
    if (sending || relation !== "none") return;
    const forUser = userId;
    setSending(true);
    try {
      const { already_exists } = await sendFriendRequest(shown.nickname.trim());
      if (live.current !== forUser) return;
      setRelation("sent");
      if (already_exists) showNotification?.("info", t("friends.toast.requestExists"));
      else showNotification?.("success", t("friends.toast.requestSent"));
      onRequestSent?.();
    } catch (e) {
      if (live.current === forUser) showNotification?.("error", errorText(e));
    } finally {
      if (live.current === forUser) setSending(false);
    }
  };

  return (
    <Modal open title={t("friends.profileTitle")} onClose={onClose} maxWidthClassName="friends-card-width">
      <div className="friends-card" data-testid="profile-card" data-user-id={userId}>
        {result?.error ? (
          <p className="friends-card-error" role="alert" data-testid="profile-error">
            {result.error}
          </p>
        ) : null}
        <div className="friends-card-head">
          <FriendAvatar nickname={seed.nickname} src={avatarSrc} size={96} online={known ? seed.online : null} className="friends-card-avatar" />
          <div className="friends-card-identity">
            <NicknameWithBadge nickname={shown.nickname} isSponsor={shown.is_sponsor} className="ui-title" as="h3" />
            {known ? (
              <span className={`ui-meta ${seed.online ? "friends-card-online" : ""}`} data-testid="profile-presence">
                {seed.online ? t("friends.online") : t("friends.offline")}
              </span>
            ) : loading ? (
              <span className="ui-meta" data-testid="profile-loading">{t("common.loading")}</span>
            ) : null}
            {shown.ely_username ? <span className="ui-caption" data-testid="profile-ely">Ely.by · {shown.ely_username}</span> : null}
            {showAdd ? (
              <div className="friends-card-add" data-testid="profile-relation">
                {relation === "friend" ? (
                  <span className="ui-caption">{t("friends.alreadyFriends")}</span>
                ) : relation === "sent" ? (
                  <span className="ui-caption">{t("friends.toast.requestSent")}</span>
                ) : (
                  <Button size="sm" loading={sending} loadingLabel={t("common.sending")} onClick={() => void sendRequest()} data-testid="profile-add">
                    {t("friends.addFriend")}
                  </Button>
                )}
              </div>
            ) : null}
          </div>
        </div>
        <div className="friends-card-body">
          <SkinPanel
            key={identity}
            className="glass-inset skin-panel friends-card-skin"
            profile={{ nickname: shown.nickname, ely_username: shown.ely_username, ely_uuid: null, mc_uuid: shown.mc_uuid }}
            username={shown.nickname}
            showCapePicker={false}
          />
          {achievements ? <div className="friends-card-achievements">{achievements}</div> : null}
        </div>
      </div>
    </Modal>
  );
}

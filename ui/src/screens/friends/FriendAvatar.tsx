// A round head for people in the friends lists: the resolved picture when there is one, else (and
// whenever the picture fails to load) the nickname's letter.
import { useState } from "react";
import { letterAvatar } from "../../components/avatars";

export interface FriendAvatarProps {
  nickname: string;
  src?: string | null;
  size?: number;
  /** Draws the presence dot: true online, false offline, null or left out no dot. */
  online?: boolean | null;
  className?: string;
}

export function FriendAvatar({ nickname, src, size = 36, online = null, className }: FriendAvatarProps) {
  const letter = letterAvatar(nickname);
  const [failed, setFailed] = useState<string | null>(null);
  const shown = src && failed !== src ? src : letter;
  return (
    <span className={className ? `friend-avatar ${className}` : "friend-avatar"} style={{ width: size, height: size }} aria-hidden="true">
      <img src={shown} alt="" width={size} height={size} draggable={false} onError={() => shown !== letter && setFailed(shown)} />
      {online === null ? null : <span className={`friend-avatar-dot ${online ? "is-online" : "is-offline"}`} data-online={online} />}
    </span>
  );
}

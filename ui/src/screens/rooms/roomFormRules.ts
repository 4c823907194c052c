// The rooms tab's small rules that need no screen: the running operation, what the join form asks
// for, the key of a room's game settings and the self-invite check.
import type { PlatformRoom } from "../../platform/readers";

export type BusyOp = "create" | "join" | `join:${string}` | "refresh" | "update-game" | "action" | null;

/** What the join form asks for; a private room's password alone names it. Null asks nothing. */
export function joinRequest(target: string, password: string): { target: string; password: string | null } | null {
  const t = target.trim();
  const p = password.trim();
  if (!t && !p) return null;
  return t ? { target: t, password: p } : { target: p, password: null };
}

/** The room's id, loader and version in one key: a change of any of them is a new game setting. */
export function roomGameKeyOf(room: Pick<PlatformRoom, "id" | "loader" | "game_version">): string {
  return `${room.id}\n${room.loader ?? ""}\n${room.game_version ?? ""}`;
}

/** Whether the nickname is the player's own, ignoring case and the own nickname's spaces. */
export function isSelfInvite(nickname: string, ownNickname: string): boolean {
  return ownNickname !== "" && nickname.toLowerCase() === ownNickname.trim().toLowerCase();
}

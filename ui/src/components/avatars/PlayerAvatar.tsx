// A player's head in a square box, ringed in the colour of the account's kind. The name's letter
// shows at once; the real head replaces it when it has been found.
import { useEffect, useState } from "react";
import { trimmedText, type AvatarIdentity } from "./identity";
import { letterAvatar } from "./letter";
import { defaultSkinFace, elyHeadAvatar, profileHeadAvatar } from "./resolve";

const RINGS: Record<string, string> = { microsoft: "#3b82f6", ely: "#2d7d46" };
const GREY_RING = "rgba(255,255,255,0.35)";

export interface PlayerAvatarProps {
  username: string;
  identity?: AvatarIdentity | null;
  kind?: string | null;
  /** The picture's resolution in pixels. */
  size?: number;
  /** The box on screen, when it differs from the resolution (a 72 px head drawn into 40 px). */
  displaySize?: number;
  className?: string;
  /**
   * The head a list has already looked up for this person (`useHeads`), or null when it has none:
   * then the avatar looks nothing up itself. Left out, the avatar finds its own head.
   */
  head?: string | null;
}

async function headFor(name: string, identity: AvatarIdentity | null, kind: string | null, placeholder: string, size: number) {
  if (kind === "offline") {
    try {
      return await defaultSkinFace(size);
    } catch (e) {
      console.debug("[avatar] default skin face failed", e);
      return placeholder;
    }
  }
  if (identity) return profileHeadAvatar(identity, placeholder, size);
  return elyHeadAvatar(name, placeholder, size);
}

export function PlayerAvatar({ username, identity = null, kind = null, size = 64, displaySize, className, head }: PlayerAvatarProps) {
  const box = displaySize ?? size;
  const name = trimmedText(username);
  const placeholder = letterAvatar(name || "?");
  const [shown, setShown] = useState<{ src: string; for: string }>({ src: placeholder, for: placeholder });
  const nickname = identity?.nickname ?? null;
  const elyName = identity?.ely_username ?? null;
  const elyUuid = identity?.ely_uuid ?? null;
  const mcUuid = identity?.mc_uuid ?? null;

  const given = head !== undefined;
  useEffect(() => {
    let current = true;
    if (given) return;
    if (!name && !trimmedText(elyName) && kind !== "offline") return;
    const id = identity ? { nickname: nickname ?? "", ely_username: elyName, ely_uuid: elyUuid, mc_uuid: mcUuid } : null;
    headFor(name, id, kind, placeholder, size).then(
      (src) => current && setShown({ src, for: placeholder }),
      (e) => console.debug("[avatar] head failed", e),
    );
    return () => {
      current = false;
    };
    // The identity is compared by its fields, not by the object the caller made this time.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [given, name, size, kind, nickname, elyName, elyUuid, mcUuid, identity === null]);

  // A head found for an earlier name is not shown under a new one while the new one is looked up.
  const found = given ? (head ?? placeholder) : shown.for === placeholder ? shown.src : placeholder;
  const [failed, setFailed] = useState<string | null>(null);
  const src = given && failed === found ? placeholder : found;
  return (
    <span
      className={className ? `player-avatar ${className}` : "player-avatar"}
      aria-hidden="true"
      data-kind={kind ?? ""}
      style={{
        display: "inline-block",
        flex: "none",
        width: box,
        height: box,
        borderRadius: Math.max(4, Math.round(box * 0.18)),
        overflow: "hidden",
        boxShadow: `0 0 0 2px ${RINGS[kind ?? ""] ?? GREY_RING}`,
      }}
    >
      <img
        src={src}
        alt=""
        draggable={false}
        width={size}
        height={size}
        style={{ display: "block", width: "100%", height: "100%", objectFit: "cover", imageRendering: "pixelated" }}
        onError={() => {
          if (src === placeholder) return;
          if (given) setFailed(src);
          else setShown({ src: placeholder, for: placeholder });
        }}
      />
    </span>
  );
}

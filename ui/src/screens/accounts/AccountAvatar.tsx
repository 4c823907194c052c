// A player's round avatar: the name's first letter on a colour of its own, ringed in the colour of
// the account's kind. The skin-based avatar replaces it once player textures are drawn.
import { accountKind } from "./accountModel";

const RINGS = { microsoft: "#3b82f6", ely: "#2d7d46", offline: "rgba(255,255,255,0.35)" } as const;

function hue(name: string): number {
  let h = 0;
  for (const ch of name) h = (h * 31 + ch.codePointAt(0)!) % 360;
  return h;
}

export function AccountAvatar({ name, kind, size = 40 }: { name: string; kind: string; size?: number }) {
  const shown = name.trim() || "?";
  const letter = [...shown][0]!.toUpperCase();
  return (
    <span
      className="account-avatar"
      aria-hidden="true"
      style={{
        width: size,
        height: size,
        fontSize: Math.round(size * 0.45),
        background: `hsl(${hue(shown)} 38% 32%)`,
        boxShadow: `0 0 0 2px ${RINGS[accountKind(kind)]}`,
      }}
    >
      {letter}
    </span>
  );
}

/** The four squares of the Microsoft mark. */
export function MicrosoftMark({ size = 14 }: { size?: number }) {
  return (
    <svg viewBox="0 0 20 20" width={size} height={size} aria-hidden="true" className="ms-mark">
      <rect x="0" y="0" width="9" height="9" fill="#f25022" />
      <rect x="11" y="0" width="9" height="9" fill="#7fba00" />
      <rect x="0" y="11" width="9" height="9" fill="#00a4ef" />
      <rect x="11" y="11" width="9" height="9" fill="#ffb900" />
    </svg>
  );
}

/** The green square with the bold "E" of Ely.by. */
export function ElyMark({ size = 14 }: { size?: number }) {
  return (
    <span className="ely-mark" aria-hidden="true" style={{ width: size, height: size, fontSize: Math.round(size * 0.7) }}>
      E
    </span>
  );
}

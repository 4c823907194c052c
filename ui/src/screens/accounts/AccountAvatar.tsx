// The marks of the two sign-in services, drawn beside account names and on their buttons.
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

// The picture behind the glass, the darkening layer, the three accent glows and, in its season,
// the decoration layer.
import { isSeasonalPeriod } from "../screens/settings/settingsLogic";
import { useBackground } from "./appearance";

export function SeasonalDecor({ now = new Date(), disabled }: { now?: Date; disabled: boolean }) {
  if (disabled || !isSeasonalPeriod(now)) return null;
  const web = (corner: "tl" | "tr" | "br") => (
    <svg key={corner} className={`halloween-decor__web halloween-decor__web--${corner}`} viewBox="0 0 100 100" aria-hidden="true">
      <g fill="none" stroke="rgba(255,255,255,.35)" strokeWidth="0.8">
        <path d="M0 0L100 100M0 0L100 40M0 0L40 100M0 0L100 70M0 0L70 100" />
        <path d="M20 8Q16 16 8 20M40 16Q32 32 16 40M62 24Q48 48 24 62M84 32Q64 64 32 84" />
      </g>
    </svg>
  );
  const bat = (n: 1 | 2 | 3) => (
    <svg key={n} className={`halloween-decor__bat halloween-decor__bat--${n}`} viewBox="0 0 64 32" aria-hidden="true">
      <path d="M32 10c2-4 4-4 4-4l1 4c6-6 14-6 27 2-8 0-10 4-11 9-4-4-8-3-11 1-2-3-5-4-7-4s-5 1-7 4c-3-4-7-5-11-1-1-5-3-9-11-9 13-8 21-8 27-2l1-4s2 0 4 4z" fill="rgba(10,6,16,.85)" />
    </svg>
  );
  return (
    <div className="halloween-decor" aria-hidden="true" data-testid="seasonal-decor">
      <div className="halloween-decor__tint" />
      <div className="halloween-decor__vignette" />
      {web("tl")}
      {web("tr")}
      {web("br")}
      {bat(1)}
      {bat(2)}
      {bat(3)}
    </div>
  );
}

export function MainBackground({ imageUrl, blur, accent }: { imageUrl: string | null | undefined; blur: boolean; accent: string }) {
  const { url, animated } = useBackground(imageUrl);
  const radius = document.documentElement.classList.contains("launcher-linux") ? 10 : 22;
  return (
    <div className="main-background" aria-hidden="true" data-background={url} data-animated={animated}>
      {animated ? (
        <>
          <img className="main-background-picture" src={url} alt="" style={blur ? { transform: "scale(1.08)" } : undefined} />
          {blur ? <div className="main-background-blur" style={{ backdropFilter: `blur(${radius}px)` }} /> : null}
        </>
      ) : (
        <div
          className="main-background-picture"
          style={{
            backgroundImage: `url("${url}")`,
            ...(blur ? { filter: `blur(${radius}px)`, transform: "scale(1.08)" } : {}),
          }}
        />
      )}
      <div className="main-background-dim" />
      <div className="accent-glow-orb accent-glow-orb-1" style={{ background: `radial-gradient(circle at 30% 30%, ${accent}80, transparent 70%)` }} />
      <div className="accent-glow-orb accent-glow-orb-2" style={{ background: `radial-gradient(circle at 70% 30%, ${accent}70, transparent 75%)` }} />
      <div className="accent-glow-orb accent-glow-orb-3" style={{ background: `radial-gradient(circle at 50% 50%, ${accent}75, transparent 75%)` }} />
    </div>
  );
}

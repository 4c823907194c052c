// The picture behind the glass, the darkening layer and the three accent glows.

const isAnimated = (url: string) => {
  const lower = url.toLowerCase();
  return lower.startsWith("data:image/gif") || /\.gif([?#].*)?$/.test(lower);
};

export function MainBackground({ imageUrl, blur, accent }: { imageUrl: string | null | undefined; blur: boolean; accent: string }) {
  const url = (imageUrl ?? "").trim() || "/launcher-assets/background.jpg";
  const radius = document.documentElement.classList.contains("launcher-linux") ? 10 : 22;
  const shown = /^(https?:|data:|\/launcher-assets\/)/i.test(url) ? url : "/launcher-assets/background.jpg";
  return (
    <div className="main-background" aria-hidden="true">
      {isAnimated(shown) ? (
        <>
          <img className="main-background-picture" src={shown} alt="" style={blur ? { transform: "scale(1.08)" } : undefined} />
          {blur ? <div className="main-background-blur" style={{ backdropFilter: `blur(${radius}px)` }} /> : null}
        </>
      ) : (
        <div
          className="main-background-picture"
          style={{
            backgroundImage: `url("${shown}")`,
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

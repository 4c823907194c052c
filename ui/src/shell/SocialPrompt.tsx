import { useState } from "react";
import { useTranslator } from "../state/contexts";
import type { SocialCard } from "./socialPrompt";
import { COMMUNITY_LINKS } from "./buildConfig";
import { logFailureOf, openUrl } from "../bridge";

function SocialPromptCard({ card, onLeave }: { card: SocialCard; onLeave: (open: boolean) => void }) {
  const t = useTranslator();
  const [imageFailed, setImageFailed] = useState(false);
  const lines = t(card.messageKey).split("\n").map((l) => l.trim()).filter(Boolean);
  return (
    <div
      className={`glass-panel social-card ${card.leaving ? "animate-notification-slide-out" : "animate-notification-slide-in"}`}
      style={{ borderColor: `${card.colorMsg}33`, boxShadow: `0 0 32px ${card.colorMsg}33` }}
    >
      {imageFailed ? (
        <span className="social-card-letter">{card.kind === "discord" ? "D" : "T"}</span>
      ) : (
        <img src={`/launcher-assets/${card.kind}.png`} alt="" width={40} height={40} onError={() => setImageFailed(true)} />
      )}
      <div className="social-card-text">
        <div className="ui-body social-card-title">{lines[0] ?? ""}</div>
        {lines.slice(1).map((l, i) => (
          <div key={i} className="ui-meta">{l}</div>
        ))}
        <div className="social-card-buttons">
          <button type="button" className="ui-button ui-button-primary ui-button-sm interactive-press" onClick={() => onLeave(true)}>
            {t(card.kind === "discord" ? "app.social.joinButton" : "app.social.subscribeButton")}
          </button>
          <button type="button" className="ui-button ui-button-ghost ui-button-sm interactive-press" onClick={() => onLeave(false)}>
            {t("app.social.laterButton")}
          </button>
        </div>
      </div>
    </div>
  );
}

export function SocialPromptStack({ cards, setCards }: {
  cards: SocialCard[];
  setCards: (update: (cards: SocialCard[]) => SocialCard[]) => void;
}) {
  if (cards.length === 0) return null;
  const leave = (card: SocialCard, openLink: boolean) => {
    setCards((list) => list.map((c) => (c.id === card.id ? { ...c, leaving: true } : c)));
    setTimeout(() => setCards((list) => list.filter((c) => c.id !== card.id)), 180);
    if (openLink) openUrl(COMMUNITY_LINKS[card.kind]).catch(logFailureOf(`Opening ${COMMUNITY_LINKS[card.kind]} failed`));
  };
  return (
    <div className="social-stack">
      {cards.map((card) => (
        <SocialPromptCard key={card.id} card={card} onLeave={(o) => leave(card, o)} />
      ))}
    </div>
  );
}

// A player's nickname as other players see it: cut with an ellipsis when it runs long, and marked
// with the sponsor badge for those who support the project.
import { createElement, type CSSProperties } from "react";
import { useOptionalTranslator } from "../../state/contexts";
import "../../styles/social.css";

export const SPONSOR_BADGE_SRC = "/launcher-assets/sponsor.png";

export interface SponsorBadgeProps {
  /** The tooltip and accessible label; the dictionary's "Sponsor" when left out. */
  title?: string;
  size?: number;
}

export function SponsorBadge({ title, size = 16 }: SponsorBadgeProps) {
  const t = useOptionalTranslator();
  const label = title ?? t?.("common.sponsor") ?? "Sponsor";
  return (
    <img
      className="sponsor-badge"
      src={SPONSOR_BADGE_SRC}
      alt=""
      title={label}
      aria-label={label}
      role="img"
      width={size}
      height={size}
      draggable={false}
    />
  );
}

export interface NicknameWithBadgeProps {
  nickname: string;
  isSponsor?: boolean;
  sponsorTitle?: string;
  style?: CSSProperties;
  className?: string;
  /** The element the nickname is drawn as ("span" unless a heading or the like is wanted). */
  as?: "span" | "div" | "strong" | "h2" | "h3" | "h4";
}

export function NicknameWithBadge({ nickname, isSponsor = false, sponsorTitle, style, className, as = "span" }: NicknameWithBadgeProps) {
  return createElement(
    as,
    { className: className ? `nickname-with-badge ${className}` : "nickname-with-badge", style },
    <span className="nickname-with-badge-name" title={nickname}>
      {nickname}
    </span>,
    isSponsor ? <SponsorBadge title={sponsorTitle} /> : null,
  );
}

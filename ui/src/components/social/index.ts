// How other players are shown: the nickname with the sponsor badge.
export { NicknameWithBadge, SponsorBadge, SPONSOR_BADGE_SRC, type NicknameWithBadgeProps, type SponsorBadgeProps } from "./NicknameWithBadge";

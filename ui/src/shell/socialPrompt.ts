// The occasional invitation to the community channels, decided once per run.
import { readStored, STORAGE_KEYS, writeStored } from "../state/storage";

export interface SocialCard {
  id: string;
  kind: "discord" | "telegram";
  colorMsg: string;
  messageKey: string;
  leaving: boolean;
}

const MIN_STARTS = 6;
const MIN_GAP_MS = 432_000_000;
const CHANCE = 0.22;

const readNumber = (key: string) => {
  const n = Number(readStored(key));
  return Number.isFinite(n) ? n : 0;
};

export function decideSocialPrompt(now = Date.now(), random: () => number = Math.random): SocialCard | null {
  const starts = readNumber(STORAGE_KEYS.socialPromptLaunches) + 1;
  writeStored(STORAGE_KEYS.socialPromptLaunches, String(starts));
  const last = readNumber(STORAGE_KEYS.socialPromptLastShownAt);
  if (starts < MIN_STARTS || (last !== 0 && now - last < MIN_GAP_MS) || random() >= CHANCE) return null;
  const kind = random() < 0.5 ? "discord" : "telegram";
  writeStored(STORAGE_KEYS.socialPromptLastShownAt, String(now));
  writeStored(STORAGE_KEYS.socialPromptLaunches, "0");
  return {
    id: `${now}`,
    kind,
    colorMsg: kind === "discord" ? "#5865F2" : "#229ED9",
    messageKey: kind === "discord" ? "app.social.discord" : "app.social.telegram",
    leaving: false,
  };
}

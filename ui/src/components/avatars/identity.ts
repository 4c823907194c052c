// Who a picture is of: the names and ids a player may be known by. The Ely.by name and the
// Minecraft uuid find a real skin; the nickname only gives the placeholder letter.
export interface AvatarIdentity {
  nickname: string;
  ely_username: string | null;
  ely_uuid: string | null;
  mc_uuid: string | null;
}

export const trimmedText = (v: string | null | undefined): string => (typeof v === "string" ? v.trim() : "");

/** No Ely.by name, no Minecraft uuid and no Ely.by uuid: nothing to look a skin up by. */
export function isEmptyIdentity(identity: AvatarIdentity): boolean {
  return !trimmedText(identity.ely_username) && !trimmedText(identity.mc_uuid) && !trimmedText(identity.ely_uuid);
}

/**
 * One key per person, for lists that must show a person once: the Ely.by name wins over the
 * Minecraft uuid (compared without dashes), which wins over the nickname.
 */
export function avatarIdentityKey(identity: Partial<AvatarIdentity>): string {
  const ely = trimmedText(identity.ely_username).toLowerCase();
  if (ely) return `ely:${ely}`;
  const uuid = trimmedText(identity.mc_uuid).toLowerCase().replace(/-/g, "");
  if (uuid) return `mc:${uuid}`;
  return `nick:${trimmedText(identity.nickname).toLowerCase() || "?"}`;
}

// Player avatars and skin textures: heads for lists and switchers, whole skins for the 3-D preview.
export { avatarIdentityKey, isEmptyIdentity, type AvatarIdentity } from "./identity";
export { AVATAR_CACHE_LIFETIME_MS, clearAvatarCache, elyCacheKey, mcCacheKey, readAvatarCache, writeAvatarCache } from "./cache";
export { letterAvatar } from "./letter";
export {
  browserCodec,
  cropSkinFace,
  fetchPicture,
  imageCodec,
  setImageCodecForTests,
  isSlimSkin,
  skinFacePixels,
  skinFrontPixels,
  type ImageCodec,
  type RgbaImage,
} from "./skinImage";
export {
  DEFAULT_SKIN,
  SkinOperationError,
  applySkinByUsername,
  defaultSkinFace,
  elyHeadAvatar,
  nicknameAvatar,
  profileHeadAvatar,
  resetDefaultFacesForTests,
  resolveSkinTexture,
} from "./resolve";
export { PlayerAvatar, type PlayerAvatarProps } from "./PlayerAvatar";
export { useHeads, type HeadSubject } from "./useHeads";

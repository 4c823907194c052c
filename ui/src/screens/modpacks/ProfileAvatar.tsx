// The profile tile is a shared piece of the components.
export { ProfileAvatar, ProfileIconBackdrop, profileInitial, useProfileIconUri } from "../../components/ProfileAvatar";

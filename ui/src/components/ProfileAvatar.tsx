// A profile's icon tile (its initial under the icon) and the blurred copy behind a card. Every
// place that shows a profile's picture uses this tile: it loads the icon from the back end as a data
// address and draws it anew when the icon changes.
import { useEffect, useState } from "react";
import { invoke } from "../bridge";
import { useProfileIconRevision } from "./profileIcons";

export function profileInitial(name: string | null | undefined): string {
  const trimmed = (name ?? "").trim();
  return trimmed ? [...trimmed][0].toUpperCase() : "?";
}

/**
 * The icon's data address; none while loading, when there is none, or on failure. It is asked for
 * again when the profile, the refresh key, the icon's stored path or the profile's icon revision
 * (profileIcons.ts) changes.
 */
export function useProfileIconUri(profileId: string, refreshKey: number | string = 0, iconPath: string | null = null): string | null {
  const [uri, setUri] = useState<string | null>(null);
  const revision = useProfileIconRevision(profileId);
  useEffect(() => {
    let live = true;
    setUri(null);
    invoke("get_profile_icon_data_uri", { profileId }).then(
      (answer) => {
        if (live && typeof answer === "string" && answer) setUri(answer);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [profileId, refreshKey, iconPath, revision]);
  return uri;
}

export interface AvatarProfile {
  id: string;
  name: string;
  icon_path?: string | null;
}

export function ProfileAvatar({
  profile,
  className = "mp-avatar",
  refreshKey = 0,
  editable = false,
  editTitle,
  onEdit,
}: {
  profile: AvatarProfile;
  className?: string;
  refreshKey?: number;
  editable?: boolean;
  editTitle?: string;
  onEdit?: () => void;
}) {
  const uri = useProfileIconUri(profile.id, refreshKey, profile.icon_path ?? null);
  const inner = (
    <>
      <span className="mp-avatar-initial">{profileInitial(profile.name)}</span>
      {uri ? <img className="mp-avatar-img" src={uri} alt="" draggable={false} /> : null}
      {editable ? (
        <span className="mp-avatar-edit" aria-hidden="true">
          <img src="/launcher-assets/edit.png" alt="" width={18} height={18} />
        </span>
      ) : null}
    </>
  );
  if (!editable) {
    return (
      <div className={className} title={profile.name} data-profile-avatar={profile.id}>
        {inner}
      </div>
    );
  }
  return (
    <button type="button" className={`${className} mp-avatar-editable`} title={editTitle ?? profile.name} data-profile-avatar={profile.id} onClick={onEdit}>
      {inner}
    </button>
  );
}

export function ProfileIconBackdrop({ profileId, refreshKey = 0 }: { profileId: string; refreshKey?: number }) {
  const uri = useProfileIconUri(profileId, refreshKey);
  if (!uri) return null;
  return (
    <div className="profile-card-icon-blur" aria-hidden="true">
      <img src={uri} alt="" />
    </div>
  );
}

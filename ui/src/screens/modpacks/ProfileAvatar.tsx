// A profile's icon tile (its initial under the icon) and the blurred copy behind a card.
import { useEffect, useState } from "react";
import { invoke } from "../../bridge";

export function profileInitial(name: string | null | undefined): string {
  const trimmed = (name ?? "").trim();
  return trimmed ? [...trimmed][0].toUpperCase() : "?";
}

/** The icon's data address; none while loading, when there is none, or on failure. */
export function useProfileIconUri(profileId: string, refreshKey = 0): string | null {
  const [uri, setUri] = useState<string | null>(null);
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
  }, [profileId, refreshKey]);
  return uri;
}

export function ProfileAvatar({
  profile,
  className = "mp-avatar",
  refreshKey = 0,
  editable = false,
  editTitle,
  onEdit,
}: {
  profile: { id: string; name: string };
  className?: string;
  refreshKey?: number;
  editable?: boolean;
  editTitle?: string;
  onEdit?: () => void;
}) {
  const uri = useProfileIconUri(profile.id, refreshKey);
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
      <div className={className} title={profile.name}>
        {inner}
      </div>
    );
  }
  return (
    <button type="button" className={`${className} mp-avatar-editable`} title={editTitle ?? profile.name} onClick={onEdit}>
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

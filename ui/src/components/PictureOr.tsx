// A picture from an address that may be missing or fail to load (a catalog icon, a content item's
// icon): the picture while it loads and shows, else the given stand-in tile.
import { useState, type ReactNode } from "react";

export function PictureOr({ src, className, fallback, lazy = false }: { src: string | null | undefined; className?: string; fallback: ReactNode; lazy?: boolean }) {
  const address = (src ?? "").trim() || null;
  const [failed, setFailed] = useState<string | null>(null);
  if (address && failed !== address) {
    return <img className={className} src={address} alt="" loading={lazy ? "lazy" : undefined} onError={() => setFailed(address)} data-picture="shown" />;
  }
  return <>{fallback}</>;
}

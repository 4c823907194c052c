// The skin panel's model: the 3-D viewer (or the flat picture where WebGL is missing or lost), the
// skin it wears (the last change's texture, else the profile's own) and the cape on it.
import { useEffect, useRef, useState, type RefObject } from "react";
import { DEFAULT_SKIN, resolveSkinTexture, type AvatarIdentity } from "../avatars";
import type { SkinPreview } from "./preview";
import { flatSkinPicture, webglAvailable } from "./flatPreview";

export type SkinPreviewRefs = {
  panel: RefObject<HTMLElement | null>;
  area: RefObject<HTMLDivElement | null>;
  canvas: RefObject<HTMLCanvasElement | null>;
};

export function useSkinPreview(
  { panel, area, canvas }: SkinPreviewRefs,
  profile: AvatarIdentity,
  username: string,
  override: string | null,
  tools: boolean,
  capeTexture: string | null,
) {
  const preview = useRef<Promise<SkinPreview | null> | null>(null);

  // The viewer, made once per panel; without WebGL (none at all, lost, or a viewer that cannot
  // start) the panel shows the skin flat instead, and the viewer's code is never loaded.
  const [flat, setFlat] = useState(false);
  useEffect(() => {
    if (!webglAvailable()) {
      console.debug("[skin] no WebGL: the preview is flat");
      setFlat(true);
      preview.current = Promise.resolve(null);
      return () => {
        preview.current = null;
      };
    }
    let live = true;
    const lost = () => {
      console.debug("[skin] the WebGL context was lost: the preview is flat");
      if (live) setFlat(true);
      void made.then((p) => p?.dispose());
    };
    const made: Promise<SkinPreview | null> = import("./preview").then(
      ({ createSkinPreview }) => (canvas.current && area.current && panel.current ? createSkinPreview(canvas.current, area.current, panel.current, lost) : null),
      (e) => {
        console.debug("[skin] viewer could not be loaded", e);
        return null;
      },
    ).catch((e) => {
      console.debug("[skin] viewer could not start", e);
      if (live) setFlat(true);
      return null;
    });
    preview.current = made;
    return () => {
      live = false;
      preview.current = null;
      void made.then((p) => p?.dispose());
    };
  }, []);

  // The profile's own skin, looked up again only when the identity changes: a reset shows it at
  // once, without a command.
  const [ownSkin, setOwnSkin] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let made: string | null = null;
    setOwnSkin(null);
    void resolveSkinTexture(profile)
      .catch((e) => {
        console.debug("[skin] no skin for the preview", e);
        return DEFAULT_SKIN;
      })
      .then((src) => {
        if (src.startsWith("blob:")) {
          if (!live) return URL.revokeObjectURL(src);
          made = src;
        }
        if (live) setOwnSkin(src);
      });
    return () => {
      live = false;
      // A temporary address made for this texture goes with it.
      if (made) URL.revokeObjectURL(made);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile.nickname, profile.ely_username, profile.ely_uuid, profile.mc_uuid, username]);

  // The skin on the model: the last change's texture, else the profile's own.
  const shownSkin = override ?? ownSkin;
  useEffect(() => {
    if (!shownSkin) return;
    let live = true;
    void preview.current?.then(async (view) => {
      if (!live || !view) return;
      try {
        await view.setSkin(shownSkin);
      } catch (e) {
        console.debug("[skin] preview texture failed, showing the default skin", e);
        if (live) await view.setSkin(DEFAULT_SKIN).catch((e2) => console.debug("[skin] default skin failed", e2));
      }
    });
    return () => {
      live = false;
    };
  }, [shownSkin]);

  // The flat picture, drawn anew for each skin; one that cannot be read shows the default skin.
  const [flatSrc, setFlatSrc] = useState<string | null>(null);
  useEffect(() => {
    if (!flat || !shownSkin) return;
    let live = true;
    void flatSkinPicture(shownSkin)
      .catch((e) => {
        console.debug("[skin] preview texture failed, showing the default skin", e);
        return flatSkinPicture(DEFAULT_SKIN);
      })
      .then(
        (src) => live && setFlatSrc(src),
        (e) => console.debug("[skin] default skin failed", e),
      );
    return () => {
      live = false;
    };
  }, [flat, shownSkin]);

  // The cape on the model.
  useEffect(() => {
    void preview.current?.then((view) => view?.setCape(tools && capeTexture ? capeTexture : null)).catch((e) => console.debug("[cape] preview cape failed", e));
  }, [tools, capeTexture]);

  return { flat, flatSrc, shownSkin };
}

// The skins panel without a 3-D view: where the page cannot draw WebGL (no context, one that is
// lost, or a viewer that fails to start), the panel shows the skin flat, from the front.
import { fetchPicture, imageCodec, skinFrontPixels } from "../avatars";

/**
 * Whether the page can draw WebGL. Qt WebEngine on a display without hardware GL gives no context
 * at all (getContext answers null); a context may also come back already lost.
 */
export function webglAvailable(): boolean {
  try {
    const probe = document.createElement("canvas");
    const gl = probe.getContext("webgl2") ?? probe.getContext("webgl");
    if (!gl) return false;
    const usable = !gl.isContextLost();
    // The probe's context is given back at once: the viewer makes its own.
    gl.getExtension("WEBGL_lose_context")?.loseContext();
    return usable;
  } catch {
    return false;
  }
}

/** The flat front view of the skin at `src`, as a PNG data address. */
export async function flatSkinPicture(src: string): Promise<string> {
  const codec = imageCodec();
  return codec.encodePng(skinFrontPixels(await codec.decode(await fetchPicture(src))));
}

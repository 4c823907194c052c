// The 3-D player model of the skins panel: the viewer with its lights and pose, the head that
// follows the pointer, and the voxel outer layer rebuilt for every skin. Loaded on first use, so
// the viewer's code stays out of the page's first script.
import { DirectionalLight, HemisphereLight, PointLight, type Light } from "three";
import { FunctionAnimation, SkinViewer } from "skinview3d";
import type { RgbaImage } from "../avatars";
import { loadImage } from "./loadImage";
import { buildVoxelLayer, removeVoxelLayer } from "./voxelLayer";

export const MIN_VIEW = { width: 280, height: 360 } as const;
const HEAD_EASE = 0.14;
// With the head at rest and no pointer activity for this long, the viewer stops drawing frames
// until something changes: an idle panel costs no CPU (software WebGL draws on the processor).
const IDLE_MS = 1500;

export interface SkinPreview {
  /** Loads a skin texture (model detected from it) and builds its voxel layer. */
  setSkin(src: string): Promise<void>;
  /** Shows a cape texture, or none. */
  setCape(src: string | null): Promise<void>;
  dispose(): void;
}

/** The pointer as -1..1 over the canvas; null while the canvas has no size. */
export function pointerOver(rect: { left: number; top: number; width: number; height: number }, x: number, y: number): [number, number] | null {
  if (rect.width <= 0 || rect.height <= 0) return null;
  const clamp = (v: number) => Math.min(1, Math.max(-1, v));
  return [clamp((2 * (x - rect.left)) / rect.width - 1), clamp((2 * (y - rect.top)) / rect.height - 1)];
}

function skinPixels(canvas: HTMLCanvasElement): RgbaImage | null {
  if (canvas.width <= 0 || canvas.height <= 0) return null;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) return null;
  const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  return { width: canvas.width, height: canvas.height, data };
}

/**
 * Sets the viewer up on `canvas`, sized to `area` and following it, with the pointer tracked over
 * `panel`. `onLost` is told when the WebGL context goes away for good.
 */
export function createSkinPreview(canvas: HTMLCanvasElement, area: HTMLElement, panel: HTMLElement, onLost: () => void): SkinPreview {
  const viewer = new SkinViewer({
    canvas,
    width: Math.max(MIN_VIEW.width, area.clientWidth),
    height: Math.max(MIN_VIEW.height, area.clientHeight),
    fov: 48,
    zoom: 0.9,
    enableControls: true,
    // Page tests read the picture back from the canvas.
    preserveDrawingBuffer: true,
  });
  viewer.autoRotate = false;
  viewer.globalLight.intensity = 1.05;
  viewer.globalLight.color.set("#EEF3FF");
  viewer.cameraLight.intensity = 0.55;
  viewer.cameraLight.color.set("#FFF8EF");

  const hemisphere = new HemisphereLight("#F4F7FF", "#1A1C24", 1.15);
  const key = new DirectionalLight("#FFF5E8", 1.85);
  key.position.set(-2.4, 5.6, 4.6);
  const rim = new DirectionalLight("#B8D4FF", 0.95);
  rim.position.set(3.6, 2.2, -1.2);
  const fill = new PointLight("#FFFFFF", 0.45, 18, 2);
  fill.position.set(0, 3.2, 6.5);
  const lights: Light[] = [hemisphere, key, rim, fill];
  viewer.scene.add(...lights);


  // A frame is drawn only when it would differ from the one on the canvas (the drawing buffer is
  // kept): while the pointer rests and the head has reached it, the loop runs but draws nothing.
  // Whatever moves the view is in `viewKey`; anything else (a texture, a resize, input) wakes the
  // viewer, which draws the next frame in any case.
  let shownKey = "";
  let mustDraw = true;
  const viewKey = () => {
    const c = viewer.camera;
    const h = viewer.playerObject.skin.head.rotation;
    const values = [...c.position.toArray(), ...c.quaternion.toArray(), c.zoom, c.fov, c.aspect, h.x, h.y, h.z];
    return `${viewer.width}x${viewer.height}@${viewer.renderer.getPixelRatio()}:${values.map((v) => v.toFixed(5)).join(",")}`;
  };
  const drawFrame = viewer.render.bind(viewer);
  viewer.render = () => {
    const key = viewKey();
    if (key === shownKey && !mustDraw) return;
    shownKey = key;
    mustDraw = false;
    drawFrame();
  };

  let pointer: [number, number] = [0, 0];
  let lastActivity = performance.now();
  const wake = () => {
    lastActivity = performance.now();
    mustDraw = true;
    if (viewer.renderPaused && !viewer.disposed) viewer.renderPaused = false;
  };
  const follow = new FunctionAnimation((p) => {
    const head = p.skin.head.rotation;
    const dy = pointer[0] * 0.75 - head.y;
    const dx = pointer[1] * 0.45 - head.x;
    head.y += dy * HEAD_EASE;
    head.x += dx * HEAD_EASE;
    // Paused after this frame is drawn (the viewer asks for the next frame after this call).
    if (Math.abs(dx) < 1e-3 && Math.abs(dy) < 1e-3 && performance.now() - lastActivity > IDLE_MS) queueMicrotask(() => (viewer.renderPaused = true));
  });
  follow.speed = 0.9;
  viewer.animation = follow;
  // After the animation: handing one over resets the pose.
  const player = viewer.playerObject;
  player.resetJoints();
  player.position.set(0, 0, 0);
  player.rotation.set(0, 0.2 * Math.PI, 0);
  player.scale.set(1, 1, 1);

  const onMove = (e: PointerEvent) => {
    const at = pointerOver(canvas.getBoundingClientRect(), e.clientX, e.clientY);
    if (at) pointer = at;
    wake();
  };
  const onLeave = () => {
    pointer = [0, 0];
    wake();
  };
  const onDown = () => {
    canvas.style.cursor = "grabbing";
    wake();
  };
  const onUp = () => (canvas.style.cursor = "grab");
  canvas.style.cursor = "grab";
  panel.addEventListener("pointermove", onMove);
  panel.addEventListener("pointerleave", onLeave);
  canvas.addEventListener("pointerdown", onDown);
  canvas.addEventListener("wheel", wake, { passive: true });
  window.addEventListener("pointerup", onUp);
  const lost = () => onLost();
  canvas.addEventListener("webglcontextlost", lost);
  const resize = new ResizeObserver(() => {
    const { clientWidth: w, clientHeight: h } = area;
    if (w > 0 && h > 0) viewer.setSize(w, h);
    wake();
  });
  resize.observe(area);

  // Pictures are decoded here and handed over only while still wanted, so that a slow, superseded
  // load never lands over a newer one.
  let skinLoad = 0;
  let capeLoad = 0;
  return {
    async setSkin(src) {
      const mine = ++skinLoad;
      const img = await loadImage(src);
      if (mine !== skinLoad || viewer.disposed) return;
      viewer.loadSkin(img, { model: "auto-detect", ears: false });
      player.ears.visible = false;
      buildVoxelLayer(player.skin, skinPixels(viewer.skinCanvas), player.skin.modelType === "slim");
      wake();
    },
    async setCape(src) {
      const mine = ++capeLoad;
      if (!src) {
        viewer.loadCape(null);
        wake();
        return;
      }
      try {
        const img = await loadImage(src);
        if (mine === capeLoad && !viewer.disposed) viewer.loadCape(img, { backEquipment: "cape" });
      } catch (e) {
        if (mine === capeLoad && !viewer.disposed) viewer.loadCape(null);
        throw e;
      } finally {
        if (!viewer.disposed) wake();
      }
    },
    dispose() {
      // Once only: a lost context ends the viewer before the panel does.
      if (viewer.disposed) return;
      skinLoad++;
      capeLoad++;
      panel.removeEventListener("pointermove", onMove);
      panel.removeEventListener("pointerleave", onLeave);
      canvas.removeEventListener("pointerdown", onDown);
      canvas.removeEventListener("wheel", wake);
      window.removeEventListener("pointerup", onUp);
      canvas.removeEventListener("webglcontextlost", lost);
      resize.disconnect();
      removeVoxelLayer(player.skin);
      viewer.scene.remove(...lights);
      for (const l of lights) l.dispose();
      viewer.dispose();
    },
  };
}

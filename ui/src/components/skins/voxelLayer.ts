// The skin's outer layer as small boxes, one per opaque texel, so that hats, sleeves and jackets
// stand off the body as they do in the game. One mesh per body part, never one per texel.
import { BufferAttribute, BufferGeometry, DoubleSide, Mesh, MeshStandardMaterial, type Object3D } from "three";
import type { RgbaImage } from "../avatars";

export const VOXEL_MESH_NAME = "skin-layer-3d";
const THICKNESS = 0.55;
const MIN_ALPHA = 8;

export type PartName = "head" | "body" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg";
export const PART_NAMES: readonly PartName[] = ["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"];

interface PartLayout {
  u: number;
  v: number;
  w: number;
  h: number;
  d: number;
  offset: [number, number, number];
}

function partLayout(part: PartName, slim: boolean): PartLayout {
  const arm = slim ? 3 : 4;
  switch (part) {
    case "head":
      return { u: 32, v: 0, w: 8, h: 8, d: 8, offset: [0, 4, 0] };
    case "body":
      return { u: 16, v: 32, w: 8, h: 12, d: 4, offset: [0, 0, 0] };
    case "rightArm":
      return { u: 40, v: 32, w: arm, h: 12, d: 4, offset: [0, 0, 0] };
    case "leftArm":
      return { u: 48, v: 48, w: arm, h: 12, d: 4, offset: [0, 0, 0] };
    case "rightLeg":
      return { u: 0, v: 32, w: 4, h: 12, d: 4, offset: [0, 0, 0] };
    case "leftLeg":
      return { u: 0, v: 48, w: 4, h: 12, d: 4, offset: [0, 0, 0] };
  }
}

/** A side of a box, in the order of `TRIANGLES`: -z, +z, -y, +y, -x, +x. */
export type Side = 0 | 1 | 2 | 3 | 4 | 5;

/** A box: centre, size, colour (bytes), and the side that lies on the body part's surface. */
export interface VoxelBox {
  centre: [number, number, number];
  size: [number, number, number];
  colour: [number, number, number];
  inner: Side;
}

type FaceName = "front" | "back" | "left" | "right" | "top" | "bottom";
const FACE_ORDER: readonly FaceName[] = ["front", "back", "left", "right", "top", "bottom"];

function faceRect(face: FaceName, { w, h, d }: PartLayout): { x: number; y: number; cols: number; rows: number } {
  switch (face) {
    case "top":
      return { x: d, y: 0, cols: w, rows: d };
    case "bottom":
      return { x: d + w, y: 0, cols: w, rows: d };
    case "left":
      return { x: 0, y: d, cols: d, rows: h };
    case "front":
      return { x: d, y: d, cols: w, rows: h };
    case "right":
      return { x: d + w, y: d, cols: d, rows: h };
    case "back":
      return { x: d + w + d, y: d, cols: w, rows: h };
  }
}

function placeBox(face: FaceName, c: number, r0: number, p: PartLayout): Omit<VoxelBox, "colour"> {
  const [ox, oy, oz] = p.offset;
  const W = p.w / 2;
  const H = p.h / 2;
  const D = p.d / 2;
  const t = THICKNESS;
  const row = oy + H - (r0 + 0.5);
  switch (face) {
    case "front":
      return { centre: [ox + c + 0.5 - W, row, oz + D + t / 2], size: [1, 1, t], inner: 0 };
    case "back":
      return { centre: [ox + W - (c + 0.5), row, oz - D - t / 2], size: [1, 1, t], inner: 1 };
    case "right":
      return { centre: [ox + W + t / 2, row, oz + D - (c + 0.5)], size: [t, 1, 1], inner: 4 };
    case "left":
      return { centre: [ox - W - t / 2, row, oz + c + 0.5 - D], size: [t, 1, 1], inner: 5 };
    case "top":
      return { centre: [ox + c + 0.5 - W, oy + H + t / 2, oz + r0 + 0.5 - D], size: [1, t, 1], inner: 2 };
    case "bottom":
      return { centre: [ox + c + 0.5 - W, oy - H - t / 2, oz + r0 + 0.5 - D], size: [1, t, 1], inner: 3 };
  }
}

/**
 * The boxes of every part's outer layer. A texture wider than 64 is read at its scale r (width / 64,
 * rounded), sampling the middle texel (r / 2 rounded down) of each r x r block.
 */
export function voxelBoxes(skin: RgbaImage, slim: boolean): Record<PartName, VoxelBox[]> {
  const r = Math.max(1, Math.round(skin.width / 64));
  const half = Math.floor(r / 2);
  const out = {} as Record<PartName, VoxelBox[]>;
  for (const part of PART_NAMES) {
    const layout = partLayout(part, slim);
    const boxes: VoxelBox[] = [];
    for (const face of FACE_ORDER) {
      const rect = faceRect(face, layout);
      for (let r0 = 0; r0 < rect.rows; r0++) {
        for (let c = 0; c < rect.cols; c++) {
          const px = Math.floor((layout.u + rect.x + c) * r) + half;
          const py = Math.floor((layout.v + rect.y + r0) * r) + half;
          if (px < 0 || py < 0 || px >= skin.width || py >= skin.height) continue;
          const i = (py * skin.width + px) * 4;
          if (skin.data[i + 3]! < MIN_ALPHA) continue;
          boxes.push({ ...placeBox(face, c, r0, layout), colour: [skin.data[i]!, skin.data[i + 1]!, skin.data[i + 2]!] });
        }
      }
    }
    out[part] = boxes;
  }
  return out;
}

// Corners of a unit box and its 12 triangles, wound outwards, two per side in the order of `Side`.
const CORNERS = [
  [-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1],
  [-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1],
] as const;
const TRIANGLES = [
  0, 2, 1, 0, 3, 2, // back
  4, 5, 6, 4, 6, 7, // front
  0, 1, 5, 0, 5, 4, // bottom
  3, 7, 6, 3, 6, 2, // top
  0, 4, 7, 0, 7, 3, // left
  1, 2, 6, 1, 6, 5, // right
];

// The axis (x 0, y 1, z 2) and direction of each side.
const SIDE_AXIS = [2, 2, 1, 1, 0, 0] as const;
const SIDE_SIGN = [-1, 1, -1, 1, -1, 1] as const;
const SIDES: readonly Side[] = [0, 1, 2, 3, 4, 5];

/** Where a box's side lies: its axis, its plane and its centre and extent in the plane. */
function sideKey(box: VoxelBox, side: Side): string {
  const axis = SIDE_AXIS[side];
  const at = box.centre.map((v, a) => (a === axis ? v + (SIDE_SIGN[side] * box.size[a]!) / 2 : v));
  return `${axis}:${at.map((v) => v.toFixed(4)).join(",")}:${box.size.map((v, a) => (a === axis ? 0 : v).toFixed(4)).join(",")}`;
}

/**
 * The sides of each box that can be seen: a side on the body part's surface is covered by the part,
 * and a side that meets a neighbour's side face to face lies inside the layer. Answers one bit per
 * side, bit `s` for side `s`.
 */
export function visibleSides(boxes: readonly VoxelBox[]): number[] {
  const keys = boxes.map((box) => SIDES.map((s) => sideKey(box, s)));
  const met = new Map<string, number>();
  for (const key of keys.flat()) met.set(key, (met.get(key) ?? 0) + 1);
  return boxes.map((box, b) => SIDES.reduce<number>((bits, s) => (s !== box.inner && met.get(keys[b]![s]) === 1 ? bits | (1 << s) : bits), 0));
}

/** One mesh holding all boxes of a part, coloured per vertex, with only the sides that can be seen. */
export function voxelMesh(boxes: readonly VoxelBox[]): Mesh {
  const positions = new Float32Array(boxes.length * 8 * 3);
  const colours = new Float32Array(boxes.length * 8 * 3);
  const sides = visibleSides(boxes);
  const index: number[] = [];
  boxes.forEach((box, b) => {
    CORNERS.forEach((corner, k) => {
      const at = (b * 8 + k) * 3;
      for (let axis = 0; axis < 3; axis++) {
        positions[at + axis] = box.centre[axis]! + (corner[axis]! * box.size[axis]!) / 2;
        colours[at + axis] = box.colour[axis]! / 255;
      }
    });
    for (const s of SIDES) if (sides[b]! & (1 << s)) for (const corner of TRIANGLES.slice(s * 6, s * 6 + 6)) index.push(b * 8 + corner);
  });
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(positions, 3));
  geometry.setAttribute("color", new BufferAttribute(colours, 3));
  geometry.setIndex(new BufferAttribute(Uint32Array.from(index), 1));
  geometry.computeVertexNormals();
  const material = new MeshStandardMaterial({ vertexColors: true, side: DoubleSide, roughness: 0.85, metalness: 0.02, flatShading: true });
  const mesh = new Mesh(geometry, material);
  mesh.name = VOXEL_MESH_NAME;
  mesh.frustumCulled = false;
  return mesh;
}

/** What the voxel layer needs of a body part: its flat outer layer, inside the group it sits in. */
export interface LayeredPart {
  outerLayer: Object3D;
}

/** Takes away the voxel meshes of an earlier skin and releases their buffers. */
export function removeVoxelLayer(parts: Readonly<Record<PartName, LayeredPart>>): void {
  for (const name of PART_NAMES) {
    const group = parts[name].outerLayer.parent;
    if (!group) continue;
    for (const child of [...group.children]) {
      if (child.name !== VOXEL_MESH_NAME) continue;
      group.remove(child);
      const mesh = child as Mesh;
      mesh.geometry.dispose();
      (mesh.material as MeshStandardMaterial).dispose();
    }
  }
}

/**
 * Replaces each part's flat outer layer with its boxes. A part without a single opaque texel keeps
 * its flat layer; without pixels at all, every flat layer shows. Answers the number of meshes added.
 */
export function buildVoxelLayer(parts: Readonly<Record<PartName, LayeredPart>>, skin: RgbaImage | null, slim: boolean): number {
  removeVoxelLayer(parts);
  const showFlat = () => PART_NAMES.forEach((n) => (parts[n].outerLayer.visible = true));
  if (!skin || skin.width <= 0 || skin.height <= 0) {
    showFlat();
    return 0;
  }
  const boxes = voxelBoxes(skin, slim);
  let added = 0;
  for (const name of PART_NAMES) {
    const part = parts[name];
    const group = part.outerLayer.parent;
    if (boxes[name].length === 0 || !group) {
      part.outerLayer.visible = true;
      continue;
    }
    group.add(voxelMesh(boxes[name]));
    part.outerLayer.visible = false;
    added++;
  }
  if (added === 0) showFlat();
  return added;
}

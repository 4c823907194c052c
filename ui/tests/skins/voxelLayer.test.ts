// The voxel outer layer, on the viewer's own player model: which texels become boxes, where they
// sit, and that each part gets one mesh that a rebuild replaces.
import { PlayerObject } from "skinview3d";
import type { Mesh } from "three";
import { describe, expect, it } from "vitest";
import { PART_NAMES, VOXEL_MESH_NAME, buildVoxelLayer, visibleSides, voxelBoxes } from "../../src/components/skins/voxelLayer";
import { makeSkin } from "../avatars/fakes";

const opaque = (w: number, h: number) => makeSkin(w, h, (set) => { for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) set(x, y, [x % 256, y % 256, 7, 255]); });
const voxelMeshes = (player: PlayerObject) => {
  const found: Mesh[] = [];
  player.traverse((o) => o.name === VOXEL_MESH_NAME && found.push(o as Mesh));
  return found;
};

describe("voxel boxes", () => {
  it("a transparent outer layer adds no boxes and keeps the flat layer", () => {
    const player = new PlayerObject();
    const skin = makeSkin(64, 64, (set) => { for (let y = 0; y < 16; y++) for (let x = 0; x < 32; x++) set(x, y, [1, 2, 3, 255]); });
    for (const n of PART_NAMES) player.skin[n].outerLayer.visible = false;
    expect(buildVoxelLayer(player.skin, skin, false)).toBe(0);
    expect(voxelMeshes(player)).toEqual([]);
    expect(PART_NAMES.map((n) => player.skin[n].outerLayer.visible)).toEqual(PART_NAMES.map(() => true));
  });

  it("at twice the resolution samples (1, 1) of every 2 x 2 block", () => {
    // Only the odd-odd texel of each block of the hat's front is opaque, with its block's position as colour.
    const skin = makeSkin(128, 128, (set) => { for (let y = 16; y < 32; y += 2) for (let x = 80; x < 96; x += 2) set(x + 1, y + 1, [x / 2, y / 2, 9, 255]); });
    const head = voxelBoxes(skin, false).head;
    expect(head).toHaveLength(64);
    expect(head[0]).toEqual({ centre: [-3.5, 7.5, 4 + 0.275], size: [1, 1, 0.55], colour: [40, 8, 9], inner: 0 });
    expect(head[63]!.colour).toEqual([47, 15, 9]);
  });

  it.each([
    [false, 4, 224],
    [true, 3, 192],
  ])("slim %s: arms %i texels wide", (slim, width, count) => {
    const boxes = voxelBoxes(opaque(64, 64), slim);
    for (const arm of [boxes.rightArm, boxes.leftArm]) {
      expect(arm).toHaveLength(count);
      const front = arm.filter((b) => b.size[2] === 0.55 && b.centre[2] > 0);
      expect(Math.max(...front.map((b) => b.centre[0])) - Math.min(...front.map((b) => b.centre[0]))).toBe(width - 1);
    }
    expect(boxes.body).toHaveLength(2 * (8 * 12) + 2 * (4 * 12) + 2 * (8 * 4));
  });

  it("skips what lies outside an old 64 x 32 skin and texels with alpha below 8", () => {
    const skin = makeSkin(64, 32, (set) => { set(40, 8, [5, 5, 5, 8]); set(41, 8, [5, 5, 5, 7]); });
    const boxes = voxelBoxes(skin, false);
    expect(boxes.head).toHaveLength(1);
    expect(boxes.body.length + boxes.leftLeg.length + boxes.rightArm.length).toBe(0);
  });
});

describe("visible sides", () => {
  const sideCount = (bits: number) => bits.toString(2).replace(/0/g, "").length;
  it("drops the side on the part and the sides neighbours share, in every face grid", () => {
    // A lone texel on the hat's front: all but the side against the face.
    const lone = voxelBoxes(makeSkin(64, 64, (set) => set(40, 8, [1, 1, 1, 255])), false).head;
    expect(visibleSides(lone)).toEqual([0b111110]);
    const boxes = voxelBoxes(opaque(64, 64), false);
    for (const part of PART_NAMES) {
      const sides = visibleSides(boxes[part]);
      // Each grid of w x h boxes shows w * h outer faces and 2 (w + h) rim sides.
      const faces = (w: number, h: number) => w * h + 2 * (w + h);
      const expected = { head: 6 * faces(8, 8), body: 2 * faces(8, 12) + 2 * faces(4, 12) + 2 * faces(8, 4) }[part as "head" | "body"];
      if (expected !== undefined) expect(sides.reduce((n, b) => n + sideCount(b), 0)).toBe(expected);
      boxes[part].forEach((box, i) => expect(sides[i]! & (1 << box.inner)).toBe(0));
    }
  });
});

describe("voxel meshes", () => {
  it("builds one mesh per part beside its flat layer, hides that layer, and a rebuild replaces them", () => {
    const player = new PlayerObject();
    expect(buildVoxelLayer(player.skin, opaque(64, 64), false)).toBe(6);
    const meshes = voxelMeshes(player);
    expect(meshes).toHaveLength(6);
    for (const n of PART_NAMES) {
      const part = player.skin[n];
      expect(part.outerLayer.visible).toBe(false);
      expect(part.outerLayer.parent!.children.filter((c) => c.name === VOXEL_MESH_NAME)).toHaveLength(1);
    }
    const head = meshes.find((m) => m.parent === player.skin.head)!;
    expect(head.geometry.getAttribute("position").count).toBe(8 * voxelBoxes(opaque(64, 64), false).head.length);
    // Per side of the head's outer layer (8 x 8 boxes each): the outer faces and the grid's rim.
    expect(head.geometry.getIndex()!.count).toBe(6 * 6 * (64 + 4 * 8));
    expect(head.frustumCulled).toBe(false);

    expect(buildVoxelLayer(player.skin, null, false)).toBe(0);
    expect(voxelMeshes(player)).toEqual([]);
    expect(player.skin.head.outerLayer.visible).toBe(true);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";

// A stand-in media element that records what is made and played.
function stubAudio() {
  const made: string[] = [];
  const played: string[] = [];
  vi.stubGlobal(
    "Audio",
    class {
      volume = 1;
      currentTime = 0;
      preload = "";
      constructor(readonly src: string) {
        made.push(src);
      }
      load() {}
      play() {
        played.push(`${this.src}@${this.volume}@${this.currentTime}`);
        this.currentTime = 0.5;
        return Promise.resolve();
      }
    },
  );
  return { made, played };
}

describe("interface sounds", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it("play every time from the start, each sound from one element that the first press's preload made", async () => {
    const { made, played } = stubAudio();
    const { armSoundPreload, playSound, SOUNDS } = await import("../../src/shell/sounds");
    armSoundPreload();
    window.dispatchEvent(new Event("pointerdown"));
    for (let i = 0; i < 5; i++) playSound(SOUNDS.tabSwitch.url, SOUNDS.tabSwitch.volume);
    playSound(SOUNDS.notification.url, 2);
    expect(made).toEqual([SOUNDS.notification.url, SOUNDS.tabSwitch.url]);
    expect(played).toEqual([...Array(5).fill(`${SOUNDS.tabSwitch.url}@0.16@0`), `${SOUNDS.notification.url}@1@0`]);
  });
});

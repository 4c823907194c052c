import { afterEach, describe, expect, it, vi } from "vitest";

// A stand-in media element that records what is made, played and let go.
function stubAudio() {
  const made: string[] = [];
  const played: string[] = [];
  const released: string[] = [];
  const elements: { src: string; paused: boolean; ended: boolean }[] = [];
  vi.stubGlobal(
    "Audio",
    class {
      volume = 1;
      currentTime = 0;
      preload = "";
      paused = true;
      ended = false;
      src: string;
      constructor(src: string) {
        this.src = src;
        made.push(src);
        elements.push(this);
      }
      load() {
        if (!this.src) released.push("released");
      }
      pause() {
        this.paused = true;
      }
      removeAttribute(name: string) {
        if (name === "src") this.src = "";
      }
      play() {
        played.push(`${this.src}@${this.volume}@${this.currentTime}`);
        this.currentTime = 0.5;
        return Promise.resolve();
      }
    },
  );
  return { made, played, released, elements };
}

describe("interface sounds", () => {
  afterEach(() => {
    vi.useRealTimers();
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

  it("let their elements go a quiet while after the last sound, but not while one still sounds", async () => {
    vi.useFakeTimers();
    const { made, released, elements } = stubAudio();
    const { playSound, SOUNDS, SOUND_QUIET_MS } = await import("../../src/shell/sounds");
    playSound(SOUNDS.tabSwitch.url, 0.1);
    // Sounds coming one after another keep their element.
    vi.advanceTimersByTime(SOUND_QUIET_MS - 1);
    playSound(SOUNDS.tabSwitch.url, 0.1);
    vi.advanceTimersByTime(SOUND_QUIET_MS - 1);
    expect(released).toEqual([]);
    // One still sounding when the quiet while is up keeps it a while longer.
    elements[0].paused = false;
    vi.advanceTimersByTime(1);
    expect(released).toEqual([]);
    elements[0].ended = true;
    vi.advanceTimersByTime(SOUND_QUIET_MS);
    expect(released).toEqual(["released"]);
    expect(elements[0].src).toBe("");
    // The next sound makes its element again.
    playSound(SOUNDS.tabSwitch.url, 0.1);
    expect(made).toEqual([SOUNDS.tabSwitch.url, SOUNDS.tabSwitch.url]);
    expect(elements[1].src).toBe(SOUNDS.tabSwitch.url);
  });
});

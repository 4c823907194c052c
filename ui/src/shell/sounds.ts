// Interface sounds. Whether to play at all is the caller's decision (the sounds setting).

export const SOUNDS = {
  notification: { url: "/launcher-assets/sounds/notification.mp3", volume: 0.22 },
  tabSwitch: { url: "/launcher-assets/sounds/tab%20switch.mp3", volume: 0.16 },
  secret: { url: "/launcher-assets/sounds/secret%20(shhh...).mp3", volume: 0.05 },
} as const;

// One media element a sound, made on its first use and played again from the start each time. A new
// element for every play would leave a media player (its decoder and its audio output) behind in the
// page until the next garbage collection, and with the page's small script heap that comes seldom:
// a session of tab switches piled them up.
const players = new Map<string, HTMLAudioElement>();
function player(url: string): HTMLAudioElement {
  let audio = players.get(url);
  if (!audio) {
    audio = new Audio(url);
    players.set(url, audio);
  }
  return audio;
}

export function playSound(url: string, volume: number): void {
  try {
    const audio = player(url);
    audio.volume = Math.min(1, Math.max(0, volume));
    audio.currentTime = 0;
    const played = audio.play();
    // The view may refuse playback (no user gesture yet, no audio device): worth a note, not a toast.
    if (played && typeof played.catch === "function") played.catch((e: unknown) => console.warn(`Sound ${url} did not play:`, e));
  } catch {
    // a refused or failed playback is not an error of the interface
  }
}

let preloaded = false;
/** Loads the two frequent sounds once, on the first press anywhere in the page. */
export function armSoundPreload(): () => void {
  const preload = () => {
    detach();
    if (preloaded) return;
    preloaded = true;
    for (const s of [SOUNDS.notification, SOUNDS.tabSwitch]) {
      try {
        const a = player(s.url);
        a.preload = "auto";
        a.load();
      } catch {
        // ignored
      }
    }
  };
  const detach = () => {
    window.removeEventListener("pointerdown", preload, true);
    window.removeEventListener("keydown", preload, true);
  };
  window.addEventListener("pointerdown", preload, true);
  window.addEventListener("keydown", preload, true);
  return detach;
}

// Interface sounds. Whether to play at all is the caller's decision (the sounds setting).

export const SOUNDS = {
  notification: { url: "/launcher-assets/sounds/notification.mp3", volume: 0.22 },
  tabSwitch: { url: "/launcher-assets/sounds/tab%20switch.mp3", volume: 0.16 },
  secret: { url: "/launcher-assets/sounds/secret%20(shhh...).mp3", volume: 0.05 },
} as const;

// One media element a sound while sounds come one after another, played again from the start each
// time: a new element for every play would leave a media player (its decoder and its audio output)
// behind in the page until the next garbage collection. Once no sound has played for a quiet while,
// the elements let their media go, so the page holds no audio output between sounds and the view's
// audio service can end; the next sound makes its element again.
export const SOUND_QUIET_MS = 5_000;

const players = new Map<string, HTMLAudioElement>();
let releaseTimer: ReturnType<typeof setTimeout> | null = null;

function player(url: string): HTMLAudioElement {
  let audio = players.get(url);
  if (!audio) {
    audio = new Audio(url);
    players.set(url, audio);
  }
  return audio;
}

// Lets every sound's element go: its media player and audio output end with it.
function releaseSounds(): void {
  for (const audio of players.values()) {
    try {
      audio.pause();
      audio.removeAttribute("src");
      audio.load();
    } catch {
      // an element that cannot be reset is dropped all the same
    }
  }
  players.clear();
}

function releaseWhenQuiet(): void {
  if (releaseTimer !== null) clearTimeout(releaseTimer);
  releaseTimer = setTimeout(() => {
    releaseTimer = null;
    // a sound still sounding keeps its element a while longer
    if ([...players.values()].some((a) => !a.paused && !a.ended)) releaseWhenQuiet();
    else releaseSounds();
  }, SOUND_QUIET_MS);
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
  releaseWhenQuiet();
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
    releaseWhenQuiet();
  };
  const detach = () => {
    window.removeEventListener("pointerdown", preload, true);
    window.removeEventListener("keydown", preload, true);
  };
  window.addEventListener("pointerdown", preload, true);
  window.addEventListener("keydown", preload, true);
  return detach;
}

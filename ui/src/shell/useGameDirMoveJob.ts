// A game folder move as a card of the download overlay: the back end reports the bytes of the old
// folder settled so far ("game-dir-move-progress"); the card goes when the last report says the
// move ended (shown done when it ended well; a failure reaches the screen through the save).
import { useEffect, useRef } from "react";
import { listen } from "../bridge";
import type { GameDirMoveProgress } from "../bridge/generated";
import type { Translator } from "../i18n";
import { makeDownloadJobId, type DownloadJobStore } from "../state/downloadJobs";

/** The card's percent: bytes settled of all, 0..100; null before anything is known. */
export function moveJobPercent(p: GameDirMoveProgress): number | null {
  if (!(p.total_bytes > 0)) return null;
  return Math.min(100, Math.max(0, (p.moved_bytes / p.total_bytes) * 100));
}

/** `translator` gives the interface language's texts at the moment a card appears. */
export function useGameDirMoveJob(downloads: DownloadJobStore, translator: () => Translator) {
  const texts = useRef(translator);
  texts.current = translator;
  useEffect(() => {
    let jobId: string | null = null;
    const stop = listen("game-dir-move-progress", (p: GameDirMoveProgress) => {
      const bytes = { done: p.moved_bytes, total: p.total_bytes };
      if (jobId === null) {
        jobId = makeDownloadJobId("game-dir-move");
        downloads.register({ id: jobId, label: texts.current()("app.downloads.gameDirMove"), kind: "folder", percent: moveJobPercent(p), bytes });
      } else {
        downloads.update(jobId, moveJobPercent(p), bytes);
      }
      if (p.finished) {
        if (p.error == null) downloads.finish(jobId);
        else downloads.remove(jobId);
        jobId = null;
      }
    });
    return () => {
      stop();
      if (jobId !== null) downloads.remove(jobId);
    };
  }, [downloads]);
}

// One card per running download. It alone follows the download jobs, so a progress event renders
// the overlay and nothing around it.
import { useSyncExternalStore } from "react";
import { useTranslator } from "../state/contexts";
import { jobBarPercent, type DownloadJobStore, type JobBytes } from "../state/downloadJobs";
import { cacheSizeText } from "../screens/settings/settingsLogic";
import type { Translator } from "../i18n";

/** "1.2 GB of 2 GB", in the sizes the cache line uses. */
function bytesLine(t: Translator, bytes: JobBytes): string {
  const size = (n: number) => {
    const s = cacheSizeText(n);
    return t(s.key, s.params);
  };
  return t("app.downloads.bytes", { done: size(Math.min(bytes.done, bytes.total)), total: size(bytes.total) });
}

/** `raised`: the cards sit at the top right, clear of a console that fills the bottom of the tab. */
export function DownloadOverlay({ store, raised = false }: { store: DownloadJobStore; raised?: boolean }) {
  const t = useTranslator();
  const jobs = useSyncExternalStore(store.subscribe, store.getSnapshot);
  if (jobs.length === 0) return null;
  return (
    <div className={raised ? "download-overlay is-raised" : "download-overlay"} aria-live="polite">
      {jobs.map((job) => {
        const bar = jobBarPercent(job.percent);
        return (
          <div key={job.id} className="glass-popover download-card" data-job-id={job.id} data-status={job.status}>
            <div className="download-card-head">
              <span className="download-card-label" title={job.label}>
                {job.label}
              </span>
              <span className="ui-caption">
                {job.status === "paused" ? t("app.downloads.paused") : job.status === "done" ? t("app.downloads.done") : t(`app.downloads.kind.${job.kind}`)}
              </span>
            </div>
            <div className="download-card-track">
              <div className="download-card-bar accent-bg" style={{ width: `${bar}%` }} />
            </div>
            <div className="ui-caption download-card-percent">
              {typeof job.percent === "number" && job.percent > 0 ? `${bar}%` : t("app.downloads.preparing")}
              {job.bytes ? <span className="download-card-bytes"> · {bytesLine(t, job.bytes)}</span> : null}
            </div>
          </div>
        );
      })}
    </div>
  );
}

// The download overlay's jobs: one card per running download of any tab.

export type DownloadJobKind = "version" | "mod" | "modpack" | "java";

export interface DownloadJob {
  id: string;
  label: string;
  kind: DownloadJobKind;
  percent: number | null;
  /** "done": the job ended well; its card shows it finished for a moment, then leaves. */
  status: "running" | "paused" | "done";
}

export type DownloadJobInput = Omit<DownloadJob, "percent" | "status"> & { percent?: number | null };

export function registerJob(jobs: readonly DownloadJob[], job: DownloadJobInput): DownloadJob[] {
  return [
    ...jobs.filter((j) => j.id !== job.id),
    { id: job.id, label: job.label, kind: job.kind, percent: job.percent ?? null, status: "running" },
  ];
}

export function updateJob(jobs: readonly DownloadJob[], id: string, percent: number | null): DownloadJob[] {
  return jobs.some((j) => j.id === id) ? jobs.map((j) => (j.id === id ? { ...j, percent } : j)) : (jobs as DownloadJob[]);
}

export function markJobPaused(jobs: readonly DownloadJob[], id: string, paused: boolean): DownloadJob[] {
  return jobs.map((j) => (j.id === id ? { ...j, status: paused ? "paused" : "running" } : j));
}

export function finishJob(jobs: readonly DownloadJob[], id: string): DownloadJob[] {
  return jobs.filter((j) => j.id !== id);
}

/** The job ended well: full, whatever the last progress event said. */
export function markJobDone(jobs: readonly DownloadJob[], id: string): DownloadJob[] {
  return jobs.some((j) => j.id === id) ? jobs.map((j) => (j.id === id ? { ...j, percent: 100, status: "done" } : j)) : (jobs as DownloadJob[]);
}

/** Whether a job still works (a finished one only shows its end). */
export const jobRuns = (job: DownloadJob) => job.status !== "done";

/** How long a finished job's card stays, showing it done. */
export const DONE_CARD_MS = 1500;

/** The bar's width: the percent rounded and clamped to 0..100. */
export function jobBarPercent(percent: number | null): number {
  if (typeof percent !== "number" || !Number.isFinite(percent)) return 0;
  return Math.min(100, Math.max(0, Math.round(percent)));
}

let jobCounter = 0;
/** An id unique within the run, even for two calls in the same millisecond. */
export function makeDownloadJobId(prefix: string): string {
  jobCounter += 1;
  return `${prefix}-${Date.now()}-${jobCounter}`;
}

/**
 * The running downloads, kept outside React: a progress event changes the jobs here, and only the
 * components that subscribe (the download overlay) render again.
 */
export interface DownloadJobStore {
  subscribe(listener: () => void): () => void;
  getSnapshot(): readonly DownloadJob[];
  register(job: DownloadJobInput): void;
  update(id: string, percent: number | null): void;
  setPaused(id: string, paused: boolean): void;
  /** The job ended well: its card shows it done, then leaves. */
  finish(id: string): void;
  /** The job ended without finishing (cancelled, failed): its card leaves at once. */
  remove(id: string): void;
}

export function createDownloadJobStore(doneCardMs = DONE_CARD_MS): DownloadJobStore {
  let jobs: readonly DownloadJob[] = [];
  const listeners = new Set<() => void>();
  const commit = (next: readonly DownloadJob[]) => {
    if (next === jobs) return;
    jobs = next;
    for (const l of [...listeners]) l();
  };
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => jobs,
    register: (job) => commit(registerJob(jobs, job)),
    update: (id, percent) => {
      // A late progress event does not take a finished card back below full.
      if (jobs.some((j) => j.id === id && !jobRuns(j))) return;
      commit(updateJob(jobs, id, percent));
    },
    setPaused: (id, paused) => commit(markJobPaused(jobs, id, paused)),
    finish: (id) => {
      const done = markJobDone(jobs, id);
      commit(done);
      const card = done.find((j) => j.id === id);
      setTimeout(() => {
        // Unless the same id was started again meanwhile.
        if (jobs.find((j) => j.id === id) === card) commit(finishJob(jobs, id));
      }, doneCardMs);
    },
    remove: (id) => commit(finishJob(jobs, id)),
  };
}

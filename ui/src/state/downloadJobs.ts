// The download overlay's jobs: one card per running download of any tab.

export type DownloadJobKind = "version" | "mod" | "modpack" | "java" | "folder";

/** Bytes done of all, for a job that counts them (a game folder move). */
export interface JobBytes {
  done: number;
  total: number;
}

export interface DownloadJob {
  id: string;
  label: string;
  kind: DownloadJobKind;
  percent: number | null;
  /** The byte count the card shows beside the percent; absent for jobs that count none. */
  bytes?: JobBytes | null;
  /** "done": the job ended well; its card shows it finished for a moment, then leaves. */
  status: "running" | "paused" | "done";
}

export type DownloadJobInput = Omit<DownloadJob, "percent" | "status" | "bytes"> & { percent?: number | null; bytes?: JobBytes | null };

export function registerJob(jobs: readonly DownloadJob[], job: DownloadJobInput): DownloadJob[] {
  return [
    ...jobs.filter((j) => j.id !== job.id),
    { id: job.id, label: job.label, kind: job.kind, percent: job.percent ?? null, bytes: job.bytes ?? null, status: "running" },
  ];
}

/** A new percent (and, when given, byte count) for the job. */
export function updateJob(jobs: readonly DownloadJob[], id: string, percent: number | null, bytes?: JobBytes | null): DownloadJob[] {
  if (!jobs.some((j) => j.id === id)) return jobs as DownloadJob[];
  return jobs.map((j) => (j.id === id ? { ...j, percent, ...(bytes === undefined ? {} : { bytes }) } : j));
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
  update(id: string, percent: number | null, bytes?: JobBytes | null): void;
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
    update: (id, percent, bytes) => {
      // A late progress event does not take a finished card back below full.
      if (jobs.some((j) => j.id === id && !jobRuns(j))) return;
      commit(updateJob(jobs, id, percent, bytes));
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

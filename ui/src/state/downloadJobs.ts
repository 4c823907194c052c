// The download overlay's jobs: one card per running download of any tab.

export type DownloadJobKind = "version" | "mod" | "modpack";

export interface DownloadJob {
  id: string;
  label: string;
  kind: DownloadJobKind;
  percent: number | null;
  status: "running" | "paused";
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
  finish(id: string): void;
}

export function createDownloadJobStore(): DownloadJobStore {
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
    update: (id, percent) => commit(updateJob(jobs, id, percent)),
    setPaused: (id, paused) => commit(markJobPaused(jobs, id, paused)),
    finish: (id) => commit(finishJob(jobs, id)),
  };
}

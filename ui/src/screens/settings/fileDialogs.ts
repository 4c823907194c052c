// The desktop shell's file choosers. Each answers a path, or null when the user chose nothing.
import { dialogs, type DialogFilter } from "../../bridge";

export type { DialogFilter } from "../../bridge";

const pathOf = (answer: string | string[] | null): string | null => {
  const value = Array.isArray(answer) ? answer[0] : answer;
  return typeof value === "string" && value.trim() !== "" ? value : null;
};

export async function chooseFile(options: { title?: string; filters?: DialogFilter[]; directory?: boolean }): Promise<string | null> {
  const answer = await dialogs.open({
    multiple: false,
    directory: options.directory ?? false,
    title: options.title ?? null,
    filters: options.filters ?? [],
  });
  return pathOf(answer);
}

export async function chooseSaveFile(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] }): Promise<string | null> {
  const answer = await dialogs.save({ title: options.title ?? null, defaultPath: options.defaultPath ?? null, filters: options.filters ?? [] });
  return pathOf(answer);
}

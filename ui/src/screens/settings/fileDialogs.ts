// The desktop shell's file choosers. Each answers a path, or null when the user chose nothing.
import { invokePending } from "../../bridge/pending";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

const pathOf = (answer: unknown): string | null => {
  const value = Array.isArray(answer) ? answer[0] : answer;
  return typeof value === "string" && value.trim() !== "" ? value : null;
};

export async function chooseFile(options: { title?: string; filters?: DialogFilter[]; directory?: boolean }): Promise<string | null> {
  const answer = await invokePending("plugin:dialog|open", {
    options: { multiple: false, directory: options.directory ?? false, title: options.title, filters: options.filters },
  });
  return pathOf(answer);
}

export async function chooseSaveFile(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] }): Promise<string | null> {
  const answer = await invokePending("plugin:dialog|save", { options });
  return pathOf(answer);
}

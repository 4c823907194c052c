// The answers real services gave (or their documentation shows), kept under shared/corpora/api-real
// beside the source tree (each with its source in that folder's SOURCES.md). Fakes serve them as
// they are and rewrite only the addresses and hashes of the files they serve themselves.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

/** The corpus folder: TARNWICK_CORPORA_DIR, else the first shared/corpora beside the tree or one of its parents. */
export function corporaDir() {
  if (process.env.TARNWICK_CORPORA_DIR) return process.env.TARNWICK_CORPORA_DIR;
  for (let dir = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", ".."); ; dir = dirname(dir)) {
    const candidate = join(dirname(dir), "shared", "corpora");
    if (existsSync(candidate)) return candidate;
    if (dirname(dir) === dir) return null;
  }
}

/** One answer's body as text ("modrinth/doc-search.json"), with the recording's stand-in origin ("{{request.baseUrl}}") made `origin`. */
export function apiRealText(relative, origin = "") {
  const dir = corporaDir();
  if (!dir) throw new Error("shared/corpora is not beside this tree");
  const text = readFileSync(join(dir, "api-real", relative), "utf8");
  return origin ? text.replaceAll("{{request.baseUrl}}", origin) : text;
}

export const apiReal = (relative, origin = "") => JSON.parse(apiRealText(relative, origin));

// What a failed command tells the page, and the one way the page logs a failure it does not show.

/** A command's error as text: the back end answers with a string; anything else is described. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === "string" ? e : String(e);
}

/**
 * True for the text of a cancelled download or import: it holds `word` (by default the back end's
 * own, from "Загрузка отменена пользователем"), or "cancelled" or "canceled" in any case.
 */
export function isCancellation(text: string, word = "отменена"): boolean {
  const lower = text.toLowerCase();
  return (word !== "" && text.includes(word)) || lower.includes("cancelled") || lower.includes("canceled");
}

const NOT_FOUND = /^Command (.+) not found$/;

/** True for the back end's answer to a command it does not have. */
export function isCommandNotFound(e: unknown): boolean {
  return typeof e === "string" && NOT_FOUND.test(e);
}

/**
 * Logs a failure that the interface does not show, with what was being done. A command the back
 * end does not have yet is a warning; anything else is an error.
 */
export function logFailure(context: string, e: unknown): void {
  if (isCommandNotFound(e)) console.warn(`${context}: ${errorText(e)}`);
  else console.error(`${context}:`, e);
}

/** A rejection handler that logs with the given context: `promise.catch(logFailureOf("..."))`. */
export function logFailureOf(context: string): (e: unknown) => void {
  return (e) => logFailure(context, e);
}

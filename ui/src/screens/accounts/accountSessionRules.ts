// The account session's rules that need no screen: the sign-in failure's text, the accounts tab's
// entry and exit, and whether a quietly saved nickname is still the one on screen.

/** A failure's text with the back end's reason after it, when there is one. */
export function withReason(text: string, reason: string): string {
  return reason ? `${text} ${reason}` : text;
}

/** What a change of the shown tab means for the accounts tab: entered, left or neither. */
export function accountsTabChange(wasOnAccounts: boolean, onAccounts: boolean): "entered" | "left" | null {
  if (onAccounts && !wasOnAccounts) return "entered";
  if (!onAccounts && wasOnAccounts) return "left";
  return null;
}

/** A quietly saved nickname is shown only while its account is active and the draft still holds it. */
export function savedNicknameStillCurrent(savedFor: string | null, activeId: string | null, draft: string, saved: string): boolean {
  return activeId === savedFor && draft.trim() === saved;
}

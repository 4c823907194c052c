// The saved account's removal waiting for its confirmation: asking closes the switcher; the id is
// read at the moment of the answer.
import { useCallback, useRef, useState } from "react";

export function useRemovalConfirm(setSwitcherOpen: (open: boolean) => void, onRemoveAccount: (accountId: string) => void) {
  const [pendingRemovalId, setPendingRemovalId] = useState<string | null>(null);
  const pendingRemoval = useRef<string | null>(null);
  const askRemoval = useCallback((id: string) => {
    setSwitcherOpen(false);
    pendingRemoval.current = id;
    setPendingRemovalId(id);
  }, []);
  const cancelRemoval = useCallback(() => {
    pendingRemoval.current = null;
    setPendingRemovalId(null);
  }, []);
  const confirmRemoval = useCallback(() => {
    const id = pendingRemoval.current;
    pendingRemoval.current = null;
    setPendingRemovalId(null);
    if (id) onRemoveAccount(id);
  }, [onRemoveAccount]);
  return { pendingRemovalId, askRemoval, cancelRemoval, confirmRemoval };
}

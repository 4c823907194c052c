// The question before an account is removed, asked by the title bar's account switcher and by the
// accounts manager alike.
import { useRef } from "react";
import { createPortal } from "react-dom";
import { Button, useEscapeKey, useFocusTrap } from "../../components";
import { useTranslator } from "../../state/contexts";

export function RemoveAccountConfirm({
  open,
  onCancel,
  onConfirm,
  returnFocusTo,
}: {
  open: boolean;
  onCancel: () => void;
  onConfirm: () => void;
  returnFocusTo?: () => HTMLElement | null;
}) {
  const t = useTranslator();
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open, returnFocusTo);
  useEscapeKey(open, onCancel);
  if (!open) return null;
  return createPortal(
    <div className="glass-overlay ui-modal-backdrop accounts-confirm-backdrop" onClick={onCancel}>
      <div ref={box} tabIndex={-1} className="glass-modal ui-modal accounts-confirm" role="dialog" aria-modal="true" aria-labelledby="account-remove-confirm-title" onClick={(e) => e.stopPropagation()}>
        <p id="account-remove-confirm-title" className="ui-body">{t("app.accounts.removeConfirm")}</p>
        <div className="accounts-confirm-buttons">
          <Button variant="ghost" size="sm" onClick={onCancel}>{t("common.cancel")}</Button>
          <Button variant="danger" size="sm" onClick={onConfirm} data-testid="account-remove-confirm">{t("common.delete")}</Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

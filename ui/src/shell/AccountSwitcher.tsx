// The title bar's account switcher: the active account on the frame, a dropdown of the saved
// accounts with switching, adding and removing (after a confirmation), and the way to the manager.
import { useRef } from "react";
import { useArrowFocus, usePopoverDismiss } from "../components";
import { useTranslator } from "../state/contexts";
import type { AccountSession } from "../screens/accounts/accountModel";
import { PlayerAvatar } from "../components/avatars";
import { ElyMark, MicrosoftMark } from "../screens/accounts/AccountAvatar";
import { RemoveAccountConfirm } from "../screens/accounts/AccountsManager";
import { ACCOUNT_SWITCHER_TOUR_ID } from "../screens/accounts/tourTargets";
import "../styles/accounts.css";

export function AccountSwitcher({ session, onManage, onOpened }: { session: AccountSession; onManage: () => void; onOpened: () => void }) {
  const t = useTranslator();
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const { switcherOpen: open, setSwitcherOpen } = session;
  const menu = useRef<HTMLDivElement>(null);
  usePopoverDismiss(box, open, () => setSwitcherOpen(false), button);
  useArrowFocus(menu, open);

  const kind = session.activeAccountKind;
  return (
    <div className="account-switcher" ref={box} data-no-drag>
      <button
        ref={button}
        type="button"
        className={`glass-chip account-switcher-button account-switcher-${kind}`}
        data-tour-id={ACCOUNT_SWITCHER_TOUR_ID}
        title={t("app.accounts.switcherTitle")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          if (!open) onOpened();
          setSwitcherOpen(!open);
        }}
        data-testid="account-switcher"
      >
        {kind !== "offline" ? (
          <span className="account-switcher-badge" aria-hidden="true">
            {kind === "microsoft" ? <MicrosoftMark size={30} /> : <ElyMark size={30} />}
          </span>
        ) : null}
        <PlayerAvatar
          username={session.switcherLabel === "—" ? "" : session.switcherLabel}
          identity={session.profileAvatarInput}
          kind={kind}
          size={56}
          displaySize={20}
        />
        <span className="account-switcher-label" data-testid="account-switcher-label">{session.switcherLabel}</span>
        <svg className={`account-switcher-chevron ${open ? "is-open" : ""}`} viewBox="0 0 12 12" width="10" height="10" aria-hidden="true">
          <path d="M3 4.5l3 3 3-3" fill="none" stroke="currentColor" strokeWidth="1.4" />
        </svg>
      </button>
      {open ? (
        <div ref={menu} className="glass-popover account-switcher-menu" role="menu" aria-labelledby="account-switcher-heading" data-testid="account-switcher-menu">
          <div id="account-switcher-heading" className="ui-section account-switcher-heading" role="none">{t("app.accounts.switcherHeading")}</div>
          <ul className="account-switcher-list custom-scrollbar" role="none">
            {session.launcherAccounts.map((a) => (
              <li key={a.id} className={`account-switcher-row ${a.is_active ? "is-active" : ""}`} data-account-id={a.id} role="none">
                <button
                  type="button"
                  className="account-switcher-pick"
                  role="menuitem"
                  onClick={() => {
                    if (!a.is_active) session.onSwitchAccount(a.id);
                  }}
                >
                  <PlayerAvatar username={a.label} identity={a.is_active ? session.profileAvatarInput : null} kind={a.kind} size={64} displaySize={28} />
                  <span className="account-switcher-text">
                    <span className="account-switcher-row-label">{a.label}</span>
                    <span className="ui-caption">
                      {session.accountKindShortLabel(a.kind)}
                      {a.is_active ? ` · ${t("app.accounts.activeBadge")}` : ""}
                    </span>
                  </span>
                </button>
                <button
                  type="button"
                  className="account-switcher-remove"
                  role="menuitem"
                  title={t("app.accounts.removeTitle")}
                  aria-label={`${t("app.accounts.removeTitle")}: ${a.label}`}
                  onClick={() => session.askRemoval(a.id)}
                >
                  <span aria-hidden="true">×</span>
                </button>
              </li>
            ))}
          </ul>
          <div className="account-switcher-actions" role="none">
            <button type="button" role="menuitem" className="account-switcher-action" disabled={session.addingAccount} onClick={session.onAddAccount} data-testid="switcher-add">
              {t("app.accounts.addAccount")}
            </button>
            <button
              type="button"
              role="menuitem"
              className="account-switcher-action"
              onClick={() => {
                setSwitcherOpen(false);
                onManage();
              }}
              data-testid="switcher-manage"
            >
              {t("app.accounts.manageAll")}
            </button>
          </div>
        </div>
      ) : null}
      <RemoveAccountConfirm
        open={session.pendingRemovalId !== null}
        onCancel={session.cancelRemoval}
        onConfirm={session.confirmRemoval}
        returnFocusTo={() => button.current}
      />
    </div>
  );
}

import type { ReactNode } from "react";
import { Button } from "./Button";
import { EmptyState } from "./EmptyState";

export interface SignInPromptProps {
  title: ReactNode;
  description?: ReactNode;
  ctaLabel: ReactNode;
  onSignIn: () => void;
  icon?: ReactNode;
  className?: string;
}

export function SignInPrompt({ title, description, ctaLabel, onSignIn, icon, className = "" }: SignInPromptProps) {
  return (
    <div className={`ui-signin ${className}`.trim()}>
      <EmptyState
        icon={icon ?? <img src="/launcher-assets/account.png" alt="" width={20} height={20} draggable={false} />}
        title={title}
        description={description}
        action={
          <Button variant="primary" size="md" onClick={onSignIn}>
            {ctaLabel}
          </Button>
        }
      />
    </div>
  );
}

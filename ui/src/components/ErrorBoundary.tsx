// A part of the page that failed to draw shows a short message with a way to draw it again, and
// the rest of the page keeps working. The error is logged once, here (the page's root passes caught
// errors on to nothing else: see main.tsx).
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslator } from "../state/contexts";
import { Button } from "./Button";

interface BoundaryProps {
  /** Names the part in the log line. */
  area: string;
  /** Keeps the message out of sight (a part kept mounted while another shows). */
  hidden?: boolean;
  /** When given, the part (or its message) is drawn in an element of this class. */
  className?: string;
  children?: ReactNode;
}

interface BoundaryState {
  failed: boolean;
  /** Counts the reloads: the part is mounted anew with each. */
  attempt: number;
}

export class ErrorBoundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<BoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`The ${this.props.area} failed to draw:`, error, info.componentStack ?? "");
  }

  private reload = () => this.setState((s) => ({ failed: false, attempt: s.attempt + 1 }));

  render(): ReactNode {
    const shown = this.state.failed ? (
      <RenderFailure area={this.props.area} hidden={this.props.hidden === true} onReload={this.reload} />
    ) : (
      <BoundaryContent key={this.state.attempt}>{this.props.children}</BoundaryContent>
    );
    return this.props.className === undefined ? shown : <div className={this.props.className}>{shown}</div>;
  }
}

function BoundaryContent({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

function RenderFailure({ area, hidden, onReload }: { area: string; hidden: boolean; onReload: () => void }) {
  const t = useTranslator();
  return (
    <div className="render-failure" role="alert" data-render-failure={area} hidden={hidden}>
      <p className="ui-body render-failure-text">{t("app.renderError.message")}</p>
      <Button variant="secondary" onClick={onReload}>
        {t("app.renderError.reload")}
      </Button>
    </div>
  );
}

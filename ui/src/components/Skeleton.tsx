import { useOptionalTranslator } from "../state/contexts";

export function Skeleton({ className = "" }: { className?: string }) {
  return <div className={`ui-skeleton animate-pulse ${className}`.trim()} aria-hidden="true" />;
}

export function HeroSkeleton({ className = "" }: { className?: string }) {
  const t = useOptionalTranslator();
  return (
    <div className={`ui-hero-skeleton animate-pulse ${className}`.trim()} role="status" aria-busy="true" aria-label={t?.("common.loading") ?? "Loading"}>
      <div className="ui-skeleton ui-skel-title" />
      <div className="ui-skeleton ui-skel-line" />
      <div className="ui-skeleton ui-skel-line ui-skel-short" />
      <div className="ui-skel-row">
        <div className="ui-skeleton ui-skel-pill" />
        <div className="ui-skeleton ui-skel-pill" />
      </div>
    </div>
  );
}

export function ProjectCardSkeleton({ layout = "list" }: { layout?: "grid" | "list" }) {
  return (
    <div className={`glass-inset ui-skel-card ui-skel-card-${layout}`} aria-hidden="true">
      <div className="ui-skeleton animate-pulse ui-skel-square" />
      <div className="ui-skel-lines">
        <div className="ui-skeleton animate-pulse ui-skel-line" />
        <div className="ui-skeleton animate-pulse ui-skel-line" />
        <div className="ui-skeleton animate-pulse ui-skel-line ui-skel-short" />
      </div>
    </div>
  );
}

export function ListRowSkeleton() {
  return (
    <div className="ui-skel-listrow" aria-hidden="true">
      <div className="ui-skeleton animate-pulse ui-skel-circle" />
      <div className="ui-skel-lines">
        <div className="ui-skeleton animate-pulse ui-skel-line" />
        <div className="ui-skeleton animate-pulse ui-skel-line ui-skel-short" />
      </div>
      <div className="ui-skeleton animate-pulse ui-skel-button" />
    </div>
  );
}

export function SmallRowSkeleton() {
  return (
    <div className="ui-skel-smallrow" aria-hidden="true">
      <div className="ui-skeleton animate-pulse ui-skel-line" />
      <div className="ui-skeleton animate-pulse ui-skel-line ui-skel-short" />
    </div>
  );
}

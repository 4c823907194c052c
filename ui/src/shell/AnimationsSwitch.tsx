import { useEffect, type ReactNode } from "react";

/** Keeps "launcher-no-animations" on the document root exactly while animations are off. */
export function AnimationsSwitch({ off, children }: { off: boolean; children: ReactNode }) {
  useEffect(() => {
    const root = document.documentElement;
    root.classList.toggle("launcher-no-animations", off);
    return () => root.classList.remove("launcher-no-animations");
  }, [off]);
  return <>{children}</>;
}

import { useLayoutEffect, useRef, type DependencyList } from "react";

/**
 * Runs `measure` after every render the deps change in, and again once per animation frame after
 * the window is resized (sliding highlights under the chosen button of a bar).
 */
export function useResizeMeasure(measure: () => void, deps: DependencyList) {
  const latest = useRef(measure);
  latest.current = measure;
  useLayoutEffect(() => {
    let frame = 0;
    const onResize = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => latest.current());
    };
    latest.current();
    window.addEventListener("resize", onResize);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}

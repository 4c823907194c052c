// The manage view's header and layout: renaming the profile in place, the splitter between the
// items and the console, and the content tabs' sliding indicator.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { clampFraction, readFraction, STORAGE, type ContentTab } from "./logic";
import { readStored, writeStored } from "../../state/storage";

const WIDE = 1024;

export function useRename(name: string, renameRequest: number, onRename: (name: string) => Promise<void>) {
  const [renaming, setRenaming] = useState(false);
  const [renameText, setRenameText] = useState("");
  const renameField = useRef<HTMLInputElement>(null);
  const startRename = useCallback(() => {
    setRenameText(name);
    setRenaming(true);
  }, [name]);
  useEffect(() => {
    if (renameRequest > 0) startRename();
    // Only a new request starts the editor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [renameRequest]);
  useEffect(() => {
    if (renaming) renameField.current?.focus();
  }, [renaming]);
  const saveRename = async () => {
    const text = renameText;
    setRenaming(false);
    await onRename(text);
  };
  return { renaming, setRenaming, renameText, setRenameText, renameField, startRename, saveRename };
}

export function useSplitter() {
  const [fraction, setFraction] = useState(() => readFraction(readStored(STORAGE.mainWidthFrac)));
  const [splitDrag, setSplitDrag] = useState(false);
  const rowRef = useRef<HTMLDivElement>(null);
  const split = useRef<{ pointer: number; x: number; frac: number } | null>(null);
  const onSplitDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || window.innerWidth < WIDE) return;
    split.current = { pointer: e.pointerId, x: e.clientX, frac: fraction };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setSplitDrag(true);
  };
  const onSplitMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const s = split.current;
    if (!s || s.pointer !== e.pointerId) return;
    const width = Math.max(1, rowRef.current?.getBoundingClientRect().width ?? 1);
    setFraction(clampFraction(s.frac + (e.clientX - s.x) / width));
  };
  const onSplitUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const s = split.current;
    if (!s || s.pointer !== e.pointerId) return;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    split.current = null;
    setSplitDrag(false);
    setFraction((f) => {
      writeStored(STORAGE.mainWidthFrac, String(f));
      return f;
    });
  };
  useEffect(() => {
    if (!splitDrag) return;
    const before = document.body.style.userSelect;
    document.body.style.userSelect = "none";
    return () => {
      document.body.style.userSelect = before;
    };
  }, [splitDrag]);
  return { fraction, splitDrag, rowRef, onSplitDown, onSplitMove, onSplitUp };
}

export function useTabIndicator(tab: ContentTab) {
  const switcher = useRef<HTMLDivElement>(null);
  const [indicator, setIndicator] = useState({ left: 0, width: 0 });
  useLayoutEffect(() => {
    let frame = 0;
    const measure = () => {
      const active = switcher.current?.querySelector<HTMLElement>("[aria-selected='true']");
      if (active) setIndicator({ left: active.offsetLeft, width: active.offsetWidth });
    };
    const onResize = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    measure();
    window.addEventListener("resize", onResize);
    void document.fonts?.ready.then(measure);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
    };
  }, [tab]);
  return { switcher, indicator };
}

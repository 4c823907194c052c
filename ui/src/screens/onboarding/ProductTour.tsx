// The product tour: ten cards over the main screen, most of them pointing at one element with a
// spotlight. It swallows every click until it is finished or skipped.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useFocusTrap } from "../../components";
import { useTranslator } from "../../state/contexts";
import type { TabId } from "../host";
import { cardWidth, highlightOf, measureDelay, placeCard, TOUR_MIN_CARD_HEIGHT, TOUR_STEPS, type Placement, type Rect } from "./tourPlacement";
import "../../styles/onboarding.css";

export interface ProductTourProps {
  active: boolean;
  accentColor?: string;
  onNavigateTab: (tab: TabId) => void;
  onNavigateAccountsSection: (section: "platform" | null) => void;
  onComplete: () => void;
  onSkip: () => void;
}

const MISSING_TARGET_RETRIES = 8;
const MISSING_TARGET_RETRY_MS = 250;

interface CardPosition {
  top: number;
  left: number;
  placement: Placement;
}

export function ProductTour({ active, accentColor = "#0b1530", onNavigateTab, onNavigateAccountsSection, onComplete, onSkip }: ProductTourProps) {
  const t = useTranslator();
  const [index, setIndex] = useState(0);
  const indexRef = useRef(index);
  indexRef.current = index;
  const [highlight, setHighlight] = useState<Rect | null>(null);
  const [position, setPosition] = useState<CardPosition | null>(null);
  const [positioned, setPositioned] = useState(false);
  // The step last measured, whatever the outcome: until its step is measured the card waits
  // unseen. Kept per step, so a new step's card is hidden from its very first showing.
  const [measuredStep, setMeasuredStep] = useState(-1);
  const [cardHeight, setCardHeight] = useState(TOUR_MIN_CARD_HEIGHT);
  const measured = measuredStep === index;
  const card = useRef<HTMLDivElement>(null);
  const layer = useRef<HTMLDivElement>(null);
  const step = TOUR_STEPS[index];
  // The keyboard stays on the card: Tab wraps inside it, and each new step puts focus on its
  // forward button (the last step's button went away with its card) once the card shows: a
  // placed card waits unseen until measured, and a hidden button cannot take focus. Once a step's
  // button had focus, focus the player moved within the card stays where it is.
  useFocusTrap(layer, active);
  const focusedStep = useRef(-1);
  useEffect(() => {
    if (!active) {
      focusedStep.current = -1;
      return;
    }
    if (focusedStep.current === index && layer.current?.contains(document.activeElement)) return;
    const next = layer.current?.querySelector<HTMLElement>('[data-testid="tour-next"]');
    next?.focus({ preventScroll: true });
    if (next && document.activeElement === next) focusedStep.current = index;
  }, [active, index, measured]);
  const heightRef = useRef(cardHeight);
  heightRef.current = cardHeight;

  useEffect(() => {
    if (!active) return;
    setIndex(0);
    setPositioned(false);
    setCardHeight(TOUR_MIN_CARD_HEIGHT);
  }, [active]);

  const retries = useRef(0);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const measureRef = useRef<() => void>(() => undefined);
  const measure = useCallback(() => {
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    setMeasuredStep(indexRef.current);
    if (!step.target) {
      setHighlight(null);
      setPosition({ top: vh / 2, left: vw / 2, placement: "centre" });
      setPositioned(true);
      return;
    }
    const el = document.querySelector(`[data-tour-id="${step.target}"], [data-tour="${step.target}"]`);
    const box = el?.getBoundingClientRect();
    if (!box || box.width === 0 || box.height === 0) {
      // The card keeps its last place; only the spotlight goes. A tab that is slow to show its
      // target gets a few more looks.
      setHighlight(null);
      setPositioned(false);
      if (retries.current < MISSING_TARGET_RETRIES) {
        retries.current += 1;
        retryTimer.current = setTimeout(() => measureRef.current(), MISSING_TARGET_RETRY_MS);
      }
      return;
    }
    const h = highlightOf({ top: box.top, left: box.left, width: box.width, height: box.height });
    const w = cardWidth(vw);
    const ch = Math.max(heightRef.current, TOUR_MIN_CARD_HEIGHT);
    setHighlight(h);
    setPosition(placeCard(h, step.placement, w, ch, vw, vh));
    setPositioned(true);
  }, [step]);
  measureRef.current = measure;

  // Each step: navigate, then measure once the tab had time to show.
  useEffect(() => {
    if (!active) return;
    setPositioned(false);
    setMeasuredStep(-1);
    retries.current = 0;
    if (step.tab) onNavigateTab(step.tab);
    onNavigateAccountsSection(step.section);
    const frame = requestAnimationFrame(measure);
    const timer = setTimeout(measure, measureDelay(step));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      if (retryTimer.current) clearTimeout(retryTimer.current);
    };
    // Navigation follows the step only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, index]);

  useEffect(() => {
    if (!active) return;
    const onResize = () => measure();
    window.addEventListener("resize", onResize);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(onResize) : null;
    observer?.observe(document.documentElement);
    return () => {
      window.removeEventListener("resize", onResize);
      observer?.disconnect();
    };
  }, [active, measure]);

  // The card's own height: observed, and a change while positioned places it again.
  useLayoutEffect(() => {
    if (!active || !card.current || typeof ResizeObserver !== "function") return;
    const el = card.current;
    const observer = new ResizeObserver(() => setCardHeight(el.getBoundingClientRect().height));
    observer.observe(el);
    return () => observer.disconnect();
  }, [active, index]);
  useEffect(() => {
    if (active && positioned && step.target) measure();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cardHeight]);

  if (!active) return null;
  const last = index === TOUR_STEPS.length - 1;
  // A step whose target is missing keeps the card where the last step had it.
  const centred = !step.target || !position || position.placement === "centre";
  const title = t(`productTour.steps.${step.id}.title`);
  const style = centred
    ? undefined
    : { top: position!.top, left: position!.left, width: cardWidth(window.innerWidth), visibility: measured ? ("visible" as const) : ("hidden" as const) };
  // Above every dialog of the page, which live at the document's end too.
  return createPortal(
    <div ref={layer} className="tour-layer" role="dialog" aria-modal="true" aria-label={title} data-testid="product-tour" data-step={step.id} data-target={step.target ?? undefined} style={{ ["--accent-color" as string]: accentColor }} onClick={(e) => e.stopPropagation()}>
      {highlight && positioned ? (
        <div className="tour-spotlight" data-testid="tour-spotlight" style={{ top: highlight.top, left: highlight.left, width: highlight.width, height: highlight.height }} />
      ) : (
        <div className="tour-dim" />
      )}
      <div ref={card} key={step.id} className={`glass-modal tour-card ${centred ? "tour-card-centred" : ""}`} style={style} data-testid="tour-card" data-placement={centred ? "centre" : position!.placement}>
        <div className="tour-card-bar" />
        <div className="tour-card-head">
          <span className="ui-caption">{t("productTour.progress", { current: index + 1, total: TOUR_STEPS.length })}</span>
          <button type="button" className="ui-button ui-button-ghost ui-button-sm" onClick={onSkip} data-testid="tour-skip">
            {t("productTour.skip")}
          </button>
        </div>
        <h2 className="ui-title">{title}</h2>
        <p className="ui-body tour-card-body">{t(`productTour.steps.${step.id}.body`)}</p>
        <div className="tour-card-foot">
          <div className="tour-dots" aria-hidden="true">
            {TOUR_STEPS.map((s, i) => (
              <span key={s.id} className={`tour-dot ${i === index ? "is-on" : ""}`} />
            ))}
          </div>
          <div className="tour-card-buttons">
            {index > 0 ? (
              <button type="button" className="ui-button ui-button-ghost ui-button-sm" onClick={() => setIndex(index - 1)} data-testid="tour-back">
                {t("productTour.back")}
              </button>
            ) : null}
            <button
              type="button"
              className="ui-button ui-button-primary ui-button-sm"
              onClick={() => (last ? onComplete() : setIndex(index + 1))}
              data-testid="tour-next"
            >
              {last ? t("productTour.finish") : t("productTour.next")}
            </button>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
